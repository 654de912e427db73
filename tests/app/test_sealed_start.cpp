// Sealed data files at the start and at the lock: the startup prompt comes before anything is
// loaded and opens the files (a wrong password is refused by the files themselves), and the lock
// saves, then drops every row, what the windows showed of them and the key, so that no known
// password and no known title is left in the process's writable memory; unlocking loads them again.

#include "AppFixture.h"
#include "DataFiles.h"
#include "DataSealing.h"
#include "ProcessMemory.h"
#include "SealingSwitch.h"
#include "SmallDisk.h"
#include "TIniFile.h"
#include "WorkOffThread.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The secrets stay in read-only memory (string literals), so that the search finds only the
// program's copies.
constexpr char kStartupPassword[] = "Kx7-startup-Quail";
constexpr char16_t kStartupPassword16[] = u"Kx7-startup-Quail";
constexpr char kEntryPassword[] = "Zq4-entry-Heron";
constexpr char16_t kEntryPassword16[] = u"Zq4-entry-Heron";
constexpr char kTitle[] = "Moonlit Ferry Account";
constexpr char16_t kTitle16[] = u"Moonlit Ferry Account";
constexpr char kFtpPassword[] = "Wv2-ftp-Plover";
constexpr char16_t kFtpPassword16[] = u"Wv2-ftp-Plover";

template <size_t N> QByteArrayView utf16(const char16_t (&text)[N])
{
    return QByteArrayView(reinterpret_cast<const char *>(text), qsizetype((N - 1) * sizeof(char16_t)));
}

// A sealed pair with one group and one entry (title, password), and a settings file whose FTP
// password is sealed under the same key, as the options dialog leaves them.
void writeSealedData(const QString &folder)
{
    SealingSwitch::setParameters({1, 8192});
    {
        TDataModuleQuillet3 dm;
        dm.ClientDataSet2->CreateDataSet();
        dm.ClientDataSet1->CreateDataSet();
        for (int i = 1; i <= 2; ++i) {
            dm.ClientDataSet1->Insert();
            dm.ClientDataSet1RECID->SetAsInteger(i);
            dm.ClientDataSet1LEV->SetAsInteger(i - 1);
            dm.ClientDataSet1IDX->SetAsInteger(0);
            dm.ClientDataSet1ABSIDX->SetAsInteger(i - 1);
            dm.ClientDataSet1TYPEENTRY->SetAsBoolean(i == 2);
            dm.ClientDataSet1TITLE->SetAsString(i == 2 ? QString::fromUtf8(kTitle) : QStringLiteral("group"));
            if (i == 2)
                dm.ClientDataSet1PASSWORD->SetText(QString::fromUtf8(kEntryPassword));
            dm.ClientDataSet1->Post();
        }
        dm.ClientDataSet2->SaveToFile(folder + QStringLiteral("/Quillet3List.cds"));
        dm.ClientDataSet1->SaveToFile(folder + QStringLiteral("/Quillet3.cds"));
    }
    TDataModuleQuillet3 dm;
    QuilletSettings settings;
    settings.pIniFileName = folder + QStringLiteral("/Quillet3.usi");
    settings.pPassword = QString::fromUtf8(kFtpPassword);
    settings.pFTPPrmValidated = true;
    settings.pHostAddr = QStringLiteral("127.0.0.1");
    DataFiles files(dm, TableFiles(folder + QLatin1Char('/'), QStringLiteral("Quillet3.cds")));
    files.load(files.tableFiles().list(), files.tableFiles().data());
    dm.pWakeupPass = dm.pEncryptStr(QString::fromUtf8(kStartupPassword));
    SealingSwitch(dm, files.tableFiles(), settings).sealWith(QString::fromUtf8(kStartupPassword));
    TIniFile ini(settings.pIniFileName);
    settings.WriteFtpSettings(ini, dm);
}

} // namespace

class SealedStart : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        writeSealedData(tmp.path());
    }

    QStringList shownTitles() const
    {
        QStringList titles;
        for (QTreeWidgetItem *node : mainForm()->NodesInOrder())
            titles << node->text(0);
        return titles;
    }
};

TEST_F(SealedStart, ThePromptComesFirstAndOnlyThePasswordThatOpensTheFilesUnlocks)
{
    PromptScript prompt;
    int rowsWhilePrompting = -1;
    prompt.inside([&](TFormValidateWakeup *) { rowsWhilePrompting = store->ClientDataSet1->RecordCount(); },
        QStringLiteral("wrong password"));
    prompt.type(QString::fromUtf8(kStartupPassword));
    start();
    EXPECT_EQ(rowsWhilePrompting, 0) << "nothing is loaded before the files are opened";
    EXPECT_EQ(prompt.statuses(), (QStringList {TFormValidateWakeup::WrongPasswordText(), QStringLiteral("<closed>")}));
    EXPECT_EQ(prompt.unexpected(), 0);
    EXPECT_TRUE(controller->Validated());
    EXPECT_TRUE(mainForm()->isVisible());
    EXPECT_TRUE(store->sealing().active());
    EXPECT_EQ(shownTitles(), (QStringList {QStringLiteral("group"), QString::fromUtf8(kTitle)}));
    EXPECT_EQ(mainForm()->pPassword, QString::fromUtf8(kFtpPassword)) << "opened with the same key";
}

TEST_F(SealedStart, CancelledThePromptLoadsNothingAndTheEndKeepsTheFiles)
{
    const QByteArray before = [&] {
        QFile f(path(QStringLiteral("Quillet3.cds")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    PromptScript prompt;
    prompt.cancel();
    start();
    EXPECT_FALSE(controller->Validated());
    EXPECT_EQ(store->ClientDataSet1->RecordCount(), 0);
    controller->ActionTerminateExecute();
    EXPECT_TRUE(controller->Closed());
    QFile after(path(QStringLiteral("Quillet3.cds")));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before) << "a locked program writes no data file";
    EXPECT_TRUE(TIniFile(path(QStringLiteral("Quillet3.usi")))
                    .ReadString(QStringLiteral("FTP"), QStringLiteral("Password"), QString())
                    .startsWith(QStringLiteral("sealed:")))
        << "the FTP password stays sealed";
}

TEST_F(SealedStart, TheLockLeavesNoPasswordOrTitleInMemoryAndUnlockingLoadsAgain)
{
    PromptScript prompt;
    prompt.type(QString::fromUtf8(kStartupPassword));
    start();
    ASSERT_TRUE(mainForm()->isVisible());
    // The entry shown on its detail page, its password copied to the clipboard, and a change to save.
    QList<QTreeWidgetItem *> nodes = mainForm()->NodesInOrder();
    ASSERT_EQ(nodes.size(), 2);
    mainForm()->TreeView1->setCurrentItem(nodes.at(1));
    QTest::mouseClick(mainForm()->BtnPassword, Qt::LeftButton);
    ASSERT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(kEntryPassword));
    store->ClientDataSet1->Edit();
    store->ClientDataSet1REMARKS->SetAsString(QStringLiteral("changed before the lock"));
    store->ClientDataSet1->Post();
    nodes.clear();
    ASSERT_FALSE(ProcessMemory::find(utf16(kTitle16)).isEmpty()) << "the search sees what the program shows";
    ASSERT_FALSE(ProcessMemory::find(utf16(kEntryPassword16)).isEmpty()) << "and what it copied";

    mainForm()->ActionHideWithLock->trigger();
    EXPECT_FALSE(controller->Validated());
    EXPECT_FALSE(store->sealing().active()) << "the key goes with the lock";
    EXPECT_EQ(store->ClientDataSet1->RecordCount(), 0);
    EXPECT_EQ(mainForm()->TreeView1->topLevelItemCount(), 0);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty()) << "the copied password left with the data";

    const QString cipher = TDataModuleQuillet3().pEncryptStr(QString::fromUtf8(kStartupPassword));
    const QString entryCipher = TDataModuleQuillet3().pEncryptStr(QString::fromUtf8(kEntryPassword));
    const struct
    {
        const char *what;
        QByteArrayView bytes;
    } secrets[] = {
        {"the startup password (UTF-8)", kStartupPassword},
        {"the startup password (UTF-16)", utf16(kStartupPassword16)},
        {"the startup password's cipher text (UTF-16)",
            QByteArrayView(reinterpret_cast<const char *>(cipher.constData()), cipher.size() * 2)},
        {"the entry's password (UTF-8)", kEntryPassword},
        {"the entry's password (UTF-16)", utf16(kEntryPassword16)},
        {"the entry's cipher text (UTF-16)",
            QByteArrayView(reinterpret_cast<const char *>(entryCipher.constData()), entryCipher.size() * 2)},
        {"the title (UTF-8)", kTitle},
        {"the title (UTF-16)", utf16(kTitle16)},
        {"the FTP password (UTF-8)", kFtpPassword},
        {"the FTP password (UTF-16)", utf16(kFtpPassword16)},
    };
    const QByteArray cipherLatin = cipher.toLatin1();
    const QByteArray entryCipherLatin = entryCipher.toLatin1();
    for (const auto &secret : secrets)
        EXPECT_EQ(ProcessMemory::find(secret.bytes).size(), 0) << secret.what << " is still in memory";
    EXPECT_EQ(ProcessMemory::find(cipherLatin).size(), 0) << "the startup password's cipher text (Latin-1)";
    EXPECT_EQ(ProcessMemory::find(entryCipherLatin).size(), 0) << "the entry's cipher text (Latin-1)";

    // The change was saved before the drop, and the next show opens and loads again.
    prompt.type(QString::fromUtf8(kStartupPassword));
    controller->ActionShowAppExecute();
    EXPECT_TRUE(controller->Validated());
    EXPECT_TRUE(mainForm()->isVisible());
    EXPECT_EQ(shownTitles(), (QStringList {QStringLiteral("group"), QString::fromUtf8(kTitle)}));
    ASSERT_TRUE(store->ClientDataSet1->Locate(QStringLiteral("RECID"), 2));
    EXPECT_EQ(store->ClientDataSet1REMARKS->AsString(), QStringLiteral("changed before the lock"));
    EXPECT_EQ(mainForm()->pPassword, QString::fromUtf8(kFtpPassword));
}

TEST_F(SealedStart, TheSessionsLockDropsTheDataToo)
{
    PromptScript prompt;
    prompt.type(QString::fromUtf8(kStartupPassword));
    start();
    ASSERT_TRUE(store->sealing().active());
    controller->SessionLocked();
    EXPECT_FALSE(store->sealing().active());
    EXPECT_EQ(store->ClientDataSet1->RecordCount(), 0);
    controller->PrepareForSleep(true);
    controller->PrepareForSleep(false);
    EXPECT_FALSE(controller->Validated());
}

// A save that passed its commit point in a folder that is now read-only: the start shows what it
// wrote and says so in a box. A lock that came while the files were read, and was held back until
// then, runs in that box's event loop: it finds the rows and their nodes in place and drops both,
// and no title is shown again once the box is closed.
TEST_F(SealedStart, ALockHeldBackDuringTheLoadDropsTheNodesTooWhileTheUnfinishedSaveIsTold)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << disk.why().toStdString();
    const QString folder = disk.path() + QLatin1Char('/');
    context.appFolder = disk.path();
    writeSealedData(disk.path());
    ASSERT_TRUE(QFile::copy(folder + "Quillet3.cds", folder + "Quillet3Temp.cds"));
    ASSERT_TRUE(QFile::copy(folder + "Quillet3List.cds", folder + "Quillet3TempList.cds"));
    ASSERT_TRUE(writePendingSaveRecord(folder));
    const bool readOnly = disk.makeReadOnly();
    if (readOnly) {
        // The session's lock right after the password: it comes while the opened files are read.
        bool lockSent = false;
        bool lockWhileBusy = false;
        PromptScript prompt;
        prompt.inside(
            [&](TFormValidateWakeup *) {
                QTimer::singleShot(0, [&] {
                    // Still in its constructor: found among the windows.
                    for (QWidget *window : QApplication::topLevelWidgets()) {
                        if (auto *starting = qobject_cast<TFormController *>(window)) {
                            lockSent = true;
                            lockWhileBusy = WorkOffThread::busy();
                            starting->SessionLocked();
                        }
                    }
                });
            },
            QString::fromUtf8(kStartupPassword));
        // The box closed with Enter once the lock has run in it (or, failing that, after a while).
        bool boxSeen = false;
        QDeadlineTimer giveUp;
        QTimer user;
        user.setInterval(5);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->text().contains(QStringLiteral("前回保存した内容を表示しています。")))
                return;
            if (!boxSeen) {
                boxSeen = true;
                giveUp = QDeadlineTimer(5000);
            }
            if (!store->sealing().active() || giveUp.hasExpired())
                QTest::keyClick(box, Qt::Key_Return);
        });
        user.start();
        DialogService::script().setScripted(false);
        start();
        DialogService::script().setScripted(true);
        user.stop();
        EXPECT_TRUE(lockSent);
        EXPECT_TRUE(lockWhileBusy) << "the lock came while the files were read, and waited";
        EXPECT_TRUE(boxSeen);
        EXPECT_FALSE(store->sealing().active()) << "the lock ran";
        EXPECT_EQ(store->ClientDataSet1->RecordCount(), 0);
        EXPECT_EQ(shownTitles(), QStringList()) << "no node of the dropped rows is shown";
        controller.reset();
    }
    context.appFolder = tmp.path();
    ASSERT_TRUE(readOnly) << "the folder could not be made read-only: " << disk.why().toStdString();
}
