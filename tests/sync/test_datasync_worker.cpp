// The archiver runs off the user-interface thread: the dialog keeps handling events while it
// works, its push buttons wait, and a close asked for meanwhile happens once the work is done.

#include "DataSyncFixture.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>

namespace {

std::atomic<bool> g_onUiThread {false};
QThread *g_uiThread = nullptr;

// The built-in engine, slowed down, noting the thread it runs on.
int slowSevenZip(QObject *owner, const char *cmd, char *out, quint32 size)
{
    g_onUiThread = QThread::currentThread() == g_uiThread;
    QThread::msleep(400);
    return ArchiverLibrary::BuiltInSevenZip().SevenZip(owner, cmd, out, size);
}

const ArchiverLibrary::Exports kSlow {&slowSevenZip, ArchiverLibrary::BuiltInSevenZip().SevenZipSetOwnerWindow,
    ArchiverLibrary::BuiltInSevenZip().SevenZipGetVersion, ArchiverLibrary::BuiltInSevenZip().SevenZipGetSubVersion};

} // namespace

class DataSyncWorker : public DataSyncFiles
{
protected:
    void SetUp() override
    {
        DataSyncFiles::SetUp();
        g_uiThread = QThread::currentThread();
        ArchiverLibrary::SetLibrary(QStringLiteral("7-zip32.dll"), &kSlow);
    }
};

TEST_F(DataSyncWorker, TheDialogStaysResponsiveWhileThePackageIsMade)
{
    startA();
    withDialog([&](TFormDataSync &d) {
        int ticks = 0;
        bool buttonsWaited = true;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            for (QPushButton *b : {d.btnUpload, d.btnDnLoad, d.btnReload, d.btnDelete, d.btnConnect, d.btnCancel})
                buttonsWaited = buttonsWaited && !b->isEnabled();
        });
        timer.start(20);
        DialogService::script().queueFileName(QString());
        d.btnUpload->click();
        timer.stop();
        EXPECT_FALSE(g_onUiThread);
        EXPECT_GE(ticks, 5); // events were handled while the archiver worked
        EXPECT_TRUE(buttonsWaited);
        EXPECT_TRUE(d.btnUpload->isEnabled());
        EXPECT_TRUE(d.btnDnLoad->isEnabled());
        EXPECT_FALSE(d.btnCancel->isEnabled());
    });
    EXPECT_TRUE(QFileInfo::exists(path("Quillet3data.zip")));
}

TEST_F(DataSyncWorker, ClosingWhileTheArchiverWorksWaitsForIt)
{
    startA();
    exportWithPassword(QString());
    changeDataOfA();
    DialogService::script().queueAnswer(mrYes);
    bool visibleAfterCloseRequest = false;
    withDialog([&](TFormDataSync &d) {
        QTimer::singleShot(100, &d, [&] {
            d.btnCloseT->click();
            visibleAfterCloseRequest = d.isVisible();
        });
        d.btnReload->click();
        EXPECT_EQ(d.StatusText(), QStringLiteral("同期しました。"));
    });
    EXPECT_TRUE(visibleAfterCloseRequest);
    EXPECT_EQ(treeShape(), shapeOfA()); // the import finished before the dialog went away
    EXPECT_EQ(TFormDataSync::Instance(), nullptr);
}

TEST_F(DataSyncWorker, ClosingWhileThePackageIsMadeEndsTheExport)
{
    startA();
    withDialog([&](TFormDataSync &d) {
        QTimer::singleShot(100, &d, [&] { d.btnCloseT->click(); });
        DialogService::script().queueFileName(path("never.zip"));
        d.btnUpload->click();
    });
    EXPECT_TRUE(DialogService::script().fileDialogs().isEmpty()); // no save dialog after the close
    EXPECT_FALSE(QFileInfo::exists(path("never.zip")));
    EXPECT_TRUE(QFileInfo::exists(path("Quillet3data.zip"))); // the package made stays in the data folder
    EXPECT_EQ(TFormDataSync::Instance(), nullptr);
}
