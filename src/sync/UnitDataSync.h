#pragma once

#include "SyncPackage.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QIcon;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTemporaryDir;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class ISyncHost;
class TIdFTP;

// The transfer under way, for the progress display of the FTP tab; reload is declared, never set.
enum class TFptTask
{
    noclass,
    upload,
    dnload,
    reload,
};

// The data synchronisation dialog "データ同期": carries the data file and the list file from one
// machine to another as a sync package, a password-protected ZIP archive named after the data
// file ("Quillet3.cds" gives "Quillet3data.zip"). Export makes the package from the two files on
// disk; import replaces the two files with the package's contents and makes the main window
// reload them. The package travels through a file the user picks (tab "ファイルで同期") or an
// FTP server (tab "FTPで同期").
//
// Made anew for every opening. The dialog knows of its owner only ISyncHost (SyncHost.h): it reads
// and writes the owner's settings (pDatPath, pDatFile, pSampleData, pUseFTP and the FTP host
// fields), has the owner save before a package is made or replaces the data, and reload after.
//
// Sources: UnitDataSync.cpp (layout, the file tab, packages), UnitDataSyncFtp.cpp (the FTP tab);
// the files of a package are SyncPackage's (sync/core/SyncPackage.h).
class TFormDataSync : public QDialog
{
    Q_OBJECT

public:
    // Creates the dialog over Sender, shows it modally, destroys it; true when it was closed with
    // the OK result (no control closes it that way).
    static bool Execute(ISyncHost *Sender);
    // The dialog while Execute shows it; nullptr outside.
    static TFormDataSync *Instance();

    explicit TFormDataSync(ISyncHost *_Owner);
    ~TFormDataSync() override;

    ISyncHost *Owner() const { return m_owner; }

    // --- fields
    TFptTask fTask = TFptTask::noclass;
    QString fZipFNam; // file name of the package, the same in the data folder and on the server
    QString fLocalPath; // the data folder, with a trailing separator
    QString fFolderPath; // server folder last selected
    qint64 fFileSize = 0; // size of the package on the server, queried before a download

    // --- controls: the top bar, the tabs and the lower area
    QToolButton *btnCloseT = nullptr;
    QTabWidget *pcMedia = nullptr;
    QWidget *tsFileSync = nullptr;
    QWidget *tsFTPSync = nullptr;
    QLabel *lbFileSync = nullptr;
    QLabel *lbDataSync = nullptr;
    QLabel *lbZipPass = nullptr;
    QLineEdit *edZipPass = nullptr;
    QToolButton *btnGenPass = nullptr;
    QLabel *lbZipPassNote = nullptr;
    QPushButton *btnUpload = nullptr;
    QPushButton *btnDnLoad = nullptr;
    QPushButton *btnReload = nullptr;
    QPushButton *btnDelete = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusBar1Panel = nullptr;

    // --- controls of the FTP tab (panel PanelHostInfo)
    QWidget *PanelHostInfo = nullptr;
    QLabel *lbHostInfo = nullptr;
    QLabel *lbInstruction = nullptr;
    QLineEdit *edHostAddr = nullptr;
    QLineEdit *edUserID = nullptr;
    QLineEdit *edPassword = nullptr;
    QCheckBox *cbHostInfo = nullptr;
    QPushButton *btnConnect = nullptr;
    QLineEdit *edHostFolder = nullptr;
    QLabel *lbFolderTree = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QLabel *TaskName = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *btnCancel = nullptr;

    // The FTP client of the FTP tab (src/platform); made and wired by the FTP part.
    TIdFTP *IdFTP1 = nullptr;

    // --- handlers of the dialog and the file tab (UnitDataSync.cpp)
    void FormCreate();
    void FormActivate();
    void FormClose();
    void btnCloseTClick();
    void edZipPassDblClick();
    void btnGenPassClick();
    void btnUploadClick();
    void btnDnLoadClick();
    void btnReloadClick();

    // --- routines (UnitDataSync.cpp)
    // Idle enables group 1 (connect, import, delete, reload) and group 3 (export, unless the main
    // window shows sample data); busy enables group 2 (cancel) only.
    void EnableButtons(bool _idle);
    void MakePackage();
    void UnpackPackage();
    void ReplaceData();
    void ShowStatus(const QString &text); // the one-panel status line
    QString StatusText() const;
    // A beep and an error box centred over the dialog: how the handlers show a failure.
    void ShowError(const QString &text);
    // The password of a package made or opened with an empty password field: the settings
    // file's OPTIONS/SyncPackagePass, else the shipped value. Never shown.
    QString DefaultArchivePassword() const;
    // The password typed, else the default one.
    QString ArchivePassword() const;
    static const QString ShippedArchivePassword;

    // --- handlers of the FTP tab (UnitDataSyncFtp.cpp)
    void btnConnectClick();
    void btnCancelClick();
    void btnDeleteClick();
    void edHostInfoChange();
    void TreeView1Change(QTreeWidgetItem *Node);
    void IdFTP1Connected();
    void IdFTP1Disconnected();
    void IdFTP1WorkBegin(qint64 AWorkCountMax);
    void IdFTP1Work(qint64 AWorkCount);

    // --- routines of the FTP tab (UnitDataSyncFtp.cpp)
    bool ConnectServer();
    void FillFolders(QTreeWidgetItem *_Parent);
    QString FolderPath() const;
    QIcon FolderIconIndex(bool _Selected) const;
    bool CheckServerReady();
    void UploadPackage();
    void DownloadPackage();
    void DeleteRemotePackage();
    // Whether the FTP connection is open (false before the FTP part makes its client).
    bool FtpConnected() const;
    // Made once by the constructor: the FTP client and its wiring, the folder tree's look.
    void CreateFtpPart();
    // Closes the connection when it is open (FormClose).
    void CloseFtpPart();

    // Names of the files in the data folder.
    QString DataFilePath() const;
    QString ListFilePath() const;
    QString LocalPackagePath() const;
    QString TempArchivePath() const;
    // The package of the data folder (fLocalPath) and the owner's data file.
    SyncPackage Package() const;

protected:
    void done(int r) override; // waits for the archiver before the dialog closes
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override; // passes every event through WndProc
    // The dialog's own handling of an event: the archiver's progress notification.
    void WndProc(QEvent *Message);

private:
    void createLayout();
    QWidget *createFileTab();
    QWidget *createFtpTab();

    // Runs the archiver's operation on a worker thread; the dialog handles its events (the
    // progress, repaints) meanwhile, with its push buttons disabled.
    bool RunArchiver(const std::function<bool()> &operation);
    SyncPackage::ArchiverRun ArchiverOnWorker();

    ISyncHost *m_owner;
    bool rClosed = false;
    bool rArchiving = false;
    std::optional<int> rDeferredDone; // a close asked for while the archiver ran
    bool rClosing = false; // such a close was asked for: the dialog goes once the archiver is done
    std::unique_ptr<QTemporaryDir> rUnpacked; // the private folder of the package last unpacked
};
