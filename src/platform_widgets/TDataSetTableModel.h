#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <vector>

class TClientDataSet;
class TDataSource;
class TField;

// The rows of a table, in cursor order (as filtered and sorted), as a Qt table model. Cells are
// read on demand through the table's positional reads, so a view asks only for the rows it shows;
// no refresh reads every row. The current row shows its edited values while it is being edited.
class TDataSetTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TDataSetTableModel(QObject *parent = nullptr);

    TDataSource *DataSource() const { return m_source; }
    void SetDataSource(TDataSource *source);
    TClientDataSet *DataSet() const;

    // Field names of the columns; empty: every visible field.
    QStringList Columns() const { return m_columnNames; }
    void SetColumns(const QStringList &fieldNames);
    TField *ColumnField(int column) const;
    int ColumnOf(const TField *field) const; // -1 when no column shows it

    void SetColumnTitle(int column, const QString &title);
    void SetColumnReadOnly(int column, bool readOnly);
    bool ColumnReadOnly(int column) const;
    // Whether cells may be edited in place at all.
    void SetEditing(bool editing);
    bool Editing() const { return m_editing; }

    // The cursor's row (0-based), -1 without rows.
    int CursorRow() const;
    QVariant FieldValueAt(int row, const TField *field) const;

    // Writes text typed into a cell of the current row; errors are raised.
    void WriteText(const QModelIndex &index, const QString &text);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // The cursor moved or the rows were replaced: a view shows the cursor's row as current.
    void CursorChanged();

private:
    struct Column
    {
        QString fieldName;
        TField *field = nullptr;
        QString title; // empty: the field's display label
        bool readOnly = false;
    };

    void reset();
    void resolveColumns();
    void rowChanged();
    bool rowCountChanged() const;

    QPointer<TDataSource> m_source;
    QStringList m_columnNames;
    std::vector<Column> m_columns;
    int m_rowCount = 0; // what the views were told; changes only with a reset
    bool m_editing = false;
};
