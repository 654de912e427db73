/*
 * Binds a line edit to a field through a TFieldDataLink. Keys and input method text first ask the
 * link for edit state, then change the text, and userEdited() marks the link modified. The text is
 * written when the focus leaves or Return is pressed: writeOnLeave() calls UpdateRecord(), and
 * updateData() hands over the text when the link signals for it. In the other direction
 * dataChange() shows the field's value. Errors are reported inside these steps, and refused input
 * is dropped.
 */
#include "TDBEdit.h"

#include "DialogService.h"
#include "QuilletApplication.h"
#include "TClientDataSet.h"
#include "TField.h"
#include "TFieldDataLink.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QProxyStyle>
#include <QTimer>

namespace {

// Changes only the two password hints of the style it wraps; a mask delay of 0 hides each
// character as soon as it is typed.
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
    , m_link(new TFieldDataLink(this))
{
    connect(m_link, &TFieldDataLink::DataChange, this, &TDBEdit::dataChange);
    connect(m_link, &TFieldDataLink::EditingChange, this, &TDBEdit::applyReadOnly);
    connect(m_link, &TFieldDataLink::UpdateData, this, &TDBEdit::updateData);
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::userEdited);
    connect(this, &QLineEdit::returnPressed, this, &TDBEdit::writeOnLeave);
    applyReadOnly();
}

TDataSource *TDBEdit::DataSource() const
{
    return m_link->DataSource();
}

void TDBEdit::SetDataSource(TDataSource *source)
{
    m_link->SetDataSource(source);
}

QString TDBEdit::DataField() const
{
    return m_link->FieldName();
}

void TDBEdit::SetDataField(const QString &fieldName)
{
    m_link->SetFieldName(fieldName);
}

TField *TDBEdit::Field() const
{
    return m_link->Field();
}

void TDBEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    applyReadOnly();
}

void TDBEdit::SetPasswordChar(QChar mask)
{
    if (mask.isNull()) {
        setEchoMode(QLineEdit::Normal);
        setStyle(nullptr);
        return;
    }
    // setStyle() does not take ownership, so the edit is made the parent and deletes the style
    // with itself.
    auto *style = new PasswordCharStyle(mask);
    style->setParent(this);
    setStyle(style);
    setEchoMode(QLineEdit::Password);
}

bool TDBEdit::Modified() const
{
    return m_link->Modified();
}

void TDBEdit::Reset()
{
    m_link->Reset();
}

void TDBEdit::applyReadOnly()
{
    // m_readOnly keeps the caller's wish apart from what the link permits, so a field that becomes
    // modifiable does not unlock an edit set read-only.
    QLineEdit::setReadOnly(m_readOnly || !m_link->CanModify());
}

// False means either a refusal or an error already reported here, so callers need only drop the
// input.
bool TDBEdit::startEditing()
{
    try {
        return m_link->Edit();
    } catch (...) {
        QuilletApplication::HandleException();
        return false;
    }
}

// Only what an integer can hold is typed into an integer field.
bool TDBEdit::acceptsCharacters(const QString &text) const
{
    const TField *field = m_link->Field();
    if (!field || field->DataType() != TFieldType::ftInteger)
        return true;
    // Checks characters, not their order: "-12" and "1-2" both pass, "1.5" fails at the dot, and
    // empty text passes.
    for (const QChar c : text) {
        if (!c.isDigit() && c != QLatin1Char('+') && c != QLatin1Char('-'))
            return false;
    }
    return true;
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    // Escape is used up only while there is a change to take back; otherwise it goes on to
    // QLineEdit.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_link->Modified()) {
        m_link->Reset();
        selectAll();
        event->accept();
        return;
    }
    if (!isReadOnly() && TFieldDataLink::IsEditingKey(event)) {
        if (!acceptsCharacters(event->text())) {
            MessageBeep();
            event->accept();
            return;
        }
        // The row goes into edit state before the key changes the text: on an empty table that
        // inserts a row, which must not wipe out the key.
        if (!startEditing()) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TDBEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // Text still being composed counts as a change, so the row is in edit state before the first
    // commit.
    const bool changes = !event->commitString().isEmpty() || !event->preeditString().isEmpty();
    if (changes && !isReadOnly() && !startEditing()) {
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

// Also reached by changes that bypass the keyboard (a paste from the context menu, a drop).
void TDBEdit::userEdited(const QString &text)
{
    if (!m_link->Editing()) {
        if (!startEditing()) {
            m_link->Reset();
            return;
        }
        // Edit() may have refreshed the edit from the field, so the user's text is put back.
        // setText() does not emit textEdited, so this does not call userEdited() again.
        if (this->text() != text)
            setText(text);
    }
    m_link->SetModified();
}

void TDBEdit::focusInEvent(QFocusEvent *event)
{
    m_link->TakeOverPendingEdits();
    // Show the edit text (it may differ from the display text) before Qt selects it.
    if (!m_link->Modified())
        dataChange();
    QLineEdit::focusInEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    const bool leaving = TFieldDataLink::LeavesControl(event->reason());
    QLineEdit::focusOutEvent(event);
    if (leaving)
        writeOnLeave();
    // The focus is gone by now, so dataChange() switches to the display text. While the link still
    // reports a change, the typed text is left alone.
    if (!m_link->Modified())
        dataChange();
}

void TDBEdit::writeOnLeave()
{
    try {
        m_link->UpdateRecord();
    } catch (...) {
        // The text stays as typed, selected, and the focus comes back to it once the error is shown.
        selectAll();
        // After Return the edit still has the focus and needs no timer. On a real leave the focus
        // change is still under way, so setFocus() waits for the event loop.
        if (!hasFocus())
            QTimer::singleShot(0, this, [this] { setFocus(); });
        QuilletApplication::HandleException();
    }
}

void TDBEdit::updateData()
{
    if (TField *field = m_link->Field())
        field->SetText(text());
}

void TDBEdit::dataChange()
{
    // Stays empty without a field or when reading it throws.
    QString shown;
    if (const TField *field = m_link->Field()) {
        try {
            // The editable form appears only with the focus and a modifiable field; a field that
            // cannot be modified keeps its display text even when focused.
            shown = hasFocus() && m_link->CanModify() ? field->Text() : field->DisplayText();
        } catch (...) {
            QuilletApplication::HandleException();
        }
    }
    // Setting the same text again would move the caret of someone typing.
    if (text() != shown)
        setText(shown);
    applyReadOnly();
}
