/*
 * Keeps a control's text and a field of the current row in step, in two layers. The link turns the
 * data source's signals into its own requests to show the value, to recheck the editing state or
 * to write what was typed. The editor answers these through the control's interface, and turns
 * keys, compositions and focus changes into calls on the link. Both layers share the link's
 * pending mark: set once the row is in edit state, it makes the next write happen and keeps a
 * focus change from overwriting the typed text.
 */
#include "TFieldDataLink.h"

#include "DialogService.h"
#include "QuilletApplication.h"
#include "TClientDataSet.h"
#include "TField.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>
#include <QWidget>

TFieldDataLink::TFieldDataLink(QObject *parent)
    : QObject(parent)
{
}

void TFieldDataLink::SetDataSource(TDataSource *source)
{
    if (m_source == source)
        return;
    // Also cuts the lambdas below, as they are connected with this link as their context; an old
    // source would otherwise go on reloading the control.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &TDataSource::DataSetChanged, this, &TFieldDataLink::recordChanged);
        connect(m_source, &TDataSource::Scrolled, this, &TFieldDataLink::recordChanged);
        connect(m_source, &TDataSource::FieldChanged, this, &TFieldDataLink::fieldChanged);
        // Entering edit state keeps what is being typed; leaving it comes with DataSetChanged.
        connect(m_source, &TDataSource::StateChanged, this, [this] {
            // A closed table has no field, so this reload empties the control.
            if (!Active())
                recordChanged();
            emit EditingChange();
        });
        connect(m_source, &TDataSource::UpdateData, this, &TFieldDataLink::UpdateRecord);
        // The QPointer is already null when destroyed is emitted, so listeners find no field and
        // show an empty text.
        connect(m_source, &QObject::destroyed, this, [this] {
            m_modified = false;
            emit DataChange();
        });
    }
    recordChanged();
    emit EditingChange();
}

void TFieldDataLink::SetFieldName(const QString &name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    // Text pending for the previous field is dropped here, not written to either field.
    recordChanged();
    emit EditingChange();
}

TClientDataSet *TFieldDataLink::DataSet() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

// Looked up afresh on each call, so no field pointer outlives the closing of its table.
TField *TFieldDataLink::Field() const
{
    TClientDataSet *dataSet = DataSet();
    if (!dataSet || !dataSet->Active() || m_fieldName.isEmpty())
        return nullptr;
    return dataSet->FindField(m_fieldName);
}

bool TFieldDataLink::Active() const
{
    const TClientDataSet *dataSet = DataSet();
    return dataSet && dataSet->Active();
}

bool TFieldDataLink::Editing() const
{
    const TClientDataSet *dataSet = DataSet();
    return dataSet && (dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert);
}

bool TFieldDataLink::CanModify() const
{
    const TField *field = Field();
    return field && !field->Calculated();
}

bool TFieldDataLink::Edit()
{
    if (!CanModify())
        return false;
    if (!Editing())
        m_source->Edit();
    // Asks the state again instead of assuming that the call above succeeded.
    return Editing();
}

void TFieldDataLink::Reset()
{
    recordChanged();
}

void TFieldDataLink::UpdateRecord()
{
    if (!m_modified)
        return;
    // The write runs inside this emit. If it raises, the next line is skipped and the text stays
    // pending for another try.
    emit UpdateData();
    m_modified = false;
}

void TFieldDataLink::recordChanged()
{
    m_modified = false;
    emit DataChange();
}

void TFieldDataLink::fieldChanged(TField *field)
{
    // A null field counts as a change to the whole row.
    if (!field || field == Field())
        recordChanged();
}

bool TFieldDataLink::IsEditingKey(const QKeyEvent *event)
{
    static const QKeySequence::StandardKey editing[] = {
        QKeySequence::Paste,
        QKeySequence::Cut,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::Delete,
        QKeySequence::Backspace,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
    };
    for (QKeySequence::StandardKey key : editing) {
        if (event->matches(key))
            return true;
    }
    // Catches these two keys with modifiers that match no standard shortcut.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    const QString text = event->text();
    // Ctrl+A may carry a control character as text but changes nothing; Ctrl+V has already matched
    // above.
    if (text.isEmpty() || (event->modifiers() & Qt::ControlModifier))
        return false;
    // "a" gives true; Return ("\r"), Tab and Escape carry unprintable characters and give false.
    return text.front().isPrint();
}

bool ConfirmRecordDelete()
{
    return MessageDlg(nullptr, QStringLiteral("レコードを削除しますか?"), mtConfirmation, mbOK | mbCancel) == mrOk;
}

void TFieldDataLink::TakeOverPendingEdits()
{
    try {
        // Asks the table, not just this link, because the pending text belongs to another
        // control's link.
        if (TClientDataSet *dataSet = DataSet())
            dataSet->UpdateRecord();
    } catch (...) {
        QuilletApplication::HandleException();
    }
}

TFieldEditor::TFieldEditor(QWidget *widget, TFieldEditorControl &control)
    : QObject(widget)
    , m_widget(widget)
    , m_control(control)
    , m_link(new TFieldDataLink(this))
{
    connect(m_link, &TFieldDataLink::DataChange, this, &TFieldEditor::showField);
    connect(m_link, &TFieldDataLink::EditingChange, this, &TFieldEditor::ApplyReadOnly);
    connect(m_link, &TFieldDataLink::UpdateData, this, &TFieldEditor::writeField);
}

void TFieldEditor::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    ApplyReadOnly();
}

bool TFieldEditor::Refuses() const
{
    return m_readOnly || !m_link->CanModify();
}

void TFieldEditor::ApplyReadOnly()
{
    m_control.SetEditorReadOnly(Refuses());
}

bool TFieldEditor::StartEditing()
{
    try {
        return m_link->Edit();
    } catch (...) {
        QuilletApplication::HandleException();
        return false;
    }
}

bool TFieldEditor::KeyPress(QKeyEvent *event, bool changesText)
{
    // Without a pending change Escape is left to the control. Reset() brings the field's text back
    // before it is selected, and does not cancel the row's edit state.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_link->Modified()) {
        m_link->Reset();
        m_control.SelectEditorText();
        event->accept();
        return true;
    }
    // A refusing control still gets the key: it is read-only by then, and can handle the key
    // without changing its text.
    if (changesText && !Refuses() && !StartEditing()) {
        event->accept();
        return true;
    }
    return false;
}

bool TFieldEditor::InputMethodRefused(QInputMethodEvent *event)
{
    const bool changes = !event->commitString().isEmpty() || !event->preeditString().isEmpty();
    if (changes && !Refuses() && !StartEditing()) {
        event->accept();
        return true;
    }
    return false;
}

bool TFieldEditor::TextChangedByUser()
{
    // The text has already changed here, so it is saved before the row enters edit state. On an
    // empty table, pasting "abc" inserts a row whose blank field replaces it on screen, and "abc"
    // is then put back.
    if (!m_link->Editing()) {
        const QString typed = m_control.EditorText();
        if (!StartEditing())
            return false;
        // Inserting a row shows the new row: the text changed stays.
        if (m_control.EditorText() != typed)
            m_control.ShowEditorText(typed);
    }
    // Must come last: a reload caused by entering edit state clears the mark.
    m_link->SetModified();
    return true;
}

void TFieldEditor::FocusIn()
{
    m_link->TakeOverPendingEdits();
    // The edit text (it may differ from the display text), before the control selects it.
    if (!m_link->Modified())
        showField();
}

void TFieldEditor::FocusOut(Qt::FocusReason reason)
{
    if (TFieldDataLink::LeavesControl(reason))
        WriteOnLeave();
    // After a refused write the mark is still set, so the typed text stays; after a successful one
    // the display text replaces the edit text.
    if (!m_link->Modified())
        showField();
}

void TFieldEditor::WriteOnLeave()
{
    try {
        m_link->UpdateRecord();
    } catch (...) {
        m_control.WriteRefused();
        // Deferred to the event loop so that the focus change under way can finish first; with the
        // widget as context, the call is dropped if the widget is gone.
        if (!m_widget->hasFocus())
            QTimer::singleShot(0, m_widget, [widget = m_widget] { widget->setFocus(); });
        QuilletApplication::HandleException();
    }
}

void TFieldEditor::writeField()
{
    // Errors of SetText are not caught here: they must reach UpdateRecord() so that it keeps the
    // mark.
    if (TField *field = m_link->Field())
        field->SetText(m_control.EditorText());
}

void TFieldEditor::showField()
{
    // Stays empty when there is no field or reading it raises.
    QString shown;
    if (const TField *field = m_link->Field()) {
        try {
            shown = m_widget->hasFocus() && m_link->CanModify() ? field->Text() : field->DisplayText();
        } catch (...) {
            QuilletApplication::HandleException();
        }
    }
    m_control.ShowEditorText(shown);
    // Whether the field can be changed may differ after a reload, for instance once the table has
    // opened.
    ApplyReadOnly();
}
