/*
 * Binds a multi-line text to a field through a TFieldEditor, which is consulted on keys, composed
 * text, pastes and focus changes. Line ends are converted on the way in and out, and the kind the
 * field used is remembered between the two. Loads are flagged, because the widget's change signal
 * does not tell them from typing.
 */
#include "TDBMemo.h"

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
    , m_editor(new TFieldEditor(this, *this))
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::userEdited);
    m_editor->ApplyReadOnly();
}

TDataSource *TDBMemo::DataSource() const
{
    return m_editor->Link()->DataSource();
}

void TDBMemo::SetDataSource(TDataSource *source)
{
    m_editor->Link()->SetDataSource(source);
}

QString TDBMemo::DataField() const
{
    return m_editor->Link()->FieldName();
}

void TDBMemo::SetDataField(const QString &fieldName)
{
    m_editor->Link()->SetFieldName(fieldName);
}

TField *TDBMemo::Field() const
{
    return m_editor->Link()->Field();
}

void TDBMemo::setReadOnly(bool readOnly)
{
    m_editor->SetReadOnly(readOnly);
}

bool TDBMemo::Modified() const
{
    return m_editor->Link()->Modified();
}

void TDBMemo::Reset()
{
    m_editor->Link()->Reset();
}

void TDBMemo::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter insert a line here, so they count as editing keys whatever IsEditingKey
    // says of them.
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!m_editor->KeyPress(event, newLine || TFieldDataLink::IsEditingKey(event)))
        QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::inputMethodEvent(QInputMethodEvent *event)
{
    if (!m_editor->InputMethodRefused(event))
        QPlainTextEdit::inputMethodEvent(event);
}

void TDBMemo::insertPastedText(const QString &text)
{
    if (!m_editor->StartEditing())
        return;
    TMemo::insertPastedText(text);
}

// Every change of the text that was not a load from the field is the user's.
void TDBMemo::userEdited()
{
    if (m_loading)
        return;
    // Not from inside the document's own change notification.
    if (!m_editor->TextChangedByUser())
        QTimer::singleShot(0, this, [this] { m_editor->Link()->Reset(); });
}

void TDBMemo::focusInEvent(QFocusEvent *event)
{
    m_editor->FocusIn();
    QPlainTextEdit::focusInEvent(event);
}

void TDBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    m_editor->FocusOut(event->reason());
}

// The editor knows only LF; a text stored with CR LF keeps its line ends.
QString TDBMemo::EditorText() const
{
    QString text = toPlainText();
    // toPlainText separates lines with LF alone, so no CR is doubled: "a\nb" goes back as
    // "a\r\nb".
    if (m_crlf)
        text.replace(kLf, kCrLf);
    return text;
}

void TDBMemo::ShowEditorText(const QString &text)
{
    // Set even when the text below is unchanged: "a\r\nb" and "a\nb" look the same in the widget
    // but must be read back differently.
    m_crlf = text.contains(kCrLf);
    QString shown = text;
    shown.replace(kCrLf, kLf);
    if (toPlainText() != shown) {
        // setPlainText emits textChanged before it returns; the flag keeps userEdited from taking
        // the load for typing.
        QScopedValueRollback<bool> loading(m_loading, true);
        setPlainText(shown);
    }
}
