/*
 * Ties a one-line edit to a field by placing a TFieldEditor between Qt's events and QLineEdit. The
 * editor can keep a key or composed text from the base class, and it reads and sets the text
 * through the TFieldEditorControl overrides. Its link holds the field binding, so the property
 * methods forward there. A proxy style supplies the mask character for passwords.
 */
#include "TDBEdit.h"

#include "DialogService.h"
#include "TField.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QProxyStyle>

namespace {

class PasswordCharStyle : public QProxyStyle
{
public:
    explicit PasswordCharStyle(QChar mask)
        : m_mask(mask)
    {
    }

    int styleHint(
        StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return m_mask.unicode();
        // No delay, so a typed character is masked at once.
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar m_mask;
};

} // namespace

TDBEdit::TDBEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_editor(new TFieldEditor(this, *this))
{
    // textEdited fires for the user's changes only, so the setText in ShowEditorText does not come
    // back as typing.
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::userEdited);
    connect(this, &QLineEdit::returnPressed, m_editor, &TFieldEditor::WriteOnLeave);
    m_editor->ApplyReadOnly();
}

TDataSource *TDBEdit::DataSource() const
{
    return m_editor->Link()->DataSource();
}

void TDBEdit::SetDataSource(TDataSource *source)
{
    m_editor->Link()->SetDataSource(source);
}

QString TDBEdit::DataField() const
{
    return m_editor->Link()->FieldName();
}

void TDBEdit::SetDataField(const QString &fieldName)
{
    m_editor->Link()->SetFieldName(fieldName);
}

TField *TDBEdit::Field() const
{
    return m_editor->Link()->Field();
}

void TDBEdit::setReadOnly(bool readOnly)
{
    m_editor->SetReadOnly(readOnly);
}

void TDBEdit::SetPasswordChar(QChar mask)
{
    if (mask.isNull()) {
        setEchoMode(QLineEdit::Normal);
        setStyle(nullptr);
        return;
    }
    auto *style = new PasswordCharStyle(mask);
    // setStyle does not take ownership; as a child of the edit, the style is deleted with it.
    style->setParent(this);
    setStyle(style);
    setEchoMode(QLineEdit::Password);
}

bool TDBEdit::Modified() const
{
    return m_editor->Link()->Modified();
}

void TDBEdit::Reset()
{
    m_editor->Link()->Reset();
}

// Only what an integer can hold is typed into an integer field.
bool TDBEdit::acceptsCharacters(const QString &text) const
{
    const TField *field = m_editor->Link()->Field();
    if (!field || field->DataType() != TFieldType::ftInteger)
        return true;
    // Each character is judged alone: "-5" passes, "1.5" is refused at the dot.
    for (const QChar c : text) {
        if (!c.isDigit() && c != QLatin1Char('+') && c != QLatin1Char('-'))
            return false;
    }
    return true;
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    const bool changesText = TFieldDataLink::IsEditingKey(event);
    // When the editor refuses edits, the key is left to KeyPress below, so this beep means a wrong
    // character and nothing else.
    if (changesText && !m_editor->Refuses() && !acceptsCharacters(event->text())) {
        MessageBeep();
        event->accept();
        return;
    }
    if (!m_editor->KeyPress(event, changesText))
        QLineEdit::keyPressEvent(event);
}

void TDBEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!m_editor->InputMethodRefused(event))
        QLineEdit::inputMethodEvent(event);
}

// Also reached by changes that bypass the keyboard (a paste from the context menu, a drop).
void TDBEdit::userEdited()
{
    if (!m_editor->TextChangedByUser())
        m_editor->Link()->Reset();
}

void TDBEdit::focusInEvent(QFocusEvent *event)
{
    // Runs before the base class, whose select-all on Tab would be lost if the text were replaced
    // afterwards.
    m_editor->FocusIn();
    QLineEdit::focusInEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    m_editor->FocusOut(event->reason());
}

void TDBEdit::ShowEditorText(const QString &shown)
{
    // setText moves the cursor and clears the selection and undo history, so an unchanged text is
    // left alone.
    if (text() != shown)
        setText(shown);
}
