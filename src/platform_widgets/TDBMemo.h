#pragma once

#include "TFieldDataLink.h"
#include "TMemo.h"

class TDataSource;
class TField;

// A multi-line edit of a text field of the current row, with the edit rules of TFieldEditor:
// typing (Return included) puts the row into edit state, the text reaches the field when the memo
// is left or the row is about to be posted, Escape drops what was typed. Tab moves the focus on.
// A text stored with CR LF line ends keeps them.
class TDBMemo : public TMemo, private TFieldEditorControl
{
    Q_OBJECT

public:
    explicit TDBMemo(QWidget *parent = nullptr);

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &fieldName);
    TField *Field() const;

    bool ReadOnly() const { return m_editor->ReadOnly(); }
    void setReadOnly(bool readOnly);

    bool Modified() const;
    void Reset();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertPastedText(const QString &text) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString EditorText() const override;
    void ShowEditorText(const QString &text) override;
    void SetEditorReadOnly(bool readOnly) override { QPlainTextEdit::setReadOnly(readOnly); }
    void SelectEditorText() override { selectAll(); }
    // A refused write leaves the caret where it was (unlike TDBEdit): a whole note selected would
    // be one key away from gone.

    void userEdited();

    TFieldEditor *m_editor;
    bool m_loading = false;
    bool m_crlf = false; // the stored text separates its lines with CR LF
};
