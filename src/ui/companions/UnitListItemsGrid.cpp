// The list-items grid: owner-drawn check and status cells, which cells edit, cell clicks, the
// status tag, and reordering by Ctrl+arrow keys and by dragging with Ctrl held.

#include "UnitListItems.h"

#include "DialogService.h"
#include "QuilletApplication.h"
#include "TDBGrid.h"
#include "TDataSetTableModel.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3Status.h"
#include "UnitStateMenu.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

namespace {

const int kItemNameColumn = 2;

bool editing(const TClientDataSet *table)
{
    return table->State() == TDataSetState::dsEdit || table->State() == TDataSetState::dsInsert;
}

} // namespace

// ---------------------------------------------------------------- drawing

void TFormListItems::drawColumnCell(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index, TField *field) const
{
    const bool check = field && field == m_store->ClientDataSet2CHECK;
    const bool stat = field && field == m_store->ClientDataSet2STAT;
    if (!check && !stat) {
        DBGridListItems->DefaultDrawColumnCell(painter, option, index);
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.initFrom(DBGridListItems);
            focus.rect = option.rect.adjusted(1, 1, -1, -1);
            DBGridListItems->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, DBGridListItems);
        }
        return;
    }
    const QRect cell = option.rect;
    const int h = cell.height();
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(cell, selected ? option.palette.highlight() : option.palette.base());
    const QVariant value = DBGridListItems->Model()->FieldValueAt(index.row(), field);
    if (check) {
        QStyleOptionButton box;
        box.initFrom(DBGridListItems);
        box.rect = QRect(cell.left() + 1, cell.top() + 1, h - 2, h - 2);
        box.state = QStyle::State_Enabled | (value.toBool() ? QStyle::State_On : QStyle::State_Off);
        DBGridListItems->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, DBGridListItems);
        return;
    }
    const int status = value.toInt();
    if (status < 0 || status >= StatusSlotCount)
        return; // a status the table does not know gets no square
    const QColor color = ColorValueToQColor(ListStatusColors[size_t(status)]);
    const QRect square(cell.left() + 3, cell.top() + 3, h - 6, h - 6);
    painter->save();
    if (color == QColor(Qt::white)) {
        // White on a white cell needs its outline.
        painter->setPen(option.palette.color(QPalette::Text));
        painter->setBrush(color);
        painter->drawRect(square.adjusted(0, 0, -1, -1));
    } else {
        painter->fillRect(square, color);
    }
    painter->restore();
}

// ---------------------------------------------------------------- editing and clicks

void TFormListItems::DBGridListItemsColEnter()
{
    const TField *field = DBGridListItems->SelectedField();
    const bool byClickOnly = !field || field == m_store->ClientDataSet2CHECK || field == m_store->ClientDataSet2STAT;
    DBGridListItems->SetEditing(!byClickOnly);
}

void TFormListItems::DBGridListItemsCellClick(int column)
{
    const TField *field = DBGridListItems->Model()->ColumnField(column);
    TClientDataSet *items = m_store->ClientDataSet2;
    try {
        if (field && field == m_store->ClientDataSet2CHECK) {
            // Left unposted: the row is posted when the user leaves it.
            if (!editing(items))
                items->Edit();
            m_store->ClientDataSet2CHECK->SetAsBoolean(!m_store->ClientDataSet2CHECK->AsBoolean());
        } else if (field && field == m_store->ClientDataSet2STAT) {
            ActionSetColorTag->trigger();
        }
    } catch (...) {
        QuilletApplication::HandleException();
    }
    DBGridListItems->SetSelectedIndex(kItemNameColumn);
    DBGridListItemsColEnter();
}

QPoint TFormListItems::StatusAnchor() const
{
    const int row = qMax(0, DBGridListItems->VisibleRow());
    const QPoint local(
        DBGridListItems->columnWidth(0) + 8, GridTopInForm() + 1 + row * DBGridListItems->DefaultRowHeight());
    return mapToGlobal(local);
}

void TFormListItems::ActionSetColorTagExecute()
{
    TClientDataSet *items = m_store->ClientDataSet2;
    // Without an item there is nothing to tag (and a pick must not create one).
    if (!items->Active() || items->IsEmpty())
        return;
    const int current = m_store->ClientDataSet2STAT->AsInteger();
    const int picked = TFormStateMenu::Execute(this, current, StatusAnchor());
    if (picked < 0 || picked == current)
        return;
    if (!editing(items))
        items->Edit();
    m_store->ClientDataSet2STAT->SetAsInteger(picked);
}

// ---------------------------------------------------------------- reordering

bool TFormListItems::DBGridListItemsKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (!(shift & Qt::ControlModifier) || (key != Qt::Key_Up && key != Qt::Key_Down))
        return false;
    try {
        const bool moved = key == Qt::Key_Up ? m_store->ListMoveUp() : m_store->ListMoveDown();
        if (!moved)
            MessageBeep();
    } catch (...) {
        QuilletApplication::HandleException();
    }
    return true;
}

// A drag starts only with exactly Ctrl and the left button held, once the mouse has moved past the
// drag threshold; it carries an item of this grid only, so it is run here rather than through the
// desktop's drag and drop.
bool TFormListItems::gridMouseEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseMove:
        if (rDragging)
            return true;
        if (!rDragArmed) {
            if (event->buttons() != Qt::LeftButton || event->modifiers() != Qt::ControlModifier)
                return false;
            rDragArmed = true;
            rDragStart = pos;
            return true;
        }
        if (!(event->buttons() & Qt::LeftButton)) {
            rDragArmed = false;
            return false;
        }
        if ((pos - rDragStart).manhattanLength() >= QApplication::startDragDistance())
            startDrag();
        return true;
    case QEvent::MouseButtonRelease:
        if (rDragging && event->button() == Qt::LeftButton) {
            dropAt(pos);
            endDrag();
            return true;
        }
        rDragArmed = false;
        return false;
    case QEvent::MouseButtonPress:
        rDragArmed = false;
        return false;
    default:
        return false;
    }
}

void TFormListItems::startDrag()
{
    rDragArmed = false;
    // A new item still being inserted is posted first, so the drag carries its own SEQNO.
    try {
        m_store->ClientDataSet2->CheckBrowseMode();
    } catch (...) {
        QuilletApplication::HandleException();
        return;
    }
    rDragging = true;
    rDragSeq = m_store->ClientDataSet2SEQNO->AsInteger();
    QApplication::setOverrideCursor(Qt::DragMoveCursor);
}

void TFormListItems::endDrag()
{
    if (!rDragging)
        return;
    rDragging = false;
    QApplication::restoreOverrideCursor();
}

void TFormListItems::dropAt(const QPoint &viewportPos)
{
    // Dropped outside the grid: the drag just ends.
    if (!DBGridListItems->viewport()->rect().contains(viewportPos))
        return;
    const int row = DBGridListItems->rowAt(viewportPos.y());
    if (row < 0) {
        MessageBeep();
        return;
    }
    try {
        TClientDataSet *items = m_store->ClientDataSet2;
        items->MoveBy(row - DBGridListItems->Model()->CursorRow());
        const int dropSeq = m_store->ClientDataSet2SEQNO->AsInteger();
        m_store->ListMove(rDragSeq, dropSeq);
    } catch (...) {
        QuilletApplication::HandleException();
    }
}
