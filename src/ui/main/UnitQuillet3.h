#pragma once

#include "QuilletSettings.h"
#include "StoreHost.h"
#include "SyncHost.h"
#include "UnitQuillet3Status.h"
#include "UnitSetupOptions.h"

#include <QAction>
#include <QColor>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPointer>
#include <array>

class ClipboardWiper;
class DataDrop;
class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TClientDataSet;
class TDataModuleQuillet3;
class TIniFile;
class TreeFinder;
class TDBCheckBox;
class TDBEdit;
class TDBMemo;
class TDBNavigator;
struct ListItemsDock;

// The main window: the tree of groups and entries, the detail page of the selected entry and
// the status bar. It exists once; "closing" it from the tray only hides it.
class TFormQuillet3 : public QMainWindow,
                      public IStoreHost,
                      public QuilletSettings,
                      public ISyncHost,
                      public IOptionsHost
{
    Q_OBJECT

public:
    // Creates and initialises the single main window; returns it (also when it existed already).
    static TFormQuillet3 *Startup(QWidget *_Form, TDataModuleQuillet3 *store);
    static TFormQuillet3 *Instance();

    TFormQuillet3(TDataModuleQuillet3 *store, QWidget *parent = nullptr);
    ~TFormQuillet3() override;

    TDataModuleQuillet3 *Store() const override { return m_store; }

    void InitializeForm();
    void InitializeData();

    // IStoreHost
    int ActivePageIndex() const override;
    void ShowStatusMsg(const QString &_msg, int _pan) override;
    void ShowDefaultPage() override;
    QString StatusPanelText(int _pan) const;

    // ISyncHost and IOptionsHost (UnitQuillet3SubWindows.cpp); HostWindow and Settings serve both.
    QWidget *HostWindow() override;
    QuilletSettings &Settings() override;
    TableFiles Files() const override;
    bool SaveFirst() override; // ActionCheckpoint
    void ReloadData() override; // InitializeData
    QIcon GenPassIcon() const override;

    // What the list-items window docks into besides PanelDockSite (UnitQuillet3SubWindows.cpp).
    ListItemsDock DockForListItems() const;

    // --- public fields: the settings (pAppPath ... pClearClipboardSeconds) come with QuilletSettings

    // The program's folder (the executable's unless the program context names another), with a
    // trailing separator.
    static QString AppPath();

    // --- files (see the data-file table in the loading and saving code)
    QString DataFileName() const;
    QString ListFileName() const;
    QString TempDataFileName() const;
    QString TempListFileName() const;
    QString SampleDataFileName() const;
    QString SampleListFileName() const;
    // Why saving is refused for this run (a data file that could not be read); empty when allowed.
    const QString &SaveBlockedReason() const override { return rSaveBlocked; }
    // The outcome of the last ActionCheckpointExecute: false when writing failed or was refused.
    bool LastCheckpointSucceeded() const { return rCheckpointOk; }
    // Where the desktop has no tray a hidden window could not be reached again, so "閉じる" and
    // the close box minimise it instead; the controller says which.
    void SetHideMinimizes(bool _on) { rHideMinimizes = _on; }
    bool HideMinimizes() const { return rHideMinimizes; }

    // --- controls
    QWidget *PanelDetailNavi = nullptr;
    QToolButton *btnHide = nullptr;
    TDBNavigator *DBNavigator1 = nullptr;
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

    // --- detail page: the base-info tab's rows and the description tab
    QToolButton *BtnURL = nullptr;
    QToolButton *BtnID = nullptr;
    QToolButton *BtnSubID = nullptr;
    QToolButton *BtnPassword = nullptr;
    QToolButton *BtnEMail = nullptr;
    QToolButton *btnGenPass = nullptr;
    TDBCheckBox *DBCheckBoxStayOnTop = nullptr;
    TDBCheckBox *DBCheckBoxSubID = nullptr;
    TDBEdit *DBEditURL = nullptr;
    TDBEdit *DBEditID = nullptr;
    TDBEdit *DBEditSubID = nullptr;
    TDBEdit *DBEditPassword = nullptr;
    TDBEdit *DBEditEMail = nullptr;
    TDBMemo *DBMemo1 = nullptr;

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

    // --- tree editing (UnitQuillet3Tree.cpp, UnitQuillet3TreeDrag.cpp)
    void ActionAddGroupNodeExecute();
    void ActionAddSubGroupNodeExecute();
    void ActionAddEntryNodeExecute();
    void ActionEditNodeNameExecute();
    void ActionDeleteNodeExecute();
    void ActionExpandExecute();
    void ActionCollapseExecute();
    void PopupMenuTreePopup();
    void TreeView1Edited(QTreeWidgetItem *Node, QString &S); // raises a silent abort to keep the old text
    void TreeView1Deletion(QTreeWidgetItem *Node);
    void TreeView1DblClick();
    void TreeView1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint &pos);
    void TreeView1MouseUp(Qt::MouseButton Button, const QPoint &pos);
    void TreeView1StartDrag();
    bool TreeView1DragOver(QObject *Source) const;
    void TreeView1DragDrop(QObject *Source, const QPoint &pos); // pos in the tree's viewport
    void TreeView1EndDrag();
    void SelectNodeQuietly(QTreeWidgetItem *Node);
    void CheckCurrentNode() const; // a silent abort unless the selected node is the current row's
    QString NextNodeNo();
    void showDetailPanelForCurrentRow(); // PanelBaseInfo shown exactly for an entry row

    // --- detail page and clipboard (UnitQuillet3Detail.cpp, UnitQuillet3Clipboard.cpp, UnitQuillet3Url.cpp)
    void BtnIDClick();
    void BtnSubIDClick();
    void BtnEMailClick();
    void BtnPasswordClick();
    void BtnURLMouseUp(const TShiftState &Shift);
    void BtnURLClick();
    void CopyFieldToClipboard(TDBEdit *edit, bool decrypt);
    void ShowClipboardState(bool show);
    void RecoverClipboadMsg();
    void StatusBar1DblClick();
    void UpdateURLButtonHint();
    void DBMemo1MouseUp();
    void tsBaseInfoShow();
    void tsDescriptionShow();
    void tsListItemsShow();
    void BtnWindowMenuClick();
    void PopupMenuWindowPopup();
    void PopupMenuAltWinPopup();
    void ShowWarningMsg(const QString &text);

    // --- finding as the user types (UnitQuillet3Find.cpp)
    QAction *ActionFind = nullptr; // Ctrl+F
    QToolButton *BtnFind = nullptr;
    TreeFinder *Finder = nullptr; // the find bar and its field: Finder->PanelFind, Finder->edFind
    void ActionFindExecute();

    // --- the copied password's countdown (UnitQuillet3ClipboardClear.cpp)
    ClipboardWiper *ClipboardWiper1 = nullptr;
    QString ClipboardCountdownText() const; // what panel 2 shows after the clipboard state

    // --- the rows dropped while a sealed pair's key is not held (DataDrop.cpp); InitializeData asks
    // it first and loads again
    DataDrop *DataDrop1 = nullptr;
    // What DataDrop needs of the tree: the open rename committed, the handlers quiet while it clears.
    void commitTreeRename();
    void SetBusyReturn(bool busy) { rBusyReturn = busy; }

    // --- text export (UnitQuillet3Export.cpp)
    void ActionSaveToFileExecute();

    // --- password generator and companion windows (UnitQuillet3GenPass.cpp, UnitQuillet3SubWindows.cpp)
    void ActionGenPassExecute();
    void ActionOpenSubWindowExecute();
    void mnuAltWinClick(QAction *Sender); // "記述情報を開く" and "リスト項目を開く"

    TShiftState rShiftState;          // at the last mouse release on BtnURL or BtnPassword
    TShiftState rShiftStateTreeView;  // at the last mouse press on the tree
    bool rClicpboardShow = false;

    // Runs the action, then again while its checked state differs from the wanted one.
    static void SetActionChecked(QAction *action, bool wanted);

    // Depth-first pre-order of the tree's nodes (the order of ABSIDX).
    QList<QTreeWidgetItem *> NodesInOrder() const;
    static qint32 NodeRecID(const QTreeWidgetItem *node);

signals:
    // The user asked for something that the controller handles (lock, the end of the program).
    void lockRequested();
    // "ﾌﾟﾛｸﾞﾗﾑ情報": the about box belongs to the application shell, which answers this before
    // emit returns (ActionAboutExecute relies on that to restore stay-on-top afterwards).
    void aboutRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createActions();
    void createMenus();
    void createLayout();
    void readSettings();
    QRect workArea() const;
    void keepInsideWorkArea();
    void applyStayOnTop(bool on);
    void renumberEntryTable();
    // The tree's nodes as built outside the view; deleted with it unless taken.
    struct BuiltTree
    {
        QList<QTreeWidgetItem *> topLevel;
        QTreeWidgetItem *recovered = nullptr; // the node of the row to select again, if any
        BuiltTree() = default;
        BuiltTree(BuiltTree &&other) noexcept;
        BuiltTree(const BuiltTree &) = delete;
        BuiltTree &operator=(const BuiltTree &) = delete;
        BuiltTree &operator=(BuiltTree &&other) noexcept;
        ~BuiltTree();
        QList<QTreeWidgetItem *> take();
    };
    static BuiltTree buildTree(TClientDataSet &entries, qint32 recoverId);
    void createDetailPage();
    void setupTreeEditing();
    void refuse(const QString &text);
    void moveNode(QTreeWidgetItem *node, QTreeWidgetItem *target, bool asChild);
    void openSite(const QString &url);
    void beginTreeDrag();
    void autoExpand(QTreeWidgetItem *previous, QTreeWidgetItem *current);
    void finishTreeClick();
    void setupFind();
    void setupClipboardWiper();

    int rNodeNo = 0;
    bool rUserDelete = false;
    bool rDragging = false;
    bool rDropped = false; // the drag in progress ended with a drop at rDropPos
    QPoint rDropPos;
    QPoint rTreePressPos;
    bool rTreePressOnNode = false;
    // While a mouse button is down on the tree its layout stays as it is; what a selection made
    // by the click would expand, collapse or scroll waits for the click's end (finishTreeClick).
    bool rTreeMouseDown = false;
    bool rRevealPending = false;
    bool rAutoExpandPending = false;
    QPersistentModelIndex rAutoExpandPrevious;

    TDataModuleQuillet3 *m_store;
    bool rBusyReturn = false;
    bool rStayOnTop = false;
    bool rCheckpointOk = true;
    bool rHideMinimizes = false;
    QString rSaveBlocked;
};
