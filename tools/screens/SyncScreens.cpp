/*
 * Drives a live sync dialog through an export, an import and a download, and saves a picture at
 * each stage. The file tab comes first: it exports to a copy in the scratch folder and imports
 * that same copy. The FTP tab then gets a dialog of its own and a server whose folder tree lies in
 * the same scratch folder. File names and answers are queued in the DialogService script ahead of
 * the click that needs them. On the FTP side a failed step is reported through fail() and ends
 * that tab's pictures.
 */
#include "Screens.h"

#include "DialogService.h"
#include "FtpTestServer.h"
#include "UnitDataSync.h"
#include "UnitQuillet3.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

const QString kPassword = QStringLiteral("Tr4vel-2024");
const QString kFtpUser = QStringLiteral("sync");
const QString kFtpPassword = QStringLiteral("s3cret word");

// Runs the event loop in 20 ms slices until done() holds, so the dialog and its transfer keep
// moving meanwhile. A condition that is already true returns at once; false means the time ran
// out.
bool waitFor(const std::function<bool()> &done, int ms = 30000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        settle(20);
    }
    return true;
}

// Looks at direct children only and compares column 0 exactly. A null parent stands for the top
// level; null comes back when no child has the name, which lets waitFor() poll it.
QTreeWidgetItem *childNamed(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &name)
{
    QTreeWidgetItem *from = parent ? parent : tree->invisibleRootItem();
    for (int i = 0; i < from->childCount(); ++i) {
        if (from->child(i)->text(0) == name)
            return from->child(i);
    }
    return nullptr;
}

void captureFileTab(TFormQuillet3 &form, const QString &work)
{
    const QString copy = QDir(work).filePath(QStringLiteral("Quillet3data.zip.copy"));
    TFormDataSync dialog(&form);
    dialog.move(420, 80);
    dialog.show();
    dialog.edZipPass->setText(kPassword);
    DialogService::script().queueFileName(copy);
    dialog.btnUpload->click();
    settle();
    save(dialog.grab(), QStringLiteral("sync-file-export.png"));

    dialog.edZipPassDblClick(); // the password shown
    DialogService::script().queueFileName(copy);
    dialog.btnDnLoad->click();
    settle();
    save(dialog.grab(), QStringLiteral("sync-file-import.png"));
}

// Connected, with the folder 同期/自宅PC chosen; then a download caught half-way and stopped.
void captureFtpTab(TFormQuillet3 &form, const QString &work)
{
    const QString root = QDir(work).filePath(QStringLiteral("server"));
    for (const char *name : {"同期/自宅PC", "同期/会社PC", "同期/ノートPC", "写真", "公開"})
        QDir().mkpath(root + QLatin1Char('/') + QString::fromUtf8(name));
    QFile package(root + QStringLiteral("/同期/自宅PC/Quillet3data.zip"));
    // Filler, not a real archive: the download is meant to be stopped part-way, so only the size
    // counts.
    if (!package.open(QIODevice::WriteOnly) || package.write(QByteArray(256 * 1024, 'z')) != 256 * 1024) {
        fail(QStringLiteral("no package on the server"));
        return;
    }
    package.close();
    // Declared before the dialog and so destroyed after it: the dialog never outlives its server.
    FtpTestServer server;
    if (!server.start(root, kFtpUser, kFtpPassword, 32 * 1024)) { // slow enough to catch the bar half-way
        fail(QStringLiteral("no FTP server: ") + server.error());
        return;
    }

    TFormDataSync dialog(&form);
    dialog.pcMedia->setCurrentWidget(dialog.tsFTPSync);
    dialog.move(120, 80);
    dialog.show();
    dialog.resize(dialog.width(), dialog.height() + 140); // room for the folder tree
    dialog.edHostAddr->setText(server.hostAddress());
    dialog.edUserID->setText(kFtpUser);
    dialog.edPassword->setText(kFtpPassword);
    dialog.btnConnect->click();
    if (!waitFor([&] { return dialog.FtpConnected() && dialog.TreeView1->topLevelItemCount() > 0; })) {
        fail(QStringLiteral("the FTP server was not reached"));
        return;
    }
    QTreeWidgetItem *parent = nullptr;
    for (const QString &name : {QStringLiteral("同期"), QStringLiteral("自宅PC")}) {
        QTreeWidgetItem *next = nullptr;
        // The lambda stores its find in next, so the test below reads that instead of the return
        // value. The first pass searches the top level, the second the children of 同期, which is
        // expanded by then.
        waitFor([&] { return (next = childNamed(dialog.TreeView1, parent, name)) != nullptr; });
        if (!next) {
            fail(QStringLiteral("no folder %1 on the server").arg(name));
            return;
        }
        dialog.TreeView1->setCurrentItem(next);
        dialog.TreeView1->expandItem(next);
        parent = next;
    }
    dialog.ShowStatus(QStringLiteral("接続しました。"));
    settle();
    save(dialog.grab(), QStringLiteral("sync-ftp-connected.png"));

    bool taken = false;
    // With a maximum of 100, the first value above 40 triggers the picture. The flag is set before
    // the cancel click, so later value changes take no second one.
    QObject::connect(dialog.ProgressBar1, &QProgressBar::valueChanged, &dialog, [&](int value) {
        if (!taken && value > dialog.ProgressBar1->maximum() * 2 / 5) {
            taken = true;
            save(dialog.grab(), QStringLiteral("sync-ftp-transfer.png"));
            dialog.btnCancel->click();
        }
    });
    DialogService::script().queueAnswer(mrYes);
    dialog.btnDnLoad->click();
    if (!waitFor([&] { return taken; }))
        fail(QStringLiteral("the download was not caught under way"));
}

} // namespace

void captureSync(TFormQuillet3 &form, const QString &work)
{
    captureFileTab(form, work);
    captureFtpTab(form, work);
}
