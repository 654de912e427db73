#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolButton;
class TDBGrid;
class TDBMemo;
class TDBNavigator;
class TDBText;
class TDataModuleQuillet3;
class TField;

// What the list-items window works with besides its dock site: the record store, and the parts
// of the window it docks into.
struct ListItemsDock
{
    TDataModuleQuillet3 *store = nullptr;
    // The owner's navigator over the list tab: its "+" puts the new item's name in edit too.
    TDBNavigator *navigator = nullptr;
    // The owner's detail page and its list tab: the window docks whenever the tab shows, and
    // follows the dock site's size while the tab is the current one.
    QTabWidget *pageControl = nullptr;
    QWidget *listTab = nullptr;
};

// The check-list of the selected entry. One window for the run, owned by the main window, in one
// of two places: docked into the main window's list tab (the grid only), or floating as a window
// of its own with a menu bar and a detail panel. It docks back whenever it is closed or, while
// floating, another window of the program becomes active.
class TFormListItems : public QWidget
{
    Q_OBJECT

public:
    // Creates the single window with _Owner's place and size and docks it into _DockSite.
    static void Startup(QWidget *_Owner, QWidget *_DockSite, const ListItemsDock &_Dock);
    static TFormListItems *Instance();
    // The owner is being destroyed: its controls are no longer watched or reached.
    void OwnerClosing();

    void ProcessDock();
    void ProcessFloat();
    void AdjustDock();

    bool Docked() const;
    QRect ScrView() const { return rScrView; }
    // The grid's top inside this window: below the menu bar while it shows.
    int GridTopInForm() const;
    // Where the status picker is anchored for the current item, in screen pixels.
    QPoint StatusAnchor() const;

    // --- controls
    QWidget *PanelMenu = nullptr;
    QToolButton *btnClose = nullptr;
    QToolButton *btnHome = nullptr;
    TDBNavigator *DBNavigator1 = nullptr;
    TDBGrid *DBGridListItems = nullptr;
    QSplitter *SplitterArea = nullptr; // holds the grid and the detail panel
    QWidget *Splitter1 = nullptr; // the bar between them
    QWidget *PanelDetail = nullptr;
    QLabel *Label1 = nullptr;
    TDBText *DBText1 = nullptr;
    TDBMemo *DBMemo1 = nullptr;
    QMenu *PopupMenu1 = nullptr;

    QAction *ActionDock = nullptr;
    QAction *ActionSetColorTag = nullptr;
    QAction *ActionHomePos = nullptr;
    QAction *ActionFloat = nullptr;

    // --- handlers
    void ActionDockExecute();
    void ActionFloatExecute();
    void ActionHomePosExecute();
    void ActionSetColorTagExecute();
    void FormShow();
    void AdjustColumns();
    void PanelDetailResize();
    void DBGridListItemsColEnter();
    void DBGridListItemsCellClick(int column);
    // True when the key was a reordering key and is consumed.
    bool DBGridListItemsKeyDown(int key, Qt::KeyboardModifiers shift);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TFormListItems(QWidget *owner, QWidget *dockSite, const ListItemsDock &dock);
    void createActions();
    void createLayout();
    void drawColumnCell(QPainter *painter, const class QStyleOptionViewItem &option, const class QModelIndex &index,
        TField *field) const;
    bool isOwnWindow(const QWidget *window) const;
    void editNewItemName();
    bool gridMouseEvent(class QMouseEvent *event);
    void startDrag();
    void dropAt(const QPoint &viewportPos);
    void endDrag();

    TDataModuleQuillet3 *m_store;
    QPointer<QWidget> rOwner;
    QPointer<QWidget> rDockSite;
    QPointer<QTabWidget> rPageControl;
    QPointer<QWidget> rListTab;
    QRect rScrView;
    bool rBusyReturn = false;
    int rDragSeq = 0;
    bool rDragArmed = false; // Ctrl and the left button held: a drag starts past the threshold
    bool rDragging = false;
    QPoint rDragStart;

};
