// The FTP tab of the data synchronisation dialog: the connection, the folder tree, the server
// check, upload, download, delete, cancel and the transfer progress. The client itself (IdFTP1)
// is TIdFTP of the platform layer: its calls wait for the server on a thread of their own while
// this window keeps running, so "中止" can be pressed at any moment.
//
// What reaches the owner's settings, and when:
//   pFTPPrmValidated, pHostAddr, pUserID, pPassword, pSavFTPPrm: a connect reached the host folder
//   pSyncFolder, pFTPDirValidated: an upload or a download succeeded

#include "UnitDataSync.h"

#include "DialogService.h"
#include "EventHook.h"
#include "GuardedConnect.h"
#include "QuilletApplication.h"
#include "QuilletError.h"
#include "QuilletSettings.h"
#include "SyncHost.h"
#include "TIdFTP.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <climits>

namespace {

// The wait cursor for as long as a transfer runs.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Automatic expansion: only the way to the selected node stays open.
void collapseAllBut(QTreeWidgetItem *parent, QTreeWidgetItem *selected)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem *child = parent->child(i);
        bool onTheWay = false;
        for (QTreeWidgetItem *p = selected; p && !onTheWay; p = p->parent())
            onTheWay = p == child;
        if (!onTheWay)
            child->setExpanded(false);
        collapseAllBut(child, selected);
    }
}

// Shows the error being handled as the general error report does; an aborted call ("中止", a
// host field edited, the dialog closed) has been reported by whoever aborted it.
void reportUnlessAborted()
{
    try {
        throw;
    } catch (const FtpError &error) {
        if (error.aborted())
            return;
        QuilletApplication::HandleException();
    } catch (...) {
        QuilletApplication::HandleException();
    }
}

// A transfer's failure: what the dialog says, and on a second line what happened, unless the user
// cancelled it.
QString withCause(const QString &text, const FtpError &error)
{
    return error.aborted() || error.message().isEmpty() ? text : text + QLatin1Char('\n') + error.message();
}

int progressValue(qint64 value)
{
    return int(qBound<qint64>(0, value, qint64(INT_MAX))); // the bar holds 32-bit values
}

} // namespace

void TFormDataSync::CreateFtpPart()
{
    IdFTP1 = new TIdFTP(this);
    IdFTP1->setObjectName(QStringLiteral("IdFTP1"));
    connect(IdFTP1, &TIdFTP::OnConnected, this, guarded(this, &TFormDataSync::IdFTP1Connected));
    connect(IdFTP1, &TIdFTP::OnDisconnected, this, guarded(this, &TFormDataSync::IdFTP1Disconnected));
    connect(IdFTP1, &TIdFTP::OnWorkBegin, this, guarded([this](TWorkMode, qint64 total) { IdFTP1WorkBegin(total); }));
    connect(IdFTP1, &TIdFTP::OnWork, this, guarded([this](TWorkMode, qint64 count) { IdFTP1Work(count); }));

    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setAttribute(Qt::WA_Hover);
    // While the server is asked something the tree takes no clicks or keys: a selection then
    // would list a folder into a tree that the answer under way may still change.
    const auto blockWhileBusy = [this](QObject *, QEvent *event) {
        if (!IdFTP1->Busy())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return true;
        default:
            return false;
        }
    };
    EventHook::install(TreeView1, blockWhileBusy);
    EventHook::install(TreeView1->viewport(), blockWhileBusy);
}

void TFormDataSync::CloseFtpPart()
{
    if (IdFTP1 && (IdFTP1->Connected() || IdFTP1->Busy()))
        IdFTP1->Disconnect();
}

bool TFormDataSync::FtpConnected() const
{
    return IdFTP1 && IdFTP1->Connected();
}

void TFormDataSync::btnConnectClick()
{
    if (FtpConnected()) {
        ShowStatus(QStringLiteral("接続済み"));
        return;
    }
    EnableButtons(false);
    TaskName->setText(QStringLiteral("接続中・・・"));
    ProgressBar1->setValue(0);
    try {
        if (ConnectServer()) {
            TreeView1->clear();
            fFolderPath = QStringLiteral("/");
            FillFolders(nullptr);
        }
    } catch (...) {
        TaskName->setText(QStringLiteral("・・・")); // no connect under way any more
        EnableButtons(true);
        reportUnlessAborted();
        return;
    }
    EnableButtons(true);
}

bool TFormDataSync::ConnectServer()
{
    ShowStatus(QString());
    if (IdFTP1->Connected() || IdFTP1->Busy())
        IdFTP1->Disconnect();
    try {
        IdFTP1->Host = edHostAddr->text();
        IdFTP1->Username = edUserID->text();
        IdFTP1->Password = edPassword->text();
        IdFTP1->Connect();
        IdFTP1->Password.clear(); // the client keeps it only as long as the session needs it
        ShowStatus(QStringLiteral("接続しました。"));
        if (!edHostFolder->text().isEmpty()) {
            try {
                IdFTP1->ChangeDir(edHostFolder->text());
            } catch (const FtpError &) {
                MessageBeep();
                edHostFolder->setText(IdFTP1->RetrieveCurrentDir());
                throw;
            }
            QuilletSettings &settings = Owner()->Settings();
            settings.pFTPPrmValidated = true;
            settings.pHostAddr = edHostAddr->text();
            settings.pUserID = edUserID->text();
            settings.pPassword = edPassword->text();
            settings.pPasswordSealed.clear(); // the one typed replaces one kept sealed
            settings.pSavFTPPrm = cbHostInfo->isChecked();
        }
    } catch (const FtpError &error) {
        IdFTP1->Password.clear();
        if (error.aborted())
            return false; // "中止" or a host field edited while connecting: already said
        MessageBeep();
        ShowStatus(QStringLiteral("接続に失敗しました ： ") + error.message());
        throw;
    }
    return true;
}

void TFormDataSync::FillFolders(QTreeWidgetItem *_Parent)
{
    ShowStatus(QString());
    TaskName->setText(QStringLiteral("フォルダー情報"));
    ProgressBar1->setValue(0);
    if (!FtpConnected())
        return;
    IdFTP1->ChangeDir(fFolderPath);
    IdFTP1->List();
    // The closed folder, and the open one while the node is selected.
    const QIcon closed = FolderIconIndex(false);
    const QIcon open = FolderIconIndex(true);
    QIcon icon;
    for (const int size : {16, 20, 24, 32, 48}) {
        icon.addPixmap(closed.pixmap(size), QIcon::Normal);
        icon.addPixmap(open.pixmap(size), QIcon::Selected);
    }
    for (const TIdFTPListItem &item : IdFTP1->DirectoryListing()) {
        if (item.ItemType != ditDirectory || item.FileName == QLatin1String(".")
            || item.FileName == QLatin1String(".."))
            continue;
        auto *node = _Parent ? new QTreeWidgetItem(_Parent) : new QTreeWidgetItem(TreeView1);
        node->setText(0, item.FileName);
        node->setIcon(0, icon);
    }
}

QString TFormDataSync::FolderPath() const
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return QString();
    QString path;
    for (; node; node = node->parent())
        path.prepend(QLatin1Char('/') + node->text(0));
    return path + QLatin1Char('/');
}

QIcon TFormDataSync::FolderIconIndex(bool _Selected) const
{
    // The desktop theme's folder icons, the style's own where the theme has none.
    if (_Selected)
        return QIcon::fromTheme(QStringLiteral("folder-open"), style()->standardIcon(QStyle::SP_DirOpenIcon));
    return QIcon::fromTheme(QStringLiteral("folder"), style()->standardIcon(QStyle::SP_DirClosedIcon));
}

void TFormDataSync::TreeView1Change(QTreeWidgetItem *Node)
{
    if (!Node)
        return;
    collapseAllBut(TreeView1->invisibleRootItem(), Node);
    TreeView1->scrollToItem(Node);
    fFolderPath = FolderPath();
    edHostFolder->setText(fFolderPath);
    if (Node->childCount() == 0) {
        try {
            FillFolders(Node);
        } catch (...) {
            reportUnlessAborted();
            return; // the tree may be gone with the connection
        }
    }
    Node->setExpanded(true);
}

void TFormDataSync::IdFTP1Connected()
{
    TreeView1->setEnabled(true);
}

void TFormDataSync::IdFTP1Disconnected()
{
    TreeView1->setEnabled(false);
    TreeView1->clear();
}

void TFormDataSync::edHostInfoChange()
{
    if (IdFTP1 && (IdFTP1->Connected() || IdFTP1->Busy()))
        IdFTP1->Disconnect();
    ShowStatus(QString());
}

bool TFormDataSync::CheckServerReady()
{
    if (pcMedia->currentWidget() != tsFTPSync)
        return false;
    QString warning;
    if (!FtpConnected())
        warning = QStringLiteral("ＦＴＰサーバに接続されていません");
    else if (!TreeView1->currentItem())
        warning = QStringLiteral("フォルダーを選択してください。");
    if (warning.isEmpty())
        return true;
    MessageDlgOnForm(this, warning, mtWarning, poOwnerFormCenter);
    return false;
}

void TFormDataSync::UploadPackage()
{
    fTask = TFptTask::upload;
    TaskName->setText(QStringLiteral("アップロード"));
    ProgressBar1->setValue(0);
    struct Done
    {
        TFormDataSync *form;
        ~Done() { form->fTask = TFptTask::noclass; }
    } done {this};

    if (!TreeView1->currentItem())
        throw QuilletError(QStringLiteral("アップロード先のフォルダーを選択してください。"));
    WaitCursor wait;
    const QString package = LocalPackagePath();
    if (!QFile::exists(package))
        throw QuilletError(QStringLiteral("アップロードするファイルが見つかりません。"));
    const QString folder = FolderPath();
    IdFTP1->ChangeDir(folder);
    try {
        IdFTP1->Put(package, fZipFNam);
    } catch (const FtpError &error) {
        throw QuilletError(withCause(QStringLiteral("アップロードを中止しました。"), error));
    }
    QuilletSettings &settings = Owner()->Settings();
    settings.pSyncFolder = folder;
    settings.pFTPDirValidated = true;
}

void TFormDataSync::DownloadPackage()
{
    fTask = TFptTask::dnload;
    TaskName->setText(QStringLiteral("ダウンロード"));
    ProgressBar1->setValue(0);
    WaitCursor wait;
    struct Done
    {
        TFormDataSync *form;
        ~Done() { form->fTask = TFptTask::noclass; }
    } done {this};

    if (!TreeView1->currentItem())
        throw QuilletError(QStringLiteral("同期フォルダーを選択してください。"));
    const QString folder = FolderPath();
    const QString remote = folder + fZipFNam;
    const QString package = LocalPackagePath();
    fFileSize = IdFTP1->Size(remote);
    if (fFileSize <= 0)
        throw QuilletError(QStringLiteral("ダウンロードする同期ファイルが特定できません。"));
    QFile::remove(package);
    // The client writes a private temporary file and gives it the package's name only once the
    // whole file is there: a broken or cancelled download leaves no half package behind.
    try {
        IdFTP1->Get(remote, package, fFileSize);
    } catch (const FtpError &error) {
        throw QuilletError(withCause(QStringLiteral("ダウンロードを中止しました。"), error));
    }
    QuilletSettings &settings = Owner()->Settings();
    settings.pSyncFolder = folder;
    settings.pFTPDirValidated = true;
}

void TFormDataSync::btnDeleteClick()
{
    ShowStatus(QString());
    if (!CheckServerReady())
        return;
    if (MessageDlg(
            this, QStringLiteral("サーバ上の同期データを削除します。"), mtConfirmation, mbOK | mbCancel, poScreenCenter)
        != mrOk)
        return;
    EnableButtons(false);
    DeleteRemotePackage();
    EnableButtons(true);
}

void TFormDataSync::DeleteRemotePackage()
{
    TaskName->setText(QStringLiteral("削除"));
    ProgressBar1->setValue(0);
    try {
        if (!FtpConnected())
            throw QuilletError(QStringLiteral("サーバに接続されていません。"));
        if (!TreeView1->currentItem())
            throw QuilletError(QStringLiteral("フォルダーを選択してください。"));
        IdFTP1->ChangeDir(FolderPath());
        try {
            IdFTP1->Delete(fZipFNam);
        } catch (const FtpError &) {
            throw QuilletError(QStringLiteral("同期ファイルはありませんでした。"));
        }
        ShowStatus(QStringLiteral("同期データを削除しました。"));
    } catch (const QuilletError &error) {
        MessageBeep();
        ShowMessage(error.message());
    }
}

void TFormDataSync::btnCancelClick()
{
    // Also while connecting: a server that does not answer must not hold the dialog.
    if (!IdFTP1->Connected() && !IdFTP1->Busy())
        return;
    IdFTP1->Abort();
    IdFTP1->Disconnect();
    EnableButtons(true);
    ShowStatus(QStringLiteral("中止しました。"));
}

void TFormDataSync::IdFTP1WorkBegin(qint64 AWorkCountMax)
{
    ProgressBar1->setMinimum(0);
    if (fTask == TFptTask::upload)
        ProgressBar1->setMaximum(progressValue(AWorkCountMax));
    else if (fTask == TFptTask::dnload)
        ProgressBar1->setMaximum(progressValue(fFileSize));
    ProgressBar1->setValue(0);
}

void TFormDataSync::IdFTP1Work(qint64 AWorkCount)
{
    // The window's events run anyway while the client waits; only the position is left to set.
    ProgressBar1->setValue(qMin(progressValue(AWorkCount), ProgressBar1->maximum()));
}
