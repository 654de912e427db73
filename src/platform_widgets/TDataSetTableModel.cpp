/*
 * Presents the rows of a data set to Qt views by following the signals of a TDataSource. Changes
 * that may replace rows or fields lead to reset, which looks up the columns and counts the rows
 * again; a scroll or a field change normally touches just the cursor or its row. Reads take any
 * row position, while text is written only to the cursor's row, through WriteText. The row count
 * given to views is a stored copy, so it stays the same between resets even if the table's own
 * count has moved on.
 */
#include "TDataSetTableModel.h"

#include "QuilletApplication.h"
#include "TClientDataSet.h"
#include "TDataSource.h"
#include "TField.h"

TDataSetTableModel::TDataSetTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TDataSetTableModel::SetDataSource(TDataSource *source)
{
    // Returning here also keeps a source from being connected twice, which would run every slot
    // twice for each signal.
    if (m_source == source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &TDataSource::DataSetChanged, this, &TDataSetTableModel::reset);
        // The table announces every change of its rows with DataSetChanged; the checks on the
        // other signals only guard the views against a table that did not.
        connect(m_source, &TDataSource::Scrolled, this, [this] {
            if (rowCountChanged())
                reset();
            else
                emit CursorChanged();
        });
        connect(m_source, &TDataSource::StateChanged, this, [this] {
            if (rowCountChanged())
                reset();
            else
                rowChanged();
        });
        connect(m_source, &TDataSource::FieldChanged, this, &TDataSetTableModel::rowChanged);
        // The QPointer is already null when destroyed is emitted, so reset finds no table and
        // tells the views there are no rows.
        connect(m_source, &QObject::destroyed, this, &TDataSetTableModel::reset);
    }
    reset();
}

TClientDataSet *TDataSetTableModel::DataSet() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

void TDataSetTableModel::SetColumns(const QStringList &fieldNames)
{
    beginResetModel();
    m_columnNames = fieldNames;
    // Titles and read-only marks go with the old columns, so they have to be set after this call.
    m_columns.clear();
    for (const QString &name : fieldNames)
        m_columns.push_back(Column {name, nullptr, {}, false});
    resolveColumns();
    endResetModel();
    emit CursorChanged();
}

void TDataSetTableModel::resolveColumns()
{
    const TClientDataSet *dataSet = DataSet();
    if (m_columnNames.isEmpty()) {
        // Every visible field; settings made for a column stay with its field.
        std::vector<Column> columns;
        for (int i = 0; dataSet && i < dataSet->FieldCount(); ++i) {
            TField *field = dataSet->Field(i);
            if (!field->Visible())
                continue;
            Column column {field->FieldName(), field, {}, false};
            // Matching is by name, not by position: a title set on column 2 stays with its field
            // when an earlier field is hidden and the field becomes column 1.
            for (const Column &old : m_columns) {
                if (old.fieldName.compare(column.fieldName, Qt::CaseInsensitive) == 0) {
                    column.title = old.title;
                    column.readOnly = old.readOnly;
                }
            }
            columns.push_back(column);
        }
        m_columns = std::move(columns);
        return;
    }
    // A name the table does not know keeps its place with a null field, so column numbers stay as
    // the caller gave them. Its cells are empty and cannot be edited.
    for (Column &column : m_columns)
        column.field = dataSet ? dataSet->FindField(column.fieldName) : nullptr;
}

TField *TDataSetTableModel::ColumnField(int column) const
{
    if (column < 0 || column >= int(m_columns.size()))
        return nullptr;
    return m_columns[size_t(column)].field;
}

int TDataSetTableModel::ColumnOf(const TField *field) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        // Columns without a field hold null, so a null argument would match the first of them if
        // it were not excluded.
        if (field && m_columns[i].field == field)
            return int(i);
    }
    return -1;
}

void TDataSetTableModel::SetColumnTitle(int column, const QString &title)
{
    if (column < 0 || column >= int(m_columns.size()))
        return;
    m_columns[size_t(column)].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TDataSetTableModel::SetColumnReadOnly(int column, bool readOnly)
{
    if (column >= 0 && column < int(m_columns.size()))
        m_columns[size_t(column)].readOnly = readOnly;
}

bool TDataSetTableModel::ColumnReadOnly(int column) const
{
    return column >= 0 && column < int(m_columns.size()) && m_columns[size_t(column)].readOnly;
}

void TDataSetTableModel::SetEditing(bool editing)
{
    m_editing = editing;
}

int TDataSetTableModel::CursorRow() const
{
    const TClientDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return -1;
    // RecNo counts from 1 and model rows from 0: record 1 is row 0.
    return dataSet->RecNo() - 1;
}

QVariant TDataSetTableModel::FieldValueAt(int row, const TField *field) const
{
    const TClientDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active() || !field)
        return {};
    return dataSet->FieldValueAt(row, field);
}

bool TDataSetTableModel::rowCountChanged() const
{
    const TClientDataSet *dataSet = DataSet();
    // A closed table counts as having no rows, by the same rule as in reset; the two must agree,
    // or the check would ask for a reset each time.
    const int count = dataSet && dataSet->Active() ? dataSet->RecordCount() : 0;
    return count != m_rowCount;
}

// Columns and row count change together between the begin and end calls, so no view sees one
// without the other. CursorChanged has to follow endResetModel, because a reset makes views forget
// their current index and they need the cursor's row to set it again.
void TDataSetTableModel::reset()
{
    beginResetModel();
    resolveColumns();
    const TClientDataSet *dataSet = DataSet();
    m_rowCount = dataSet && dataSet->Active() ? dataSet->RecordCount() : 0;
    endResetModel();
    emit CursorChanged();
}

void TDataSetTableModel::rowChanged()
{
    const int row = CursorRow();
    // The cursor is checked against the count the views know: with m_rowCount 5, rows 0 to 4 are
    // announced, and a cursor on row 5 is skipped because it has no valid index.
    if (row >= 0 && row < m_rowCount && !m_columns.empty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

int TDataSetTableModel::rowCount(const QModelIndex &parent) const
{
    // Only the invisible root has rows; a cell has no children, as Qt expects of a table model.
    return parent.isValid() ? 0 : m_rowCount;
}

int TDataSetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TDataSetTableModel::data(const QModelIndex &index, int role) const
{
    const TClientDataSet *dataSet = DataSet();
    const TField *field = ColumnField(index.column());
    if (!index.isValid() || !dataSet || !dataSet->Active() || !field)
        return {};
    // Cells are painted from inside Qt: a failing get-text handler shows an empty cell here and
    // raises its error where the value is used.
    try {
        switch (role) {
        case Qt::DisplayRole:
            return dataSet->DisplayTextAt(index.row(), field);
        case Qt::EditRole:
            // The cursor's row gives the field's editable text, the same text WriteText later
            // compares with to detect a change. Other rows cannot be written, so their display
            // text is enough.
            return index.row() == CursorRow() ? field->Text() : dataSet->DisplayTextAt(index.row(), field);
        case Qt::TextAlignmentRole:
            if (field->DataType() == TFieldType::ftInteger)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
        }
    } catch (...) {
        return {};
    }
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers go to the base class, which numbers them from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= int(m_columns.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const Column &column = m_columns[size_t(section)];
    if (!column.title.isEmpty())
        return column.title;
    return column.field ? column.field->DisplayLabel() : column.fieldName;
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TField *field = ColumnField(index.column());
    // The row plays no part here, so cells outside the cursor's row are marked editable too; a
    // view must move the cursor there before an edit can be written.
    if (m_editing && field && !field->Calculated() && !ColumnReadOnly(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TDataSetTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole)
        return false;
    // Reached from the cell editor inside Qt's own code: the error is reported here.
    try {
        WriteText(index, value.toString());
        // True means that no error was raised, even when WriteText had nothing to write.
        // Repainting is left to the source's FieldChanged signal, which runs rowChanged.
        return true;
    } catch (...) {
        QuilletApplication::HandleException();
        return false;
    }
}

void TDataSetTableModel::WriteText(const QModelIndex &index, const QString &text)
{
    TField *field = ColumnField(index.column());
    // The field belongs to the table's current record, whatever row the index names. Text for row
    // 3 while the cursor is on row 5 would land in row 5, so it is dropped.
    if (!field || !m_source || index.row() != CursorRow())
        return;
    // Opening and closing a cell editor without a change leaves the row alone.
    if (field->Text() == text)
        return;
    // Edit comes first: if it raises an error, the field has not been touched.
    m_source->Edit();
    field->SetText(text);
}
