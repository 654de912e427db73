// The main window: layout, actions, menus, start-up and the window-level actions.

#include "UnitQuillet3.h"

#include "DataDrop.h"
#include "DialogService.h"
#include "EmptyViewHint.h"
#include "EntryTreeWidget.h"
#include "EventHook.h"
#include "GuardedConnect.h"
#include "ProgramContext.h"
#include "QuilletError.h"
#include "Shell.h"
#include "TDBNavigator.h"
#include "TableFiles.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitDataSync.h"
#include "UnitGenPass.h"
#include "UnitListItems.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The constructor uses this one name both to register the substitute font and to request the font,
// so the two must stay identical.
const QString kDesignFont = QStringLiteral("ＭＳ Ｐゴシック");
// The width lies below the minimum: the constructor sets the minimum first, so its resize to 284
// by 500 gives 300 by 500.
const QSize kDesignClientSize(284, 500);
const QSize kMinimumSize(300, 420);
const int kButtonWidth = 26;
const int kTopBarHeight = 18;
const int kBaseInfoHeight = 169;
const int kStatusBarHeight = 17;

// Glyphs of the action image list, by index.
QIcon imageListIcon(int index)
{
    // Built on the first call and kept. Indexes with no glyph here, such as 4 or 11, give an empty
    // icon rather than an error.
    static const QHash<int, QStyle::StandardPixmap> glyphs {
        { 0, QStyle::SP_TitleBarCloseButton },   { 1, QStyle::SP_DialogYesButton },
        { 2, QStyle::SP_DialogSaveButton },      { 3, QStyle::SP_ArrowDown },
        { 5, QStyle::SP_DialogHelpButton },      { 7, QStyle::SP_MessageBoxInformation },
        { 8, QStyle::SP_BrowserReload },         { 9, QStyle::SP_FileDialogDetailedView },
        { 10, QStyle::SP_DialogDiscardButton },  { 12, QStyle::SP_ToolBarVerticalExtensionButton },
        { 13, QStyle::SP_FileDialogInfoView },   { 14, QStyle::SP_TitleBarShadeButton },
        { 16, QStyle::SP_FileDialogContentsView }, { 17, QStyle::SP_TitleBarNormalButton },
        { 19, QStyle::SP_DriveNetIcon },         { 20, QStyle::SP_VistaShield },
    };
    const auto it = glyphs.constFind(index);
    return it == glyphs.constEnd() ? QIcon() : QApplication::style()->standardIcon(*it);
}

} // namespace

// ---------------------------------------------------------------- creation

TFormQuillet3 *TFormQuillet3::Startup(QWidget *_Form, TDataModuleQuillet3 *store)
{
    // A second call hands back the registered window; its store and parent arguments are then
    // ignored.
    if (TFormQuillet3 *form = Instance())
        return form;
    auto *form = new TFormQuillet3(store, _Form);
    // The flag stays false while InitializeForm triggers actions and loads the data, so code
    // running in that time can tell start-up from a user's action.
    form->pQuillet3Initialized = false;
    form->InitializeForm();
    form->pQuillet3Initialized = true;
    // Last, because the list window is handed the dock panel that createLayout made and a docking
    // choice asked for only after the settings have been read.
    TFormListItems::Startup(form, form->PanelDockSite, form->DockForListItems());
    return form;
}

// Null until a window has registered itself in its constructor; Startup and the constructor both
// rely on that test.
TFormQuillet3 *TFormQuillet3::Instance()
{
    return ProgramContext::current().single<TFormQuillet3>();
}

TFormQuillet3::TFormQuillet3(TDataModuleQuillet3 *store, QWidget *parent) : QMainWindow(parent), m_store(store)
{
    setObjectName(QStringLiteral("FormQuillet3"));
    // A close box only: no minimise or maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    // The layout's font has a metric twin on this platform.
    QFont::insertSubstitution(kDesignFont, QStringLiteral("IPAPGothic"));
    QFont font(kDesignFont);
    font.setPixelSize(13);
    setFont(font);
    // Actions come first: createMenus copies their icons and captions, and createLayout gives them
    // to the tool buttons. Swapping these calls would use action pointers not yet set.
    createActions();
    createMenus();
    createLayout();
    createDetailPage();
    setupTreeEditing();
    setupFind();
    setupClipboardWiper();
    // A child of the window, so it goes with it. It stores only the window pointer here and looks
    // up the finder and the clipboard wiper when it drops the rows.
    DataDrop1 = new DataDrop(this);
    setMinimumSize(kMinimumSize);
    resize(kDesignClientSize);
    // Only the first window registers itself; one built while another is registered leaves that
    // registration alone.
    if (!Instance())
        ProgramContext::current().setSingle(this);
    // Unlike the registration, hosting passes to the newest window, which is why the destructor
    // checks who the host is before clearing it.
    m_store->SetHost(this);
}

TFormQuillet3::~TFormQuillet3()
{
    EventHook::removeAll(this);
    // Qt deletes the child widgets after this body has run, so the list window is told while the
    // dock panel it was given still exists.
    if (TFormListItems *list = TFormListItems::Instance())
        list->OwnerClosing();
    // Another window may have become the host since; its place must not be cleared.
    if (m_store->Host() == this)
        m_store->SetHost(nullptr);
    // What the saves kept for the next ones is of no use once the window is gone.
    if (!pDatFile.isEmpty())
        TableFiles(pDatPath, pDatFile).removeSpares();
}

// Returns the folder with a closing slash, since callers append file names directly: "/opt/q"
// becomes "/opt/q/", and a folder that already ends in a slash is unchanged. A folder set in the
// program context wins over the executable's own.
QString TFormQuillet3::AppPath()
{
    const QString &override = ProgramContext::current().appFolder;
    QString folder = override.isEmpty() ? QCoreApplication::applicationDirPath() : override;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void TFormQuillet3::createActions()
{
    // One row per action. The loop below creates each action and stores it in the window's member,
    // so a new action needs a row here and, further down, a handler.
    struct Def
    {
        // The address of the member pointer, not the pointer itself, which is not set yet when the
        // table is built.
        QAction **target;
        const char *name;
        const char *caption;
        const char *hint;
        // An index for imageListIcon; -1 means no icon.
        int image;
        bool checkable;
    };
    const Def defs[] = {
        { &ActionHide, "ActionHide", "閉じる", "閉じる", 0, false },
        { &ActionShow, "ActionShow", "開く", "", -1, false },
        { &ActionTerminate, "ActionTerminate", "終了", "終了", 0, false },
        { &ActionCopyMode, "ActionCopyMode", "", "記述情報画面では、ﾏｳｽ選択でｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ", 1, true },
        { &ActionAllign, "ActionAllign", "右下へ移動", "スクリーンの右下へ移動", 3, false },
        { &ActionSaveToFile, "ActionSaveToFile", "ﾃｷｽﾄ形式で保存", "ﾃｷｽﾄ形式で保存", 16, false },
        { &ActionAbout, "ActionAbout", "ﾌﾟﾛｸﾞﾗﾑ情報", "ﾌﾟﾛｸﾞﾗﾑ情報", 7, false },
        { &ActionCancelUpdate, "ActionCancelUpdate", "更新を破棄", "前回の保存以降の更新を破棄", 10, false },
        { &ActionCheckpoint, "ActionCheckpoint", "ﾃﾞｰﾀを保存", "ﾃﾞｰﾀを保存", 2, false },
        { &ActionAutoExpand, "ActionAutoExpand", "", "自動的に展開・折りたたみ", 12, true },
        { &ActionStayOnTop, "ActionStayOnTop", "", "前面に表示", 14, true },
        { &ActionEditNodeName, "ActionEditNodeName", "", "ﾉｰﾄﾞ名称変更", 9, false },
        { &ActionSetBgColor, "ActionSetBgColor", "背景色設定", "", -1, false },
        { &ActionSetupOptions, "ActionSetupOptions", "ｵﾌﾟｼｮﾝ設定", "ｵﾌﾟｼｮﾝ設定", 13, false },
        { &ActionGenPass, "ActionGenPass", "", "ﾊﾟｽﾜｰﾄﾞ生成", 8, false },
        { &ActionOpenSubWindow, "ActionOpenSubWindow", "", "別ｳｨﾝﾄﾞｳで開く", 17, false },
        { &ActionSyncData, "ActionSyncData", "ActionSyncData", "", 19, false },
        { &ActionHideWithLock, "ActionHideWithLock", "閉じてロック", "開くときにパスワードが必要", 20, false },
        { &ActionAddGroupNode, "ActionAddGroupNode", "ﾄｯﾌﾟｸﾞﾙｰﾌﾟ追加", "ﾄｯﾌﾟｸﾞﾙｰﾌﾟ追加", -1, false },
        { &ActionAddSubGroupNode, "ActionAddSubGroupNode", "ｻﾌﾞｸﾞﾙｰﾌﾟ追加", "ｻﾌﾞｸﾞﾙｰﾌﾟ追加", -1, false },
        { &ActionAddEntryNode, "ActionAddEntryNode", "ｴﾝﾄﾘｰ追加", "ｴﾝﾄﾘｰ追加", -1, false },
        { &ActionDeleteNode, "ActionDeleteNode", "削除", "削除", -1, false },
        { &ActionExpand, "ActionExpand", "展開する", "展開する", -1, false },
        { &ActionCollapse, "ActionCollapse", "折りたたむ", "折りたたむ", -1, false },
        { &ActionSaveBaseSettings, "ActionSaveBaseSettings", "", "", -1, false },
        { &ActionSaveOptionSettings, "ActionSaveOptionSettings", "", "", -1, false },
        { &ActionShowRefMan, "ActionShowRefMan", "説明書を開く", "説明書を開く", 5, false },
    };
    for (const Def &d : defs) {
        auto *action = new QAction(QString::fromUtf8(d.caption), this);
        action->setObjectName(QString::fromLatin1(d.name));
        // With an empty hint QAction falls back to its caption, so ActionShow still has a tool
        // tip.
        action->setToolTip(QString::fromUtf8(d.hint));
        action->setStatusTip(QString::fromUtf8(d.hint));
        action->setProperty("imageIndex", d.image);
        if (d.image >= 0)
            action->setIcon(imageListIcon(d.image));
        *d.target = action;
    }
    // Running one of these inverts its checked state (the action toggles itself on trigger).
    for (QAction *a : { ActionCopyMode, ActionAutoExpand, ActionStayOnTop })
        a->setCheckable(true);
    // setChecked emits toggled but not triggered, so this runs no handler. The state is
    // provisional: InitializeForm brings it into line with pCopyMode.
    ActionCopyMode->setChecked(true); // checked at design

    // Handlers hang on triggered, so they run for a click or a trigger() call but not for
    // setChecked. A checkable action has already inverted its state by then, and its handler reads
    // the new one.
    const auto on = [this](QAction *action, void (TFormQuillet3::*handler)()) {
        connect(action, &QAction::triggered, this, guarded(this, handler));
    };
    on(ActionHide, &TFormQuillet3::ActionHideExecute);
    on(ActionShow, &TFormQuillet3::ActionShowExecute);
    on(ActionAllign, &TFormQuillet3::ActionAllignExecute);
    on(ActionStayOnTop, &TFormQuillet3::ActionStayOnTopExecute);
    on(ActionSetBgColor, &TFormQuillet3::ActionSetBgColorExecute);
    on(ActionSetupOptions, &TFormQuillet3::ActionSetupOptionsExecute);
    on(ActionShowRefMan, &TFormQuillet3::ActionShowRefManExecute);
    on(ActionAbout, &TFormQuillet3::ActionAboutExecute);
    on(ActionSyncData, &TFormQuillet3::ActionSyncDataExecute);
    on(ActionHideWithLock, &TFormQuillet3::ActionHideWithLockExecute);
    on(ActionAutoExpand, &TFormQuillet3::ActionAutoExpandExecute);
    on(ActionCopyMode, &TFormQuillet3::ActionCopyModeExecute);
    on(ActionCheckpoint, &TFormQuillet3::ActionCheckpointExecute);
    on(ActionCancelUpdate, &TFormQuillet3::ActionCancelUpdateExecute);
    on(ActionSaveBaseSettings, &TFormQuillet3::ActionSaveBaseSettingsExecute);
    on(ActionSaveOptionSettings, &TFormQuillet3::ActionSaveOptionSettingsExecute);
    on(ActionSaveToFile, &TFormQuillet3::ActionSaveToFileExecute);
    on(ActionEditNodeName, &TFormQuillet3::ActionEditNodeNameExecute);
    on(ActionAddGroupNode, &TFormQuillet3::ActionAddGroupNodeExecute);
    on(ActionAddSubGroupNode, &TFormQuillet3::ActionAddSubGroupNodeExecute);
    on(ActionAddEntryNode, &TFormQuillet3::ActionAddEntryNodeExecute);
    on(ActionDeleteNode, &TFormQuillet3::ActionDeleteNodeExecute);
    on(ActionExpand, &TFormQuillet3::ActionExpandExecute);
    on(ActionCollapse, &TFormQuillet3::ActionCollapseExecute);
    // Editing the tree, the detail page, export and the companion windows come with their own modules.
    on(ActionGenPass, &TFormQuillet3::ActionGenPassExecute);
    on(ActionOpenSubWindow, &TFormQuillet3::ActionOpenSubWindowExecute);
}

void TFormQuillet3::createMenus()
{
    PopupMenuTree = new QMenu(this);
    PopupMenuTree->setObjectName(QStringLiteral("PopupMenuTree"));
    // Each menu entry is an action of its own that forwards to the real one, so it can carry
    // another caption; ActionOpenSubWindow, for one, has none. Icon, text and tool tip are copied
    // once, so later changes to them do not reach the menu.
    const auto item = [](QMenu *menu, const char *name, QAction *action, const QString &caption = {}) {
        QAction *entry = menu->addAction(action->icon(), caption.isEmpty() ? action->text() : caption);
        entry->setObjectName(QString::fromLatin1(name));
        entry->setToolTip(action->toolTip());
        QObject::connect(entry, &QAction::triggered, action, &QAction::trigger);
        // Only the enabled state follows the action. The entry is the receiver, so the connection
        // ends when the entry is deleted.
        QObject::connect(action, &QAction::changed, entry, [entry, action] { entry->setEnabled(action->isEnabled()); });
        return entry;
    };
    item(PopupMenuTree, "PopUpAddEntryNode", ActionAddEntryNode);
    item(PopupMenuTree, "PopUpAddGroupNode", ActionAddGroupNode);
    item(PopupMenuTree, "PopUpAddSubGroupNode", ActionAddSubGroupNode);
    PopupMenuTree->addSeparator();
    item(PopupMenuTree, "MenuEditNodeName", ActionEditNodeName, QStringLiteral("ﾉｰﾄﾞ名称変更"));
    item(PopupMenuTree, "N14", ActionDeleteNode);
    PopupMenuTree->addSeparator();
    item(PopupMenuTree, "N3", ActionExpand);
    item(PopupMenuTree, "N4", ActionCollapse);

    PopupMenuWindow = new QMenu(this);
    PopupMenuWindow->setObjectName(QStringLiteral("PopupMenuWindow"));
    item(PopupMenuWindow, "PopupMenuClose", ActionHideWithLock);
    PopupMenuWindow->addSeparator();
    item(PopupMenuWindow, "mnuOpenSubWindow", ActionOpenSubWindow, QStringLiteral("別ｳｨﾝﾄﾞｳで開く"));
    item(PopupMenuWindow, "ActionSyncData1", ActionSyncData, QStringLiteral("ﾃﾞｰﾀの同期"));
    PopupMenuWindow->addSeparator();
    item(PopupMenuWindow, "PopupMenuAllign", ActionAllign);
    item(PopupMenuWindow, "PopupMenuCancelUpdate", ActionCancelUpdate);
    item(PopupMenuWindow, "PopupMenuCheckpoint", ActionCheckpoint);
    item(PopupMenuWindow, "PopupMenuSaveToFile", ActionSaveToFile);
    item(PopupMenuWindow, "N1", ActionSetupOptions);
    PopupMenuWindow->addSeparator();
    item(PopupMenuWindow, "PopupMenuAbout", ActionAbout);
    PopupMenuWindow->addSeparator();
    item(PopupMenuWindow, "PopupOpenSubWindow", ActionShowRefMan);

    PopupMenuAltWin = new QMenu(this);
    PopupMenuAltWin->setObjectName(QStringLiteral("PopupMenuAltWin"));
    item(PopupMenuAltWin, "mnuAltWin", ActionOpenSubWindow, QStringLiteral("別ｳｨﾝﾄﾞｳで開く"));
    PopupMenuAltWin->addSeparator();
    PopupMenuAltWin->addAction(QStringLiteral("記述情報を開く"))->setObjectName(QStringLiteral("mnuAltWinDescription"));
    PopupMenuAltWin->addAction(QStringLiteral("リスト項目を開く"))->setObjectName(QStringLiteral("mnuAltWinListItems"));
    // The list also holds the separator and mnuAltWin, which already forwards to its action; the
    // name test keeps them from getting a second handler. The entry itself is passed on, so one
    // method can tell the two apart.
    for (QAction *a : PopupMenuAltWin->actions()) {
        const QString name = a->objectName();
        if (name == QLatin1String("mnuAltWinDescription") || name == QLatin1String("mnuAltWinListItems"))
            connect(a, &QAction::triggered, this, guarded([this, a] { mnuAltWinClick(a); }));
    }
}

void TFormQuillet3::createLayout()
{
    // The window is one column without gaps: top bar, tree, detail page, status bar. Only the tree
    // stretches.
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top bar.
    PanelDetailNavi = new QWidget(central);
    PanelDetailNavi->setObjectName(QStringLiteral("PanelDetailNavi"));
    PanelDetailNavi->setFixedHeight(kTopBarHeight);
    // With this policy a right click arrives as a signal whose position is local to the bar, hence
    // the mapping to screen coordinates before the menu opens.
    PanelDetailNavi->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PanelDetailNavi, &QWidget::customContextMenuRequested, this,
            guarded([this](const QPoint &at) { PopupMenuWindow->popup(PanelDetailNavi->mapToGlobal(at)); }));
    auto *bar = new QHBoxLayout(PanelDetailNavi);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    // Creates a button without placing it, so the caller decides the order in the bar. A default
    // action supplies icon, tool tip and checked state; with a null action the caller must set up
    // the look and the click itself.
    const auto button = [this](const char *name, QAction *action) {
        auto *b = new QToolButton(PanelDetailNavi);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setFixedSize(kButtonWidth, kTopBarHeight);
        b->setIconSize(QSize(14, 14));
        if (action)
            b->setDefaultAction(action);
        return b;
    };
    btnHide = button("btnHide", ActionHide);
    btnHide->setToolTip(QStringLiteral("閉じる"));
    bar->addWidget(btnHide);
    DBNavigator1 = new TDBNavigator(PanelDetailNavi);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    bar->addWidget(DBNavigator1);
    // The stretch pushes the buttons added after it to the right edge. The six buttons take 6 * 26
    // = 156 pixels, which leaves 144 of the minimum width of 300 for the navigator and the gap.
    bar->addStretch(1);
    BtnOpenSubWindo = button("BtnOpenSubWindo", ActionOpenSubWindow);
    BtnEditNodeName = button("BtnEditNodeName", ActionEditNodeName);
    BtnAutoExpand = button("BtnAutoExpand", ActionAutoExpand);
    BtnStayOnTop = button("BtnStayOnTop", ActionStayOnTop);
    BtnWindowMenu = button("BtnWindowMenu", nullptr);
    BtnWindowMenu->setToolTip(QStringLiteral("ﾒﾆｭｰ"));
    BtnWindowMenu->setArrowType(Qt::DownArrow);
    // This button has no action behind it, so its click is connected directly.
    connect(BtnWindowMenu, &QToolButton::clicked, this, guarded(this, &TFormQuillet3::BtnWindowMenuClick));
    for (QToolButton *b : { BtnOpenSubWindo, BtnEditNodeName, BtnAutoExpand, BtnStayOnTop, BtnWindowMenu })
        bar->addWidget(b);
    column->addWidget(PanelDetailNavi);

    // The tree.
    TreeView1 = new EntryTreeWidget(central);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setIndentation(19);
    TreeView1->setUniformRowHeights(true);
    TreeView1->setMouseTracking(true); // hot tracking
    // The tree menu opens on the right button's release (TreeView1MouseUp), not as a context menu.
    TreeView1->setContextMenuPolicy(Qt::PreventContextMenu);
    // The signal also carries the previous item, which is not needed here. The current one can be
    // null, when no node is current.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
            guarded([this](QTreeWidgetItem *current) { TreeView1Change(current); }));
    // The stretch of 1 gives the tree whatever the fixed parts leave. At a height of 500 that is
    // 500 - 18 - 17 = 465 pixels, or 296 while the detail page with its 169 is shown.
    column->addWidget(TreeView1, 1);
    new EmptyViewHint(TreeView1,
        QStringLiteral("ｸﾞﾙｰﾌﾟがありません。\n右ｸﾘｯｸして「ﾄｯﾌﾟｸﾞﾙｰﾌﾟ追加」を選んでください。"));

    // The detail page.
    PanelBaseInfo = new QWidget(central);
    PanelBaseInfo->setObjectName(QStringLiteral("PanelBaseInfo"));
    PanelBaseInfo->setFixedHeight(kBaseInfoHeight);
    auto *baseLayout = new QVBoxLayout(PanelBaseInfo);
    baseLayout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(PanelBaseInfo);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabPosition(QTabWidget::South);
    // The pages are made without a parent; addTab below hands them to the tab widget, which owns
    // them from then on.
    tsBaseInfo = new QWidget;
    tsBaseInfo->setObjectName(QStringLiteral("tsBaseInfo"));
    tsDescription = new QWidget;
    tsDescription->setObjectName(QStringLiteral("tsDescription"));
    tsListItems = new QWidget;
    tsListItems->setObjectName(QStringLiteral("tsListItems"));
    auto *dockLayout = new QVBoxLayout(tsListItems);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    PanelDockSite = new QWidget(tsListItems);
    PanelDockSite->setObjectName(QStringLiteral("PanelDockSite"));
    dockLayout->addWidget(PanelDockSite);
    // The order of these three calls fixes the page numbers 0, 1 and 2. ShowDefaultPage applies a
    // stored number to them, so another order would open the wrong page for existing data.
    PageControl1->addTab(tsBaseInfo, QStringLiteral("基本情報"));
    PageControl1->addTab(tsDescription, QStringLiteral("記述情報"));
    PageControl1->addTab(tsListItems, QStringLiteral("リスト項目"));
    PageControl1->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PageControl1->tabBar(), &QWidget::customContextMenuRequested, this,
            guarded([this](const QPoint &at) { PopupMenuAltWin->popup(PageControl1->tabBar()->mapToGlobal(at)); }));
    baseLayout->addWidget(PageControl1);
    PanelBaseInfo->setVisible(false); // shown while an entry is selected
    column->addWidget(PanelBaseInfo);

    // The status bar: three panels, written only through ShowStatusMsg.
    StatusBar1 = new QWidget(central);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(kStatusBarHeight);
    StatusBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StatusBar1, &QWidget::customContextMenuRequested, this,
            guarded([this](const QPoint &at) { PopupMenuWindow->popup(StatusBar1->mapToGlobal(at)); }));
    auto *panels = new QHBoxLayout(StatusBar1);
    panels->setContentsMargins(0, 0, 0, 0);
    panels->setSpacing(2);
    // Minimum widths of the panels. The first two are also fixed at theirs, while the third takes
    // the rest: at a window width of 300, 300 - 32 - 42 and two gaps of 2 leave 222.
    const int widths[3] = { 32, 42, 50 };
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(StatusBar1);
        label->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(widths[i]);
        if (i < 2) {
            label->setFixedWidth(widths[i]);
            label->setAlignment(Qt::AlignCenter);
        } else {
            // A long message is cut at the window's edge instead of widening the narrow window;
            // its tool tip shows it whole.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        panels->addWidget(label, i == 2 ? 1 : 0);
        StatusBar1Panels[static_cast<size_t>(i)] = label;
    }
    column->addWidget(StatusBar1);

    // The main window takes ownership of the central widget and, through it, of everything laid
    // out above.
    setCentralWidget(central);
}

// ---------------------------------------------------------------- start-up

namespace {

// Under a window manager a window's frame is known only once the window is on the screen (the
// manager announces it in _NET_FRAME_EXTENTS): the home position taken at the start measured the
// window without it, so the frame's lower part, status bar and all, would start below the work
// area. Once the frame is there the window takes the home position again, as "右下へ移動" does.
// Without a window manager no frame comes, the first placing was right, and this gives up.
class HomeOnceFramed : public QObject
{
public:
    // The form is the parent as well as the watched window, so m_form stays valid as long as this
    // object lives.
    explicit HomeOnceFramed(TFormQuillet3 *form)
        : QObject(form)
        , m_form(form)
    {
        form->installEventFilter(this);
        // Polling covers a frame that is announced without a Move event reaching the window.
        m_poll.setInterval(50);
        connect(&m_poll, &QTimer::timeout, this, &HomeOnceFramed::check);
    }

protected:
    // The clock starts at the first Show, not at construction, as a window may stay hidden long
    // after start-up. A Show during polling does not restart it. Returning false lets the window
    // handle its events as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !m_poll.isActive()) {
            m_shown.start();
            m_poll.start();
        } else if (event->type() == QEvent::Move && m_shown.isValid()) {
            // A Move often comes with the new frame, so the check need not wait for the next poll.
            // Moves before the first Show are ignored because the clock is not valid yet.
            check();
        }
        return false;
    }

private:
    void check()
    {
        // deleteLater leaves the object alive until control returns to the event loop; the flag
        // keeps the work from being done twice in that time.
        if (m_done)
            return;
        // The native window, and with it the frame margins, may not exist yet; that counts as not
        // framed.
        const QWindow *window = m_form->windowHandle();
        const bool framed = window && !window->frameMargins().isNull();
        // Without a frame it keeps waiting until the time is up, then falls through to the
        // clean-up without moving the window.
        if (!framed && !m_shown.hasExpired(kGiveUpMs))
            return;
        m_done = true;
        m_poll.stop();
        // Polling and filter must end before the trigger below, which moves the window and would
        // otherwise bring its Move event back here.
        m_form->removeEventFilter(this);
        if (framed)
            m_form->ActionAllign->trigger();
        // Not a plain delete: this runs inside the object's own timer signal or event filter.
        deleteLater();
    }

    // With a poll every 50 ms this allows about 60 tries after the window is first shown.
    static constexpr int kGiveUpMs = 3000;
    TFormQuillet3 *m_form;
    QTimer m_poll;
    QElapsedTimer m_shown;
    bool m_done = false;
};

} // namespace

// Triggers at least once, even when the state already matches, so that the handler runs and
// applies the setting. An unchecked action wanted checked takes one trigger; a checked one wanted
// checked takes two, off and on again. The action must be checkable and enabled, or its state
// could never reach a differing wanted value.
void TFormQuillet3::SetActionChecked(QAction *action, bool wanted)
{
    do {
        action->trigger();
    } while (action->isChecked() != wanted);
}

// The order matters: defaults first, then the settings file over them, then the actions that apply
// the result, and the data last.
void TFormQuillet3::InitializeForm()
{
    setWindowTitle(QCoreApplication::applicationName());
    PageControl1->setCurrentIndex(0);
    // The data file and the settings file are both placed in this folder, so it is set before
    // their paths are built.
    pAppPath = AppPath();
    pDatPath = pAppPath;
    // The destructor takes an empty name to mean that this point was never reached, and then
    // removes no spare files.
    pDatFile = QStringLiteral("Quillet3.cds");
    // Only the width changes; the height the constructor gave is kept.
    resize(kMinimumSize.width(), height());
    // These values hold when there is no settings file, so a new setting needs its default here,
    // before readSettings.
    pAutoExpand = true;
    pCopyMode = false;
    pHomePosition = true;
    pShowDefaultPage = true;
    pStartAsIcon = false;
    pTreePanelColor = clWindow;
    pURLOpenMode = true;
    pCopyAction = 1;
    ResetStatusTable();
    pSavFTPPrm = true;
    pFTPPrmValidated = false;
    pFTPDirValidated = false;
    pIniFileName = pAppPath + QStringLiteral("Quillet3") + QStringLiteral(".usi");
    TFormGenPass::SetOwner(this, pIniFileName); // the generator keeps its rules there
    if (QFileInfo::exists(pIniFileName))
        readSettings();
    UpdateURLButtonHint();
    SetActionChecked(ActionAutoExpand, pAutoExpand);
    // The action was created checked while the default mode is off: with pCopyMode false, one
    // trigger unchecks it.
    SetActionChecked(ActionCopyMode, pCopyMode);
    if (pHomePosition) {
        // Placed at once for platforms where the frame size is already known or no frame comes;
        // the object below repeats it when the frame arrives later.
        ActionAllign->trigger();
        new HomeOnceFramed(this);
    }
    // Must follow readSettings, as it paints the tree with pTreePanelColor.
    ActionSetBgColor->trigger();
    try {
        // A QuilletError is shown and start-up goes on, so the window still opens when the data
        // cannot be loaded. Other exceptions pass on to the caller.
        InitializeData();
    } catch (const QuilletError &e) {
        MessageDlgOnForm(this, e.message(), mtError, poScreenCenter);
    }
    // Applies to the whole application, not only to this window's tree.
    QApplication::setStartDragDistance(5);
}

// ---------------------------------------------------------------- status bar and pages

void TFormQuillet3::ShowStatusMsg(const QString &_msg, int _pan)
{
    // Panels are numbered 0 to 2; a message for another number is dropped.
    if (_pan < 0 || _pan >= 3)
        return;
    QLabel *panel = StatusBar1Panels[static_cast<size_t>(_pan)];
    panel->setText(_msg);
    // Only the last panel can cut its text, so only it needs the full message as a tool tip.
    if (_pan == 2)
        panel->setToolTip(_msg);
}

QString TFormQuillet3::StatusPanelText(int _pan) const
{
    // An unknown panel number gives an empty string, matching ShowStatusMsg, which ignores it.
    return _pan >= 0 && _pan < 3 ? StatusBar1Panels[static_cast<size_t>(_pan)]->text() : QString();
}

int TFormQuillet3::ActivePageIndex() const
{
    return PageControl1->currentIndex();
}

void TFormQuillet3::ShowDefaultPage()
{
    // The store asks the window it is hosted by, which is this one.
    if (!pShowDefaultPage)
        return;
    const int page = m_store->ClientDataSet1DefaultPage->AsInteger();
    // The stored number may not fit the tabs. With three pages 0 to 2 are accepted, and with
    // anything else the current page stays.
    if (page >= 0 && page < PageControl1->count())
        PageControl1->setCurrentIndex(page);
}

// ---------------------------------------------------------------- window actions

void TFormQuillet3::ActionHideExecute()
{
    // When another window of the program is active it is closed first, so it does not stay behind
    // on the screen. The result of close() is not looked at: this window goes away even if the
    // other refuses.
    QWidget *active = QApplication::activeWindow();
    if (active && active != this && active->isWindow()) {
        active->close();
        if (isVisible())
            setFocus();
    }
    // ActionShowExecute undoes either form, the minimised window and the hidden one.
    if (rHideMinimizes)
        showMinimized();
    else
        hide();
}

void TFormQuillet3::ActionHideWithLockExecute()
{
    // The signal goes out before the window is hidden, so directly connected slots have finished
    // by then. Hiding goes through ActionHide to get the same handling as the plain close.
    emit lockRequested();
    ActionHide->trigger();
}

void TFormQuillet3::ActionShowExecute()
{
    // show() alone would leave a minimised window minimised.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TFormQuillet3::ActionAllignExecute()
{
    // The home position is on the primary screen, even when the window currently lies on another.
    QScreen *screen = QApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect outer = frameGeometry();
    // Outer sizes: the frame's bottom-right corner meets the work area's.
    const QPoint frameOffset = pos() - outer.topLeft();
    // QRect::right() is left + width - 1, hence the + 1. For a work area of 1920 by 1040 at the
    // origin and an outer size of 308 by 538, the corner goes to x = 1919 + 1 - 308 = 1612 and y =
    // 1039 + 1 - 538 = 502, plus the frame offset.
    move(area.right() + 1 - outer.width() + frameOffset.x(), area.bottom() + 1 - outer.height() + frameOffset.y());
}

void TFormQuillet3::applyStayOnTop(bool on)
{
    // Changing a window flag hides the window, so its visibility is noted first and restored
    // after. A hidden window stays hidden.
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (wasVisible)
        show();
}

void TFormQuillet3::ActionStayOnTopExecute()
{
    applyStayOnTop(ActionStayOnTop->isChecked());
}

void TFormQuillet3::ActionAutoExpandExecute()
{
    // The delay concerns closed nodes under a drag: 0 opens them at once, and a negative value
    // turns the opening off.
    TreeView1->setAutoExpandDelay(ActionAutoExpand->isChecked() ? 0 : -1);
}

void TFormQuillet3::ActionCopyModeExecute()
{
    // Copy mode is read where the description is shown; the toggle is the whole action here.
}

void TFormQuillet3::ActionSetBgColorExecute()
{
    // Works on a copy of the tree's palette, so only the background changes and the other colours
    // are kept.
    QPalette palette = TreeView1->palette();
    palette.setColor(QPalette::Base, ColorValueToQColor(pTreePanelColor));
    TreeView1->setPalette(palette);
    TreeView1->viewport()->update(); // at once, not row by row as the pointer passes
}

void TFormQuillet3::ActionShowRefManExecute()
{
    const QString manual = pAppPath + QStringLiteral("Quillet説明書.pdf");
    const int result = ShellExecute(this, manual, QString());
    // Follows the Windows convention for ShellExecute, where results up to 32 are errors.
    if (result > 32)
        return;
    MessageBeep();
    // A missing file or folder gets its own message; every other failure is reported as a missing
    // viewer.
    ShowWarningMsg(result == SE_ERR_FNF || result == SE_ERR_PNF
            ? QStringLiteral("説明書「%1」が見つかりません。").arg(QDir::toNativeSeparators(manual))
            : QStringLiteral("説明書「%1」を開けるプログラムがありません。PDF を表示するプログラムを入れてください。")
                  .arg(QDir::toNativeSeparators(manual)));
}

void TFormQuillet3::ActionSyncDataExecute()
{
    TFormDataSync::Execute(this); // the result means nothing here
}

void TFormQuillet3::closeEvent(QCloseEvent *event)
{
    // The close box only hides the window; the program ends from the tray.
    event->ignore();
    // Through the action, so the close box also closes another active window first and respects
    // rHideMinimizes.
    ActionHide->trigger();
}
