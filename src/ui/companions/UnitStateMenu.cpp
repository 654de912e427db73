#include "UnitStateMenu.h"

#include "ProgramContext.h"
#include "UnitQuillet3Status.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace {

const QString kDesignFont = QStringLiteral("ＭＳ Ｐ明朝");
const int kRows = StatusSlotCount;
const int kBorder = 2;

// Column 0 gets the status colour as a square over the grid's own drawing.
class StateListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.column() != 0 || index.row() < 0 || index.row() >= kRows)
            return;
        const QRect square(option.rect.left() + 3, option.rect.top() + 3, 10, 10);
        painter->fillRect(square, ColorValueToQColor(ListStatusColors[size_t(index.row())]));
    }
};

} // namespace

int TFormStateMenu::Execute(QWidget *Sender, int _Stat, const QPoint &_Point)
{
    if (!Instance())
        ProgramContext::current().setSingle(new TFormStateMenu(Sender));
    QPointer<TFormStateMenu> menu = Instance();
    if (menu->isVisible()) {
        menu->raise();
        return -1;
    }
    menu->fMenuID = _Stat;
    menu->wPoint = _Point;
    const int result = menu->exec();
    if (!menu || result != QDialog::Accepted)
        return -1;
    return menu->fMenuID;
}

TFormStateMenu *TFormStateMenu::Instance()
{
    return ProgramContext::current().single<TFormStateMenu>();
}

TFormStateMenu::TFormStateMenu(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FormStateMenu"));
    QFont::insertSubstitution(kDesignFont, QStringLiteral("IPAPMincho"));
    QFont font(kDesignFont);
    font.setPixelSize(13);
    setFont(font);

    StringGridStateList = new QTableWidget(kRows, 2, this);
    StringGridStateList->setObjectName(QStringLiteral("StringGridStateList"));
    StringGridStateList->setFrameShape(QFrame::NoFrame);
    StringGridStateList->horizontalHeader()->hide();
    StringGridStateList->verticalHeader()->hide();
    StringGridStateList->setShowGrid(false);
    StringGridStateList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGridStateList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGridStateList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGridStateList->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGridStateList->setSelectionBehavior(QAbstractItemView::SelectItems);
    StringGridStateList->setWordWrap(false);
    StringGridStateList->setMouseTracking(true);
    StringGridStateList->setItemDelegate(new StateListDelegate(StringGridStateList));
    StringGridStateList->verticalHeader()->setMinimumSectionSize(kRowHeight);
    StringGridStateList->verticalHeader()->setDefaultSectionSize(kRowHeight);
    StringGridStateList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The header's own minimum follows the style and the fonts and would widen the colour column
    // past the design, pushing the names out of the grid.
    StringGridStateList->horizontalHeader()->setMinimumSectionSize(1);
    StringGridStateList->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGridStateList->setColumnWidth(0, kColorWidth);
    StringGridStateList->setColumnWidth(1, kNameWidth);
    // The names are copied here only: a name changed later in the options shows after a restart.
    for (int r = 0; r < kRows; ++r) {
        StringGridStateList->setItem(r, 0, new QTableWidgetItem);
        StringGridStateList->setItem(r, 1, new QTableWidgetItem(ListStatusNames[size_t(r)]));
    }
    StringGridStateList->installEventFilter(this);
    StringGridStateList->viewport()->installEventFilter(this);

    // The grid fills the picker; its flat bevel is the margin round the cells, so the mouse
    // leaves the grid only when it leaves the picker.
    StringGridStateList->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    const QSize client(kColorWidth + kNameWidth + 2 * kBorder, kRowHeight * kRows + 2 * kBorder);
    setFixedSize(client);
    StringGridStateList->setGeometry(QRect(QPoint(0, 0), client));
}

void TFormStateMenu::showEvent(QShowEvent *event)
{
    FormActivate();
    QDialog::showEvent(event);
    StringGridStateList->setFocus();
}

void TFormStateMenu::FormActivate()
{
    // The current status's row lies at the anchor's height; only the work area's bottom is
    // consulted, the left edge is taken as given.
    int top = wPoint.y() - kRowHeight * fMenuID + 3;
    if (top < 0) {
        top = 0;
    } else {
        QScreen *screen = QGuiApplication::screenAt(wPoint);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            const int bottom = area.top() + area.height(); // first row below the work area
            if (top + height() > bottom)
                top = bottom - height();
        }
    }
    move(wPoint.x(), top);
    if (fMenuID >= 0 && fMenuID < kRows)
        StringGridStateList->setCurrentCell(fMenuID, 1);
}

void TFormStateMenu::StringGridStateListMouseUp(Qt::MouseButton button, const QPoint &pos)
{
    if (button != Qt::LeftButton) {
        reject();
        return;
    }
    const QModelIndex index = StringGridStateList->indexAt(pos);
    fMenuID = index.isValid() ? index.row() : -1;
    accept();
}

void TFormStateMenu::StringGridStateListKeyUp(int key)
{
    if (key == Qt::Key_Escape)
        reject();
}

void TFormStateMenu::StringGridStateListMouseLeave()
{
    reject();
}

bool TFormStateMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == StringGridStateList->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        StringGridStateListMouseUp(mouse->button(), mouse->position().toPoint());
        return true;
    }
    if (watched == StringGridStateList) {
        switch (event->type()) {
        case QEvent::KeyRelease:
            StringGridStateListKeyUp(static_cast<QKeyEvent *>(event)->key());
            break;
        case QEvent::KeyPress:
            // Escape closes on its release; no key picks.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                return true;
            break;
        case QEvent::Leave:
            StringGridStateListMouseLeave();
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
