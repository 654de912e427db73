#pragma once

#include "TFieldDataLink.h"

#include <QLineEdit>

class TDataSource;
class TField;

// A one-line edit of a field of the current row, with the edit rules of TFieldEditor: it shows the
// field's display text, and its edit text while it has the focus. Typing puts the row into edit
// state; what was typed reaches the field when the edit is left, when Return is pressed, or when
// the table is about to post the row (so a post fired by a scroll keeps it). Escape drops what was
// typed. An integer field takes only what an integer can hold.
//
// The field's capacity is in bytes of the ANSI code page, so the edit does not count characters:
// the field cuts an over-long text when it is written, and the edit then shows what was kept.
class TDBEdit : public QLineEdit, private TFieldEditorControl
{
    Q_OBJECT

public:
    explicit TDBEdit(QWidget *parent = nullptr);

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &fieldName);
    TField *Field() const;

    bool ReadOnly() const { return m_editor->ReadOnly(); }
    void setReadOnly(bool readOnly);
    // Each character shown as this one (for passwords); a null character shows the text.
    void SetPasswordChar(QChar mask);

    bool Modified() const; // typed and not yet written into the field
    void Reset(); // drops what was typed and shows the field again

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString EditorText() const override { return text(); }
    void ShowEditorText(const QString &text) override;
    void SetEditorReadOnly(bool readOnly) override { QLineEdit::setReadOnly(readOnly); }
    void SelectEditorText() override { selectAll(); }
    void WriteRefused() override { selectAll(); }

    bool acceptsCharacters(const QString &text) const;
    void userEdited();

    TFieldEditor *m_editor;
};
