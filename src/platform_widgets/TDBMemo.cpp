/*
 * Shows a text field of the current row in a multi-line editor and writes it back through a
 * TFieldDataLink. DataChange loads the field into the editor, a text change leads to userEdited,
 * which starts the row's edit and marks the link as modified, and UpdateData makes updateData copy
 * the text into the field. Loads and typing both raise textChanged, so m_loading tells them apart.
 * m_crlf carries the line-end style from the load to the later write.
 */
#include "TDBMemo.h"

#include "QuilletApplication.h"
#include "TClientDataSet.h"
#include "TField.h"
#include "TFieldDataLink.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTimer>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kLf = QStringLiteral("\n");

} // namespace

TDBMemo::TDBMemo(QWidget *parent)
    : TMemo(parent)
    , m_link(new TFieldDataLink(this))
{
    setTabChangesFocus(true);
    connect(m_link, &TFieldDataLink::DataChange, this, &TDBMemo::dataChange);
    connect(m_link, &TFieldDataLink::EditingChange, this, &TDBMemo::applyReadOnly);
    connect(m_link, &TFieldDataLink::UpdateData, this, &TDBMemo::updateData);
    connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::userEdited);
    applyReadOnly();
}

TDataSource *TDBMemo::DataSource() const
{
    return m_link->DataSource();
}

void TDBMemo::SetDataSource(TDataSource *source)
{
    m_link->SetDataSource(source);
}

QString TDBMemo::DataField() const
{
    return m_link->FieldName();
}

void TDBMemo::SetDataField(const QString &fieldName)
{
    m_link->SetFieldName(fieldName);
}

TField *TDBMemo::Field() const
{
    return m_link->Field();
}

void TDBMemo::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    applyReadOnly();
}

bool TDBMemo::Modified() const
{
    return m_link->Modified();
}

void TDBMemo::Reset()
{
    m_link->Reset();
}

void TDBMemo::applyReadOnly()
{
    // Calls the base class by name, because this class's own setReadOnly would come back here
    // without end.
    QPlainTextEdit::setReadOnly(m_readOnly || !m_link->CanModify());
}

bool TDBMemo::startEditing()
{
    try {
        return m_link->Edit();
    } catch (...) {
        QuilletApplication::HandleException();
        return false;
    }
}

void TDBMemo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_link->Modified()) {
        m_link->Reset();
        selectAll();
        event->accept();
        return;
    }
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The edit is started before the key changes the text. If it is refused, the key is swallowed
    // and the memo keeps showing the field.
    if (!isReadOnly() && (newLine || TFieldDataLink::IsEditingKey(event)) && !startEditing()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::inputMethodEvent(QInputMethodEvent *event)
{
    // Text still being composed counts as a change too, so the edit starts with the composition
    // and not only at its commit.
    const bool changes = !event->commitString().isEmpty() || !event->preeditString().isEmpty();
    if (changes && !isReadOnly() && !startEditing()) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void TDBMemo::insertPastedText(const QString &text)
{
    if (!startEditing())
        return;
    TMemo::insertPastedText(text);
}

// Every change of the text that was not a load from the field is the user's.
void TDBMemo::userEdited()
{
    if (m_loading)
        return;
    // Reached by changes that did not start the edit beforehand. Starting it can reload the field
    // over the new text, so the text is saved first and put back afterwards, with m_loading set to
    // keep the restore from being taken as another edit.
    if (!m_link->Editing()) {
        const QString typed = toPlainText();
        if (!startEditing()) {
            // Not from inside the document's own change notification.
            QTimer::singleShot(0, this, [this] { m_link->Reset(); });
            return;
        }
        if (toPlainText() != typed) {
            QScopedValueRollback<bool> loading(m_loading, true);
            setPlainText(typed);
        }
    }
    m_link->SetModified();
}

void TDBMemo::focusInEvent(QFocusEvent *event)
{
    m_link->TakeOverPendingEdits();
    // The field's text depends on the focus, so unmodified text is loaded again on entry, and
    // likewise on leaving. Modified text is left alone because a reload would overwrite it.
    if (!m_link->Modified())
        dataChange();
    QPlainTextEdit::focusInEvent(event);
}

void TDBMemo::focusOutEvent(QFocusEvent *event)
{
    const bool leaving = TFieldDataLink::LeavesControl(event->reason());
    QPlainTextEdit::focusOutEvent(event);
    if (leaving)
        writeOnLeave();
    if (!m_link->Modified())
        dataChange();
}

void TDBMemo::writeOnLeave()
{
    try {
        m_link->UpdateRecord();
    } catch (...) {
        // Taking the focus back waits until the present focus change is finished. The user then
        // returns to the text that could not be written.
        if (!hasFocus())
            QTimer::singleShot(0, this, [this] { setFocus(); });
        QuilletApplication::HandleException();
    }
}

void TDBMemo::updateData()
{
    TField *field = m_link->Field();
    if (!field)
        return;
    QString text = toPlainText();
    // The editor knows only LF; a text stored with CR LF keeps its line ends.
    if (m_crlf)
        text.replace(kLf, kCrLf);
    field->SetText(text);
}

void TDBMemo::dataChange()
{
    QString shown;
    if (const TField *field = m_link->Field()) {
        try {
            shown = hasFocus() && m_link->CanModify() ? field->Text() : field->DisplayText();
        } catch (...) {
            QuilletApplication::HandleException();
        }
    }
    // Must be tested before the next line removes the CR LF pairs. A stored "a\r\nb" is edited as
    // "a\nb", and updateData turns it back.
    m_crlf = shown.contains(kCrLf);
    shown.replace(kCrLf, kLf);
    // Equal text is not set again, because setPlainText would reset the cursor and the undo
    // history.
    if (toPlainText() != shown) {
        QScopedValueRollback<bool> loading(m_loading, true);
        setPlainText(shown);
    }
    applyReadOnly();
}
