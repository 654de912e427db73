#pragma once

#include "StoreHost.h"

#include <QAction>
#include <QColor>
#include <QMainWindow>
#include <QPointer>
#include <array>

class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TDataModuleQuillet3;

// Colour values as the settings file stores them: $00BBGGRR for a colour, $FF0000nn for the
// system colour nn (5 the window background, 12 the application work area).
using TColorValue = qint32;
inline constexpr TColorValue clWindow = static_cast<TColorValue>(0xFF000005);
inline constexpr TColorValue clAppWorkSpace = static_cast<TColorValue>(0xFF00000C);
QColor ColorValueToQColor(TColorValue value);

// The status table: name and colour of each of the eight list-item statuses.
inline constexpr int StatusSlotCount = 8;
extern std::array<QString, StatusSlotCount> ListStatusNames;
extern std::array<TColorValue, StatusSlotCount> ListStatusColors;
void ResetStatusTable(); // default names and colours

// The main window: the tree of groups and entries, the detail page of the selected entry and
// the status bar. It exists once; "closing" it from the tray only hides it.
class TFormQuillet3 : public QMainWindow, public IStoreHost
{
    Q_OBJECT

public:
    // Creates and initialises the single main window; returns it (also when it existed already).
    static TFormQuillet3 *Startup(QWidget *_Form, TDataModuleQuillet3 *store);
    static TFormQuillet3 *Instance();

    TFormQuillet3(TDataModuleQuillet3 *store, QWidget *parent = nullptr);
    ~TFormQuillet3() override;

    TDataModuleQuillet3 *Store() const { return m_store; }

    void InitializeForm();
    void InitializeData();

    // IStoreHost
    int ActivePageIndex() const override;
    void ShowStatusMsg(const QString &_msg, int _pan) override;
    void ShowDefaultPage() override;
    QString StatusPanelText(int _pan) const;

    // --- public fields
    QString pAppPath;
    QString pDatPath;
    QString pDatFile;
    QString pIniFileName;
    bool pQuillet3Initialized = false;
    bool pSampleData = false;
    bool pAutoExpand = true;
    bool pCopyMode = false;
    bool pHomePosition = true;
    bool pShowDefaultPage = true;
    bool pStartAsIcon = false;
    bool pURLOpenMode = true;
    qint32 pCopyAction = 1;
    TColorValue pTreePanelColor = clWindow;
    qint32 pRecoverRecID = 0;
    bool pUseFTP = false;
    QString pHostAddr;
    QString pUserID;
    QString pPassword;
    QString pSyncFolder;
    bool pSavFTPPrm = true;
    bool pFTPPrmValidated = false;
    bool pFTPDirValidated = false;

    // The folder of the executable, with a trailing separator. Tests point it elsewhere.
    static QString AppPath();
    static void SetAppPathOverride(const QString &folder);

    // --- files (see the data-file table in the loading and saving code)
    QString DataFileName() const;
    QString ListFileName() const;
    QString TempDataFileName() const;
    QString TempListFileName() const;
    QString SampleDataFileName() const;
    QString SampleListFileName() const;
    // Why saving is refused for this run (a data file that could not be read); empty when allowed.
    const QString &SaveBlockedReason() const { return rSaveBlocked; }
    // The outcome of the last ActionCheckpointExecute: false when writing failed or was refused.
    bool LastCheckpointSucceeded() const { return rCheckpointOk; }

    // --- controls
    QWidget *PanelDetailNavi = nullptr;
    QToolButton *btnHide = nullptr;
    QWidget *DBNavigator1 = nullptr;
    QToolButton *BtnWindowMenu = nullptr;
    QToolButton *BtnStayOnTop = nullptr;
    QToolButton *BtnAutoExpand = nullptr;
    QToolButton *BtnEditNodeName = nullptr;
    QToolButton *BtnOpenSubWindo = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QWidget *PanelBaseInfo = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *tsBaseInfo = nullptr;
    QWidget *tsDescription = nullptr;
    QWidget *tsListItems = nullptr;
    QWidget *PanelDockSite = nullptr;
    QWidget *StatusBar1 = nullptr;
    std::array<QLabel *, 3> StatusBar1Panels {};

    // --- actions
    QAction *ActionHide = nullptr;
    QAction *ActionShow = nullptr;
    QAction *ActionTerminate = nullptr;
    QAction *ActionCopyMode = nullptr;
    QAction *ActionAllign = nullptr;
    QAction *ActionSaveToFile = nullptr;
    QAction *ActionAbout = nullptr;
    QAction *ActionCancelUpdate = nullptr;
    QAction *ActionCheckpoint = nullptr;
    QAction *ActionAutoExpand = nullptr;
    QAction *ActionStayOnTop = nullptr;
    QAction *ActionEditNodeName = nullptr;
    QAction *ActionSetBgColor = nullptr;
    QAction *ActionSetupOptions = nullptr;
    QAction *ActionGenPass = nullptr;
    QAction *ActionOpenSubWindow = nullptr;
    QAction *ActionSyncData = nullptr;
    QAction *ActionHideWithLock = nullptr;
    QAction *ActionAddGroupNode = nullptr;
    QAction *ActionAddSubGroupNode = nullptr;
    QAction *ActionAddEntryNode = nullptr;
    QAction *ActionDeleteNode = nullptr;
    QAction *ActionExpand = nullptr;
    QAction *ActionCollapse = nullptr;
    QAction *ActionSaveBaseSettings = nullptr;
    QAction *ActionSaveOptionSettings = nullptr;
    QAction *ActionShowRefMan = nullptr;

    QMenu *PopupMenuTree = nullptr;
    QMenu *PopupMenuWindow = nullptr;
    QMenu *PopupMenuAltWin = nullptr;

    // --- handlers
    void ActionHideExecute();
    void ActionHideWithLockExecute();
    void ActionShowExecute();
    void ActionAllignExecute();
    void ActionStayOnTopExecute();
    void ActionSetBgColorExecute();
    void ActionSetupOptionsExecute();
    void ActionShowRefManExecute();
    void ActionAboutExecute();
    void ActionSyncDataExecute();
    void ActionAutoExpandExecute();
    void ActionCopyModeExecute();
    void ActionCheckpointExecute();
    void ActionCancelUpdateExecute();
    void ActionSaveBaseSettingsExecute();
    void ActionSaveOptionSettingsExecute();
    void TreeView1Change(QTreeWidgetItem *node);

    // Runs the action, then again while its checked state differs from the wanted one.
    static void SetActionChecked(QAction *action, bool wanted);

    // Depth-first pre-order of the tree's nodes (the order of ABSIDX).
    QList<QTreeWidgetItem *> NodesInOrder() const;
    static qint32 NodeRecID(const QTreeWidgetItem *node);

signals:
    // The user asked for something that the controller handles (lock, the end of the program).
    void lockRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createActions();
    void createMenus();
    void createLayout();
    void readSettings();
    void placeholder(const QString &what);
    void applyStayOnTop(bool on);
    void rotateTableFile(const QString &target, const QString &temp);
    void saveEntryTable();
    void buildTree();

    TDataModuleQuillet3 *m_store;
    bool rBusyReturn = false;
    bool rStayOnTop = false;
    bool rCheckpointOk = true;
    QString rSaveBlocked;
    static QPointer<TFormQuillet3> s_instance;
    static QString s_appPathOverride;
};
