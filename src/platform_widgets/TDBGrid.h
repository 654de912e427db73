#pragma once

#include <QPointer>
#include <QTableView>
#include <functional>

class TClientDataSet;
class TDataSetTableModel;
class TDataSource;
class TField;
class TDBGridDelegate;

// A grid over a table: one row per row of the table in cursor order, one column per field named.
// The current row is the table's current row, both ways: moving the table moves the grid, and
// selecting a row in the grid (mouse or keyboard) moves the table. With editing on, a cell of the
// current row is edited in place; typing puts the row into edit state, and what is typed reaches
// the field when the cell is left or the row is about to be posted.
//
// Keys: Escape cancels the row's edit, Ctrl+Delete deletes the row (after a confirmation when
// ConfirmDelete is on).
class TDBGrid : public QTableView
{
    Q_OBJECT

public:
    using TDrawColumnCellEvent = std::function<void(
        QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index, TField *field)>;

    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    TClientDataSet *DataSet() const;
    TDataSetTableModel *Model() const { return m_model; }

    // Field names of the columns; empty: every visible field.
    QStringList Columns() const;
    void SetColumns(const QStringList &fieldNames);
    void SetColumnTitle(int column, const QString &title);
    void SetColumnReadOnly(int column, bool readOnly);

    // The current column and its field.
    int SelectedIndex() const { return m_column; }
    void SetSelectedIndex(int column);
    TField *SelectedField() const;

    bool Editing() const;
    void SetEditing(bool editing); // cells may be edited in place
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; } // no deleting by key
    bool ConfirmDelete() const { return m_confirmDelete; }
    void SetConfirmDelete(bool confirm) { m_confirmDelete = confirm; }
    // An inserted row nobody touched is dropped when the focus leaves the grid for another
    // control of the same window.
    bool CancelOnExit() const { return m_cancelOnExit; }
    void SetCancelOnExit(bool cancel) { m_cancelOnExit = cancel; }
    void SetTitlesVisible(bool visible);
    void SetRowSelect(bool rowSelect);

    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int height);
    // The current row's place among the rows shown (0 = the top row in view); -1 without rows.
    int VisibleRow() const;

    // Cell drawing by the owner; without it, or for cells it leaves alone, DefaultDrawColumnCell.
    TDrawColumnCellEvent OnDrawColumnCell;
    void DefaultDrawColumnCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

signals:
    void CellClick(int column);
    void ColEnter(); // the current column changed

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    friend class TDBGridDelegate;

    void syncCurrentRow();
    void moveCursorToRow(int row);
    void editorEdited();
    void updateData();
    void focusLeft(QWidget *old, QWidget *now);
    void deleteCurrentRow();
    void applyDefaultWidths();

    TDataSetTableModel *m_model;
    TDBGridDelegate *m_delegate;
    QPointer<TDataSource> m_source;
    int m_column = 0;
    bool m_syncing = false;
    bool m_readOnly = false;
    bool m_confirmDelete = true;
    bool m_cancelOnExit = false;
    bool m_rowSelect = false;
    bool m_focusBeforeReset = false;
    QStringList m_widthsFor; // the columns the default widths were given for
};
