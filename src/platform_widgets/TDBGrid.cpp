/*
 * Ties a table view to a data set so that the view's current cell and the table's cursor follow
 * each other. Cursor changes come from the model and end in syncCurrentRow, which holds m_syncing
 * so that the resulting currentChanged does not move the table again; a user's move takes the
 * other path, through moveCursor, mousePressEvent or moveCursorToRow. Typing in a cell starts the
 * row's edit through editorEdited, and the text reaches the field through setModelData when the
 * cell is left, or through updateData when the data source asks for it. Exceptions from moving,
 * editing, cancelling or deleting are caught here and given to
 * QuilletApplication::HandleException.
 */
#include "TDBGrid.h"

#include "QuilletApplication.h"
#include "TClientDataSet.h"
#include "TDataSetTableModel.h"
#include "TDataSource.h"
#include "TField.h"
#include "TFieldDataLink.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>

// Cell editors and cell drawing. It knows the one open editor, so that a post can take what is
// typed there before the row is written.
class TDBGridDelegate : public QStyledItemDelegate
{
public:
    explicit TDBGridDelegate(TDBGrid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }

    QLineEdit *activeEditor() const { return m_editor; }
    QModelIndex editorIndex() const { return m_editorIndex; }

    // Qt declares this method const, so the record of the open editor is kept in mutable members.
    // textEdited fires for typing but not for setText, so filling the editor in setEditorData does
    // not put the row into edit state.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setFrame(false);
        QObject::connect(editor, &QLineEdit::textEdited, m_grid, [grid = m_grid] { grid->editorEdited(); });
        m_editor = editor;
        m_editorIndex = index;
        return editor;
    }

    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        // The base class deletes the editor later, so the QPointer alone would go on naming an
        // editor that is closing. The comparison keeps the record when a newer editor has already
        // taken its place.
        if (editor == m_editor)
            m_editor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    // What is typed wins over a refresh of the row.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *line = static_cast<QLineEdit *>(editor);
        // setText also clears the modified flag, so text loaded here does not count as typed.
        if (!line->isModified())
            line->setText(index.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *line = static_cast<QLineEdit *>(editor);
        // Opening a cell and leaving it untouched writes nothing. The same test stops a second
        // write after updateData has already taken the text and cleared the flag.
        if (!line->isModified())
            return;
        // The flag is cleared only when the model accepts the text; after a refusal the editor
        // still counts as holding unsaved input.
        if (model->setData(index, line->text(), Qt::EditRole))
            line->setModified(false);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (m_grid->OnDrawColumnCell)
            m_grid->OnDrawColumnCell(painter, option, index, m_grid->Model()->ColumnField(index.column()));
        else
            QStyledItemDelegate::paint(painter, option, index);
    }

    // Draws without looking at OnDrawColumnCell. A handler that falls back to the default drawing
    // must come here, because paint would call the handler again without end.
    void defaultPaint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    TDBGrid *m_grid;
    mutable QPointer<QLineEdit> m_editor;
    // Persistent, so that it follows its cell when rows are inserted or removed while the editor
    // is open.
    mutable QPersistentModelIndex m_editorIndex;
};

TDBGrid::TDBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new TDataSetTableModel(this))
    , m_delegate(new TDBGridDelegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setWordWrap(false);
    setTabKeyNavigation(true);
    verticalHeader()->hide();
    // Fixed row heights: the view never measures rows it does not show.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Text height plus 6 pixels: a font 16 pixels high gives rows of 22.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);

    connect(m_model, &TDataSetTableModel::CursorChanged, this, &TDBGrid::syncCurrentRow);
    // The focus is noted before the reset because a focused cell editor may be gone by the time
    // modelReset arrives, and nothing would then show that the focus had been inside the grid.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QWidget *focus = QApplication::focusWidget();
        m_focusBeforeReset = focus && (focus == this || isAncestorOf(focus));
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyDefaultWidths();
        // A reset closes the cell editor; the focus stays in the grid.
        if (m_focusBeforeReset && !hasFocus())
            setFocus();
    });
    connect(
        this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { emit CellClick(index.column()); });
    connect(qApp, &QApplication::focusChanged, this, &TDBGrid::focusLeft);
}

TDBGrid::~TDBGrid()
{
    // Child widgets are destroyed in the base destructors and can still change the focus there.
    // Without this disconnect, focusLeft could run after this class's members are gone.
    disconnect(qApp, &QApplication::focusChanged, this, &TDBGrid::focusLeft);
}

TDataSource *TDBGrid::DataSource() const
{
    return m_source;
}

void TDBGrid::SetDataSource(TDataSource *source)
{
    if (m_source == source)
        return;
    // Removes every connection from the old source to this grid, so that a table no longer shown
    // cannot ask for the editor's text.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &TDataSource::UpdateData, this, &TDBGrid::updateData);
    m_model->SetDataSource(source);
}

TClientDataSet *TDBGrid::DataSet() const
{
    return m_model->DataSet();
}

QStringList TDBGrid::Columns() const
{
    return m_model->Columns();
}

void TDBGrid::SetColumns(const QStringList &fieldNames)
{
    m_model->SetColumns(fieldNames);
}

void TDBGrid::SetColumnTitle(int column, const QString &title)
{
    m_model->SetColumnTitle(column, title);
}

void TDBGrid::SetColumnReadOnly(int column, bool readOnly)
{
    m_model->SetColumnReadOnly(column, readOnly);
}

void TDBGrid::SetSelectedIndex(int column)
{
    if (column < 0 || column >= m_model->columnCount())
        return;
    // Set before the view moves, so currentChanged finds the column unchanged and does not emit
    // ColEnter for a column chosen by the program.
    m_column = column;
    syncCurrentRow();
}

TField *TDBGrid::SelectedField() const
{
    return m_model->ColumnField(m_column);
}

bool TDBGrid::Editing() const
{
    return m_model->Editing();
}

void TDBGrid::SetEditing(bool editing)
{
    m_model->SetEditing(editing);
}

void TDBGrid::SetTitlesVisible(bool visible)
{
    horizontalHeader()->setVisible(visible);
}

void TDBGrid::SetRowSelect(bool rowSelect)
{
    m_rowSelect = rowSelect;
    setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    syncCurrentRow();
}

int TDBGrid::DefaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void TDBGrid::SetDefaultRowHeight(int height)
{
    // The minimum is lowered where needed so that it does not stand above the requested height: 10
    // with a minimum of 20 lowers the minimum to 10, while 30 leaves it at 20.
    verticalHeader()->setMinimumSectionSize(qMin(height, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(height);
}

int TDBGrid::VisibleRow() const
{
    const int row = m_model->CursorRow();
    const int top = rowAt(0);
    // rowAt(0) is the row at the top edge of the viewport, or -1 when there is none. With the
    // cursor on row 12 and row 10 at the top, the result is 2.
    return row < 0 || top < 0 ? -1 : row - top;
}

void TDBGrid::DefaultDrawColumnCell(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    m_delegate->defaultPaint(painter, option, index);
}

// A column gets room for its field's display width when the columns are first shown; widths the
// user or the program set afterwards stay.
void TDBGrid::applyDefaultWidths()
{
    QStringList names;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const TField *field = m_model->ColumnField(c);
        names << (field ? field->FieldName() : QString());
    }
    // Runs after each model reset, but the same field names in the same order mean the same
    // columns, so their present widths are left alone.
    if (names == m_widthsFor)
        return;
    m_widthsFor = names;
    const int charWidth = fontMetrics().averageCharWidth();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const TField *field = m_model->ColumnField(c);
        // The field's width is held between 2 and 40 characters; a column without a field gets 10.
        // With 7-pixel characters, a display width of 100 gives 40 * 7 + 8 = 288 pixels, and a
        // width of 1 gives 22.
        const int chars = field ? qBound(2, field->DisplayWidth(), 40) : 10;
        setColumnWidth(c, chars * charWidth + 8);
    }
}

// ---------------------------------------------------------------- the current row

void TDBGrid::syncCurrentRow()
{
    // The rollback restores the earlier value on every exit, not plain false, so a call made while
    // moveCursor holds the flag leaves it set.
    QScopedValueRollback<bool> syncing(m_syncing, true);
    const int row = m_model->CursorRow();
    const int columns = m_model->columnCount();
    if (row < 0 || row >= m_model->rowCount() || columns == 0) {
        selectionModel()->clearCurrentIndex();
        return;
    }
    // Fewer columns may be left than before: column 7 of a grid that now has 4 becomes column 3.
    m_column = qBound(0, m_column, columns - 1);
    const QModelIndex index = m_model->index(row, m_column);
    QItemSelectionModel::SelectionFlags command = QItemSelectionModel::ClearAndSelect;
    if (m_rowSelect)
        command |= QItemSelectionModel::Rows;
    // The selection is tested as well as the current index, because the right cell can be current
    // without being selected. When both already hold, no selection signals are raised.
    if (selectionModel()->currentIndex() != index || !selectionModel()->isSelected(index))
        selectionModel()->setCurrentIndex(index, command);
    scrollTo(index);
}

void TDBGrid::moveCursorToRow(int row)
{
    TClientDataSet *dataSet = DataSet();
    const int from = m_model->CursorRow();
    if (dataSet && from >= 0 && row >= 0 && row != from) {
        try {
            // MoveBy takes a distance, not a row number: from row 2 to row 5 is 3, and back is -3.
            dataSet->MoveBy(row - from);
        } catch (...) {
            QuilletApplication::HandleException();
        }
    }
    // Runs after a failed move too, which brings the view back to the row the table is really on.
    syncCurrentRow();
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid() && current.column() != m_column) {
        m_column = current.column();
        emit ColEnter();
    }
    // Reached with m_syncing clear when the view itself changed its current cell, so the table has
    // to follow. Without the flag, a sync from the table would start another move of the table.
    if (!m_syncing && current.isValid() && current.row() != m_model->CursorRow())
        moveCursorToRow(current.row());
}

// A press on another row moves the table before the view handles the event, so that both already
// agree when QTableView selects the cell. A press on the current row or on empty space goes
// straight to the base class.
void TDBGrid::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex hit = indexAt(pos);
    TClientDataSet *dataSet = DataSet();
    if (hit.isValid() && dataSet && dataSet->Active() && hit.row() != m_model->CursorRow()) {
        // Leave the row first: posting it, or dropping an untouched new row, may change which
        // row is under the mouse.
        try {
            dataSet->CheckBrowseMode();
        } catch (...) {
            QuilletApplication::HandleException();
            syncCurrentRow();
            event->accept();
            return;
        }
        const QModelIndex target = indexAt(pos);
        if (target.isValid())
            moveCursorToRow(target.row());
        // The table did not reach the pressed row, or no row is left under the mouse. The press is
        // swallowed, since the view would otherwise select a row that is not the table's.
        if (!target.isValid() || target.row() != m_model->CursorRow()) {
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

// Keyboard moves go through the table, so that leaving a row posts it and a refused move
// leaves the grid where the table is.
QModelIndex TDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex target = QTableView::moveCursor(cursorAction, modifiers);
    const int from = m_model->CursorRow();
    if (!target.isValid() || from < 0 || target.row() == from)
        return target;
    // Taken before the move because target is not persistent, and posting the row may change the
    // model.
    const int column = target.column();
    {
        // Keeps currentChanged from starting a second move while the table's own signals arrive
        // during MoveBy.
        QScopedValueRollback<bool> syncing(m_syncing, true);
        try {
            DataSet()->MoveBy(target.row() - from);
        } catch (...) {
            QuilletApplication::HandleException();
        }
    }
    // The cursor is read again instead of trusting the target: if a move from row 4 to row 9 is
    // refused, the view gets row 4 in the target column.
    const int row = m_model->CursorRow();
    if (row < 0)
        return {};
    m_column = column;
    return m_model->index(row, column);
}

// ---------------------------------------------------------------- editing

void TDBGrid::editorEdited()
{
    TClientDataSet *dataSet = DataSet();
    // Only the first keystroke in a browsing row has work to do; once the row is in edit or insert
    // state, later ones return here.
    if (!dataSet || !m_source || dataSet->State() != TDataSetState::dsBrowse)
        return;
    try {
        m_source->Edit();
    } catch (...) {
        // The editor is closed and its text dropped before the error is reported, since the row
        // could not be put into edit state.
        if (QLineEdit *editor = m_delegate->activeEditor())
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        QuilletApplication::HandleException();
    }
}

// Asked by the table before it posts: the open cell editor's text goes into the field first.
void TDBGrid::updateData()
{
    QLineEdit *editor = m_delegate->activeEditor();
    if (!editor || !editor->isModified())
        return;
    // WriteText comes before the flag is cleared, so if it throws, the text still counts as
    // unsaved.
    m_model->WriteText(m_delegate->editorIndex(), editor->text());
    editor->setModified(false);
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    TClientDataSet *dataSet = DataSet();
    const bool active = dataSet && dataSet->Active();
    // While a cell editor is open, the row shortcuts are not looked at here and the key goes on to
    // the view.
    if (active && state() != QAbstractItemView::EditingState) {
        const bool editing = dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert;
        // Escape is taken only when there is a row edit to cancel; otherwise it keeps its usual
        // meaning in the view.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && editing) {
            try {
                dataSet->Cancel();
            } catch (...) {
                QuilletApplication::HandleException();
            }
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
            deleteCurrentRow();
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::deleteCurrentRow()
{
    TClientDataSet *dataSet = DataSet();
    // These conditions come before the question, so the user is not asked to confirm a delete that
    // cannot happen.
    if (m_readOnly || !dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return;
    if (m_confirmDelete && !ConfirmRecordDelete())
        return;
    try {
        dataSet->Delete();
    } catch (...) {
        QuilletApplication::HandleException();
    }
}

void TDBGrid::focusLeft(QWidget *old, QWidget *now)
{
    // isAncestorOf also covers the cell editor, so focus lost from an open editor counts as focus
    // lost from the grid.
    if (!m_cancelOnExit || !old || !(old == this || isAncestorOf(old)))
        return;
    // Only a move to another control of this window leaves the grid; another window, a menu or
    // the cell editor do not.
    if (!now || now == this || isAncestorOf(now) || now->window() != window() || QApplication::activePopupWidget())
        return;
    TClientDataSet *dataSet = DataSet();
    const QLineEdit *editor = m_delegate->activeEditor();
    // The row is dropped only if nothing was entered. The editor is checked besides the data set
    // because typed text may not have reached the field yet.
    if (!dataSet || dataSet->State() != TDataSetState::dsInsert || dataSet->Modified()
        || (editor && editor->isModified()))
        return;
    try {
        dataSet->Cancel();
    } catch (...) {
        QuilletApplication::HandleException();
    }
}
