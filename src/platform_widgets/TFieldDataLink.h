#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <Qt>

#include "TDataSource.h"

class QInputMethodEvent;
class QKeyEvent;
class QWidget;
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

// The control's side of a TFieldEditor: the text it shows and how it shows it.
class TFieldEditorControl
{
public:
    virtual ~TFieldEditorControl() = default;

    // The shown text as it is to be written into the field.
    virtual QString EditorText() const = 0;
    // Shows a text of the field (a load, not a change by the user). A text already shown is left
    // alone: setting it again would move the caret of someone typing.
    virtual void ShowEditorText(const QString &text) = 0;
    virtual void SetEditorReadOnly(bool readOnly) = 0;
    virtual void SelectEditorText() = 0;
    // The field refused what was typed when the control was left; the text stays as typed.
    virtual void WriteRefused() { }
};

// The edit rules of a text control of a field (TDBEdit, TDBMemo), kept in one place: the control
// shows the field's display text, and its edit text while it has the focus; a key that changes the
// text puts the row into edit state first (on an empty table that inserts a row); what was typed
// reaches the field when the control is left or the table is about to post the row (so a post
// fired by a scroll keeps it); Escape drops what was typed. A control that cannot change its field
// (a calculated one, no open table) or is set read-only refuses changes.
//
// The control forwards its key, input-method and focus events here and decides itself which keys
// change its text.
class TFieldEditor : public QObject
{
    Q_OBJECT

public:
    TFieldEditor(QWidget *widget, TFieldEditorControl &control);

    TFieldDataLink *Link() const { return m_link; }

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    // Set read-only, or the field cannot be changed.
    bool Refuses() const;
    // Makes the control read-only when it refuses changes (the rest of the time the editor does).
    void ApplyReadOnly();

    // Puts the row into edit state for a change the user is about to make; an error is shown.
    // False when the change must not happen.
    bool StartEditing();

    // Before the control handles a key: Escape drops a pending change, and a key that changes the
    // text (changesText, the control's judgement) puts the row into edit state first. True when the
    // key is dealt with and the control must not handle it.
    bool KeyPress(QKeyEvent *event, bool changesText);
    // Likewise for a composition: true when it is refused.
    bool InputMethodRefused(QInputMethodEvent *event);
    // The user changed the text in a way no key announced (a paste from the context menu, a drop):
    // the row goes into edit state and the change stays pending. False when the row cannot be
    // edited; the control then shows the field again (Link()->Reset()).
    bool TextChangedByUser();

    // Call before the control's own focusInEvent, and after its own focusOutEvent.
    void FocusIn();
    void FocusOut(Qt::FocusReason reason);
    // Writes what was typed into the field; a refusal is shown and the focus comes back.
    void WriteOnLeave();

private:
    void showField();
    void writeField();

    QWidget *m_widget;
    TFieldEditorControl &m_control;
    TFieldDataLink *m_link;
    bool m_readOnly = false;
};

// The question the grid and the navigator ask before they delete a row; true for OK.
bool ConfirmRecordDelete();
