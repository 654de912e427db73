#pragma once

#include "TMemo.h"

class TDataSource;
class TField;
class TFieldDataLink;

// A multi-line edit of a text field of the current row, with the rules of TDBEdit: typing puts
// the row into edit state, the text reaches the field when the memo is left or the row is about
// to be posted, Escape drops what was typed. Tab moves the focus on.
class TDBMemo : public TMemo
{
    Q_OBJECT

public:
    explicit TDBMemo(QWidget *parent = nullptr);

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &fieldName);
    TField *Field() const;

    bool ReadOnly() const { return m_readOnly; }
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
    bool startEditing();
    void userEdited();
    void dataChange();
    void updateData();
    void writeOnLeave();
    void applyReadOnly();

    TFieldDataLink *m_link;
    bool m_readOnly = false;
    bool m_loading = false;
    bool m_crlf = false; // the stored text separates its lines with CR LF
};
