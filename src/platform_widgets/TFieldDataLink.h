#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <Qt>

#include "TDataSource.h"

class QKeyEvent;
class TClientDataSet;
class TField;

// What a data-aware control knows of its field: the source, the field name, whether the user has
// changed the shown value (pending, not yet in the field), and when to show or write it.
//
// A pending change is dropped when the row shown changes (scroll, post, cancel, new data) or the
// control's own field is written by someone else; it is written when the table asks for it
// (UpdateData, before any post) or when the control is left.
class TFieldDataLink : public QObject
{
    Q_OBJECT

public:
    explicit TFieldDataLink(QObject *parent = nullptr);

    TDataSource *DataSource() const { return m_source; }
    void SetDataSource(TDataSource *source);
    const QString &FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &name);

    TClientDataSet *DataSet() const;
    TField *Field() const; // nullptr without an open table holding the field
    bool Active() const;
    bool Editing() const; // the table is in edit or insert state
    bool CanModify() const;

    // Puts the row into edit state for a change the user is about to make. False when the field
    // cannot be changed; errors of the table (BeforeEdit, OnNewRecord) are raised.
    bool Edit();

    bool Modified() const { return m_modified; }
    void SetModified() { m_modified = true; }
    // Drops a pending change and shows the field again.
    void Reset();
    // Writes a pending change now (the control's UpdateData); errors are raised, the change stays.
    void UpdateRecord();

    // For a control taking the focus: what was typed into another control of the same row and not
    // yet written (that control lost the focus to another window, which does not write) goes into
    // its field now, so this control shows it and a later post cannot overwrite what is typed here
    // with it. Errors go to the error report.
    void TakeOverPendingEdits();
    // Whether losing the focus for this reason leaves the control: a context menu or another
    // window taking over does not.
    static bool LeavesControl(Qt::FocusReason reason)
    {
        return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
    }

    // Keys that change the text of an edit control (Return and Tab are the control's own business).
    static bool IsEditingKey(const QKeyEvent *event);

signals:
    void DataChange(); // show the field's value
    void EditingChange(); // the table entered or left edit state
    void UpdateData(); // write the pending change into the field

private:
    void recordChanged();
    void fieldChanged(TField *field);

    QPointer<TDataSource> m_source;
    QString m_fieldName;
    bool m_modified = false;
};

// The question the grid and the navigator ask before they delete a row; true for OK.
bool ConfirmRecordDelete();
