// The sync export's real save dialog on a real X display: Qt's own file dialog, not the scripted
// one, answered with real key presses (xdotool). Choosing a file that exists replaces it without a
// question, as export always has.

#include "UiFixture.h"
#include "UnitDataSync.h"
#include "plArchiever7ZIP.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

constexpr int kWaitMs = 20000;

void xdotool(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(p.waitForFinished(kWaitMs)) << arguments.join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

} // namespace

class SyncExportDialog : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            << "xdotool is missing: run scripts/install-deps.sh";
        writeDataFile({{1, 0, QStringLiteral("G")}, {2, 1, QStringLiteral("E"), true}});
        start();
        ArchiverLibrary::ResetLibraries();
    }

    void TearDown() override
    {
        dialog.reset();
        DialogService::script().setScripted(true);
        MainWindowTest::TearDown();
    }

    std::unique_ptr<TFormDataSync> dialog;
};

TEST_F(SyncExportDialog, ChoosingAnExistingFileReplacesItWithoutAQuestion)
{
    QDir().mkpath(path("carried"));
    const QString target = path("carried/old.zip");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an older package");
    }
    dialog = std::make_unique<TFormDataSync>(form.get());
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), kWaitMs));
    DialogService::script().setScripted(false); // Qt's own dialogs from here on

    // What shows while the export runs: the save dialog gets the path typed and Return; any
    // question after that is noted and answered No, and the save dialog then cancelled.
    bool typed = false;
    QStringList questions;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            questions << box->text();
            box->reject();
        } else if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            if (typed) {
                if (!questions.isEmpty())
                    files->reject();
                return;
            }
            files->activateWindow();
            if (!files->isActiveWindow() || !files->focusWidget())
                return;
            typed = true;
            xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
            xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), target});
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        }
    });
    watch.start();
    QTest::mouseClick(dialog->btnUpload, Qt::LeftButton); // returns once the export is done
    watch.stop();

    EXPECT_TRUE(typed);
    EXPECT_TRUE(questions.isEmpty()) << questions.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialog->StatusText(), QStringLiteral("同期ファイルを出力しました"));
    EXPECT_EQ(readBytes(target), readBytes(path("Quillet3data.zip")));
}
