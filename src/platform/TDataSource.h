#pragma once

#include <QObject>

class TClientDataSet;
class TField;

// Links data-aware controls to a table. The table tells its sources what happened; the sources
// pass it on as signals, so any number of controls can follow one table.
class TDataSource : public QObject
{
    Q_OBJECT

public:
    explicit TDataSource(QObject *parent = nullptr);
    ~TDataSource() override;

    TClientDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TClientDataSet *dataSet);

    // Puts the table into edit state for a control the user starts typing in.
    void Edit();

    // Called by the table.
    void notifyDataSetChanged() { emit DataSetChanged(); }
    void notifyScrolled() { emit Scrolled(); }
    void notifyStateChanged() { emit StateChanged(); }
    void notifyFieldChanged(TField *field) { emit FieldChanged(field); }
    void notifyUpdateData() { emit UpdateData(); }
    void dataSetDestroyed();

signals:
    void DataSetChanged();        // rows, order, filter or the current row's values changed
    void Scrolled();              // the cursor moved to another row
    void StateChanged();          // browse, edit, insert, open or closed
    void FieldChanged(TField *field); // a value of the current row was written
    void UpdateData();            // controls must write what the user typed into their fields now

private:
    TClientDataSet *m_dataSet = nullptr;
};
