/*
 * Keeps a label showing the display text of one field. The link emits DataChange when the source,
 * field name, row or value changes, and dataChange then reads the field afresh; nothing here
 * writes to the table.
 */
#include "TDBText.h"

#include "QuilletApplication.h"
#include "TField.h"
#include "TFieldDataLink.h"

TDBText::TDBText(QWidget *parent)
    : QLabel(parent)
    , m_link(new TFieldDataLink(this))
{
    setTextFormat(Qt::PlainText); // user data, never markup
    connect(m_link, &TFieldDataLink::DataChange, this, &TDBText::dataChange);
}

TDataSource *TDBText::DataSource() const
{
    return m_link->DataSource();
}

void TDBText::SetDataSource(TDataSource *source)
{
    m_link->SetDataSource(source);
}

QString TDBText::DataField() const
{
    return m_link->FieldName();
}

void TDBText::SetDataField(const QString &fieldName)
{
    m_link->SetFieldName(fieldName);
}

TField *TDBText::Field() const
{
    return m_link->Field();
}

void TDBText::dataChange()
{
    QString shown;
    if (const TField *field = m_link->Field()) {
        try {
            shown = field->DisplayText();
        } catch (...) {
            // The failed read leaves shown empty, so the label is cleared instead of keeping the
            // previous text.
            QuilletApplication::HandleException();
        }
    }
    if (text() != shown)
        setText(shown);
}
