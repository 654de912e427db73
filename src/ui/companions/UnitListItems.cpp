// The list-items window: creation, layout, and its two places (docked and floating).
// The grid's drawing, clicks and reordering are in UnitListItemsGrid.cpp.

#include "UnitListItems.h"

#include "FormPlacement.h"
#include "GuardedConnect.h"
#include "ProgramContext.h"
#include "QuilletApplication.h"
#include "TDBGrid.h"
#include "TDBMemo.h"
#include "TDBNavigator.h"
#include "TDBText.h"
#include "UnitDataModuleQuillet3.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds one widget tree and moves it between two parents instead of keeping two windows. Startup
// creates the form at the owner's rectangle and docks it at once; from then on each change of
// place goes through ActionDock or ActionFloat, whose wrapper catches exceptions. rScrView carries
// the floating rectangle across a docked spell, and Docked() decides which panels show. Control
// also arrives through eventFilter, which watches the owner's list tab and dock site, the detail
// panel and the grid, and passes mouse and key events on to the reordering handlers.
const int kMenuHeight = 22;
const int kDetailHeight = 205;
const int kMinPaneHeight = 17;
const int kItemNameColumn = 2;

// CustomizeWindowHint drops the default decorations, so the window gets a title, a system menu and
// a close button but no minimize or maximize button. Floating again passes the same flags, because
// setParent replaces them.
constexpr Qt::WindowFlags kFloatingFlags
    = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

QWidget *spacer(QWidget *parent, int width, bool lowered)
{
    auto *frame = new QFrame(parent);
    // 22 - 4 = 18 pixels: the bar's height less its top and bottom margins of 2.
    frame->setFixedSize(width, kMenuHeight - 4);
    if (lowered)
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return frame;
}

} // namespace

// Does nothing on a second call or without an owner. The new form is registered with
// ProgramContext, where Instance() finds it.
void TFormListItems::Startup(QWidget *_Owner, QWidget *_DockSite, const ListItemsDock &_Dock)
{
    if (Instance() || !_Owner)
        return;
    auto *form = new TFormListItems(_Owner, _DockSite, _Dock);
    ProgramContext::current().setSingle(form);
    // While this is set AdjustColumns returns at once, so placing the form leaves the column
    // widths alone. It must be cleared before docking, which gives the form its first real width.
    form->rBusyReturn = true;
    form->rScrView = GetFormRect(_Owner);
    form->setMinimumSize(_Owner->minimumSize());
    form->setGeometry(form->rScrView); // never shown here: the rectangle is what docking remembers
    form->rBusyReturn = false;
    form->ProcessDock();
}

TFormListItems *TFormListItems::Instance()
{
    return ProgramContext::current().single<TFormListItems>();
}

// Clearing rOwner by hand matters: a QPointer empties itself only late in the owner's destruction,
// and until then eventFilter would still act on the tab and the dock site.
void TFormListItems::OwnerClosing()
{
    if (rOwner && rListTab)
        rListTab->removeEventFilter(this);
    if (rDockSite)
        rDockSite->removeEventFilter(this);
    rOwner = nullptr;
}

TFormListItems::TFormListItems(QWidget *owner, QWidget *dockSite, const ListItemsDock &dock)
    : QWidget(owner, kFloatingFlags)
    , m_store(dock.store)
    , rOwner(owner)
    , rDockSite(dockSite)
    , rPageControl(dock.pageControl)
    , rListTab(dock.listTab)
{
    setObjectName(QStringLiteral("FormListItems"));
    setWindowTitle(QStringLiteral("ﾘｽﾄ項目"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // The order is fixed: the layout's buttons and menu entries take the actions created here, and
    // eventFilter dereferences the grid, so the event filters on the owner's widgets are installed
    // only after both calls.
    createActions();
    createLayout();
    // The main window's list tab docks the window whenever it shows, and its dock site keeps the
    // docked window filling it.
    if (rListTab)
        rListTab->installEventFilter(this);
    if (rDockSite)
        rDockSite->installEventFilter(this);
    // "+" in either navigator (this window's, or the main window's over the list tab) leaves the
    // focus where it was, often in the tree, whose type-ahead would take the new item's name and
    // move to another entry. The user types the new item's name next: it goes into its cell.
    for (TDBNavigator *navigator : {DBNavigator1, dock.navigator}) {
        // The owner's navigator is optional; a null one is skipped.
        if (navigator)
            connect(navigator, &TDBNavigator::Click, this, guarded([this](TNavigateBtn which) {
                if (which == nbInsert && DBGridListItems->DataSource() == m_store->DataSource2)
                    editNewItemName();
            }));
    }
}

void TFormListItems::editNewItemName()
{
    const TClientDataSet *items = m_store->ClientDataSet2;
    // The click alone does not prove that a row was added, so the dataset must really be
    // inserting. A hidden grid is left alone, as it could not take the focus.
    if (items->State() != TDataSetState::dsInsert || !DBGridListItems->isVisible())
        return;
    // The column is selected first because DBGridListItemsColEnter decides from the selected field
    // whether the grid may edit.
    DBGridListItems->SetSelectedIndex(2);
    DBGridListItemsColEnter(); // the name column edits
    DBGridListItems->setFocus(Qt::OtherFocusReason);
}

void TFormListItems::createActions()
{
    // Creates one action, stores it in the given member and routes its trigger to the handler. An
    // empty hint falls back to the caption. rOwner must already be set, since the icon is taken
    // from the owner's images.
    const auto make = [this](QAction *&target, const char *name, const QString &caption, const QString &hint, int image,
                          void (TFormListItems::*handler)()) {
        target = new QAction(caption, this);
        target->setObjectName(QString::fromLatin1(name));
        target->setToolTip(hint.isEmpty() ? caption : hint);
        target->setProperty("imageIndex", image);
        target->setIcon(OwnerImage(rOwner, image));
        connect(target, &QAction::triggered, this, guarded([this, handler] {
            // Handler errors are reported here, so callers that trigger an action, such as
            // ProcessDock, need no try block of their own.
            try {
                (this->*handler)();
            } catch (...) {
                QuilletApplication::HandleException();
            }
        }));
    };
    make(ActionDock, "ActionDock", QString(), QStringLiteral("閉じる"), 0, &TFormListItems::ActionDockExecute);
    make(ActionSetColorTag, "ActionSetColorTag", QStringLiteral("色タグ選択"), QString(), 15,
        &TFormListItems::ActionSetColorTagExecute);
    make(ActionHomePos, "ActionHomePos", QString(), QStringLiteral("ﾎｰﾑﾎﾟｼﾞｼｮﾝ"), 3,
        &TFormListItems::ActionHomePosExecute);
    make(ActionFloat, "ActionFloat", QStringLiteral("別ｳｨﾝﾄﾞｳで開く"), QStringLiteral("別ｳｨﾝﾄﾞｳで開く"), 17,
        &TFormListItems::ActionFloatExecute);
    // Stands in when the owner's images yield no icon. It has to happen before createLayout, where
    // the popup entry copies the icon.
    if (ActionSetColorTag->icon().isNull())
        ActionSetColorTag->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
}

void TFormListItems::createLayout()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    PanelMenu = new QWidget(this);
    PanelMenu->setObjectName(QStringLiteral("PanelMenu"));
    PanelMenu->setFixedHeight(kMenuHeight);
    auto *bar = new QHBoxLayout(PanelMenu);
    bar->setContentsMargins(0, 2, 0, 2);
    bar->setSpacing(0);
    const auto flatButton = [this](const char *name, QAction *action) {
        auto *b = new QToolButton(PanelMenu);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setDefaultAction(action);
        b->setFixedSize(22, kMenuHeight - 4);
        return b;
    };
    btnClose = flatButton("btnClose", ActionDock);
    btnHome = flatButton("btnHome", ActionHomePos);
    DBNavigator1 = new TDBNavigator(PanelMenu);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->SetDataSource(m_store->DataSource2);
    DBNavigator1->SetVisibleButtons(nbInsert | nbDelete | nbPost | nbCancel);
    // 88 is four times the 22-pixel width of the flat buttons, for the four navigator buttons made
    // visible above.
    DBNavigator1->setFixedSize(88, kMenuHeight - 4);
    bar->addWidget(spacer(PanelMenu, 6, true));
    bar->addWidget(btnClose);
    bar->addWidget(spacer(PanelMenu, 4, false));
    bar->addWidget(btnHome);
    bar->addWidget(spacer(PanelMenu, 4, false));
    bar->addWidget(DBNavigator1);
    bar->addWidget(spacer(PanelMenu, 4, false));
    bar->addStretch(1);
    column->addWidget(PanelMenu);

    SplitterArea = new QSplitter(Qt::Vertical, this);
    SplitterArea->setObjectName(QStringLiteral("SplitterArea"));
    SplitterArea->setHandleWidth(3);
    SplitterArea->setChildrenCollapsible(false);

    DBGridListItems = new TDBGrid(SplitterArea);
    DBGridListItems->setObjectName(QStringLiteral("DBGridListItems"));
    DBGridListItems->setMinimumHeight(kMinPaneHeight);
    DBGridListItems->SetDataSource(m_store->DataSource2);
    DBGridListItems->SetColumns({QStringLiteral("CHECK"), QStringLiteral("STAT"), QStringLiteral("ITEMNAME")});
    DBGridListItems->SetColumnTitle(0, QStringLiteral("レ"));
    DBGridListItems->SetColumnTitle(1, QStringLiteral(" ※"));
    DBGridListItems->SetColumnTitle(2, QStringLiteral("項目"));
    // The check mark and the status change by clicks only.
    DBGridListItems->SetColumnReadOnly(0, true);
    DBGridListItems->SetColumnReadOnly(1, true);
    DBGridListItems->SetTitlesVisible(false);
    DBGridListItems->SetConfirmDelete(true);
    DBGridListItems->SetCancelOnExit(true);
    DBGridListItems->horizontalHeader()->setMinimumSectionSize(4); // the narrow check and status columns
    DBGridListItems->setColumnWidth(0, 18);
    DBGridListItems->setColumnWidth(1, 18);
    DBGridListItems->setColumnWidth(2, 200);
    // Every cell is painted through drawColumnCell, which draws the check and status cells itself
    // and hands the others back to the grid's default drawing.
    DBGridListItems->OnDrawColumnCell
        = [this](QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index, TField *field) {
              drawColumnCell(painter, option, index, field);
          };
    connect(DBGridListItems, &TDBGrid::ColEnter, this, guarded(this, &TFormListItems::DBGridListItemsColEnter));
    connect(DBGridListItems, &TDBGrid::CellClick, this, guarded(this, &TFormListItems::DBGridListItemsCellClick));
    // Both filters are needed: key presses reach the grid itself, while mouse events and newly
    // added cell editors are seen on its viewport.
    DBGridListItems->installEventFilter(this);
    DBGridListItems->viewport()->installEventFilter(this);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Each menu entry is a separate action that copies the icon and text once and forwards its
    // trigger. A later change to the original action's text or icon would not show in the menu.
    const auto entry = [this](const char *name, QAction *action) {
        QAction *item = PopupMenu1->addAction(action->icon(), action->text());
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, action, &QAction::trigger);
    };
    entry("N1", ActionSetColorTag);
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N2"));
    entry("N3", ActionFloat);
    DBGridListItems->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates, so the viewport does the
    // mapping to the screen.
    connect(DBGridListItems, &QWidget::customContextMenuRequested, this,
        guarded([this](const QPoint &at) { PopupMenu1->popup(DBGridListItems->viewport()->mapToGlobal(at)); }));

    // This panel has no layout; PanelDetailResize places the text and the memo, called from
    // eventFilter when the panel is resized or shown.
    PanelDetail = new QWidget(SplitterArea);
    PanelDetail->setObjectName(QStringLiteral("PanelDetail"));
    PanelDetail->setMinimumHeight(kMinPaneHeight);
    Label1 = new QLabel(QStringLiteral("明細情報"), PanelDetail);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(3, 3);
    Label1->adjustSize();
    DBText1 = new TDBText(PanelDetail);
    DBText1->setObjectName(QStringLiteral("DBText1"));
    DBText1->SetDataSource(m_store->DataSource2);
    DBText1->SetDataField(QStringLiteral("ITEMNAME"));
    DBText1->move(57, 3);
    DBMemo1 = new TDBMemo(PanelDetail);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->SetDataSource(m_store->DataSource2);
    DBMemo1->SetDataField(QStringLiteral("ITEMDESC"));
    DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PanelDetail->installEventFilter(this);

    SplitterArea->addWidget(DBGridListItems);
    SplitterArea->addWidget(PanelDetail);
    // Extra height goes to the grid, while the detail panel keeps its own.
    SplitterArea->setStretchFactor(0, 1);
    SplitterArea->setStretchFactor(1, 0);
    SplitterArea->setSizes({200, kDetailHeight});
    // Handle 1 is the bar before the second widget, so the grid and the panel must both have been
    // added by now.
    Splitter1 = SplitterArea->handle(1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setCursor(Qt::SplitVCursor);
    column->addWidget(SplitterArea, 1);

    // Sets the grid's editing state for the column it starts on, before any ColEnter signal
    // arrives.
    DBGridListItemsColEnter();
}

// ---------------------------------------------------------------- places

bool TFormListItems::Docked() const
{
    return !isWindow() && rDockSite && parentWidget() == rDockSite;
}

void TFormListItems::ProcessDock()
{
    ActionDock->trigger();
}

void TFormListItems::ProcessFloat()
{
    ActionFloat->trigger();
}

void TFormListItems::ActionDockExecute()
{
    if (Docked() || !rDockSite)
        return;
    // Read before setParent, while the geometry is still that of a floating window;
    // ActionFloatExecute restores it.
    rScrView = GetFormRect(this);
    setParent(rDockSite, Qt::Widget);
    // The main window's minimum is far larger than its tab: docked, the window takes the tab's size.
    setMinimumSize(0, 0);
    // FormShow asks Docked(), so it has to follow setParent. The show() after it is needed because
    // setParent hides the widget.
    FormShow();
    show();
    AdjustDock();
}

void TFormListItems::AdjustDock()
{
    if (!Docked())
        return;
    setGeometry(0, 0, rDockSite->width(), rDockSite->height());
}

void TFormListItems::ActionFloatExecute()
{
    // When the window already floats, reparenting is skipped and the rest just puts it back at
    // rScrView and brings it to the front.
    if (Docked()) {
        setParent(rOwner, kFloatingFlags);
        setWindowTitle(QStringLiteral("ﾘｽﾄ項目"));
    }
    if (rOwner)
        setMinimumSize(rOwner->minimumSize());
    FormShow();
    SetFormRect(this, rScrView, rOwner);
    show();
    raise();
    activateWindow();
}

void TFormListItems::ActionHomePosExecute()
{
    // Home is the owner's current rectangle. It overwrites the remembered place, and floating then
    // applies it whether the window was docked or not.
    rScrView = GetFormRect(rOwner);
    ProcessFloat();
}

void TFormListItems::FormShow()
{
    const bool floating = !Docked();
    PanelMenu->setVisible(floating);
    PanelDetail->setVisible(floating);
}

int TFormListItems::GridTopInForm() const
{
    // Measured rather than assumed, because StatusAnchor needs it in both places: 22 below the
    // menu bar when floating, 0 when docked.
    return DBGridListItems->mapTo(this, QPoint(0, 0)).y();
}

// ---------------------------------------------------------------- layout

void TFormListItems::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    AdjustColumns();
}

void TFormListItems::AdjustColumns()
{
    if (rBusyReturn)
        return;
    // The item name takes what the other columns, the grid lines and the scroll bar leave.
    int used = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, DBGridListItems);
    const int columns = DBGridListItems->model()->columnCount();
    for (int c = 0; c < columns; ++c) {
        if (c != kItemNameColumn)
            used += DBGridListItems->columnWidth(c);
        used += 1;
    }
    // Example: width 300 and a 16-pixel scroll bar give used = 16 + 19 + 19 + 1 = 55, so the name
    // column gets 300 - 55 - 3 = 242. In a very narrow window it stops at 0 instead of going
    // negative.
    DBGridListItems->setColumnWidth(kItemNameColumn, qMax(0, width() - used - 3));
}

void TFormListItems::PanelDetailResize()
{
    if (!PanelDetail->isVisible())
        return;
    DBText1->setGeometry(57, 3, qMax(0, PanelDetail->width() - 60), Label1->height());
    // The memo ends 1 pixel short of the right and bottom edges: in a 300 by 205 panel it is 266
    // wide and 182 high. A tiny panel gives 0, not a negative size.
    DBMemo1->setGeometry(33, 22, qMax(0, PanelDetail->width() - 34), qMax(0, PanelDetail->height() - 23));
}

// ---------------------------------------------------------------- closing and leaving

void TFormListItems::closeEvent(QCloseEvent *event)
{
    // Never closed, only docked; what was typed is posted first.
    event->ignore();
    try {
        m_store->FlashData(true);
    } catch (...) {
        QuilletApplication::HandleException();
        // If posting fails the window stays floating, with the typed text still in view.
        return;
    }
    ProcessDock();
}

bool TFormListItems::isOwnWindow(const QWidget *window) const
{
    // parentWidget() also crosses from a dialog to the window that owns it, so boxes opened over
    // this form count as its own.
    for (const QWidget *w = window; w; w = w->parentWidget()) {
        if (w == this)
            return true;
    }
    return false;
}

void TFormListItems::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isWindow() || isActiveWindow())
        return;
    // Another window of the program took over: dock back. The status picker and the boxes the
    // window opens itself, and a switch to another program, leave it floating.
    QTimer::singleShot(0, this, [this] {
        QWidget *now = QApplication::activeWindow();
        if (!isWindow() || isActiveWindow() || !now || isOwnWindow(now) || QApplication::activeModalWidget())
            return;
        ActionDock->trigger();
    });
}

bool TFormListItems::eventFilter(QObject *watched, QEvent *event)
{
    if (rOwner && watched == rListTab && event->type() == QEvent::Show) {
        ProcessDock();
    } else if (watched == rDockSite && event->type() == QEvent::Resize) {
        if (rOwner && rPageControl && rPageControl->currentWidget() == rListTab)
            AdjustDock();
    } else if (watched == PanelDetail && event->type() == QEvent::Resize) {
        PanelDetailResize();
    } else if (watched == PanelDetail && event->type() == QEvent::Show) {
        // PanelDetailResize skips a hidden panel, so the sizes missed meanwhile are caught up when
        // it shows.
        PanelDetailResize();
    } else if (watched == DBGridListItems->viewport()) {
        if (event->type() == QEvent::ChildAdded) {
            // Cell editors: the reordering keys work while a name is being typed too.
            if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
                child->installEventFilter(this);
        } else if (auto *mouse = dynamic_cast<QMouseEvent *>(event)) {
            // False lets the grid handle the mouse event normally; true keeps it for the drag.
            return gridMouseEvent(mouse);
        }
    } else if (event->type() == QEvent::KeyPress
        && (watched == DBGridListItems || (watched->parent() == DBGridListItems->viewport()))) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Escape cancels only a running drag, without moving the item. Otherwise it falls through
        // to DBGridListItemsKeyDown, which declines it, so a cell editor still receives it.
        if (rDragging && key->key() == Qt::Key_Escape) {
            endDrag();
            return true;
        }
        return DBGridListItemsKeyDown(key->key(), key->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}
