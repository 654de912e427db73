/*
 * Ties a control to one field of a data source and carries signals both ways. Changes in the table
 * end in recordChanged, which drops the pending change and has the control show the field; a
 * request to write comes in through UpdateRecord, which passes it to the control only while
 * m_modified is set. The field is looked up by name at each use, so no pointer to it is kept
 * across a change of table.
 */
#include "TFieldDataLink.h"

#include "DialogService.h"
#include "QuilletApplication.h"
#include "TClientDataSet.h"
#include "TField.h"

#include <QKeyEvent>
#include <QKeySequence>

TFieldDataLink::TFieldDataLink(QObject *parent)
    : QObject(parent)
{
}

void TFieldDataLink::SetDataSource(TDataSource *source)
{
    if (m_source == source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &TDataSource::DataSetChanged, this, &TFieldDataLink::recordChanged);
        connect(m_source, &TDataSource::Scrolled, this, &TFieldDataLink::recordChanged);
        connect(m_source, &TDataSource::FieldChanged, this, &TFieldDataLink::fieldChanged);
        // Entering edit state keeps what is being typed; leaving it comes with DataSetChanged.
        connect(m_source, &TDataSource::StateChanged, this, [this] {
            // With the table still open, the move from browse to edit must not wipe the first
            // typed character. Once it is closed there is no field, so the pending change is
            // dropped and the control refreshed.
            if (!Active())
                recordChanged();
            emit EditingChange();
        });
        connect(m_source, &TDataSource::UpdateData, this, &TFieldDataLink::UpdateRecord);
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
    recordChanged();
    emit EditingChange();
}

TClientDataSet *TFieldDataLink::DataSet() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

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
    // CanModify has found a field, so m_source is not null here. The result is read back from the
    // table's state, not assumed from the call.
    if (!Editing())
        m_source->Edit();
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
    emit UpdateData();
    // Cleared only after the signal: an error raised by the control skips this line, and the
    // change can be written later.
    m_modified = false;
}

void TFieldDataLink::recordChanged()
{
    m_modified = false;
    emit DataChange();
}

void TFieldDataLink::fieldChanged(TField *field)
{
    // A null field is taken as a change to any field. A change to another field leaves the text
    // typed here alone.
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
    // Catches both keys with modifiers that match none of the sequences above.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    const QString text = event->text();
    if (text.isEmpty() || (event->modifiers() & Qt::ControlModifier))
        return false;
    // Return and Tab carry control characters as text and give false; a letter or a space gives
    // true.
    return text.front().isPrint();
}

bool ConfirmRecordDelete()
{
    return MessageDlg(nullptr, QStringLiteral("レコードを削除しますか?"), mtConfirmation, mbOK | mbCancel) == mrOk;
}

void TFieldDataLink::TakeOverPendingEdits()
{
    try {
        // Asking the table reaches the other controls on the row, while this link's own
        // UpdateRecord would write just its own change.
        if (TClientDataSet *dataSet = DataSet())
            dataSet->UpdateRecord();
    } catch (...) {
        QuilletApplication::HandleException();
    }
}
