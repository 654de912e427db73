/*
 * Keeps a check box and a Boolean field in step through a TFieldDataLink. Link signals bring the
 * field's value into the box by dataChange(), and a user's toggle goes the other way in
 * nextCheckState(). When a toggle throws, the box is read from the field again.
 */
#include "TDBCheckBox.h"

#include "QuilletApplication.h"
#include "TField.h"
#include "TFieldDataLink.h"

TDBCheckBox::TDBCheckBox(QWidget *parent)
    : TDBCheckBox(QString(), parent)
{
}

TDBCheckBox::TDBCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
    , m_link(new TFieldDataLink(this))
{
    connect(m_link, &TFieldDataLink::DataChange, this, &TDBCheckBox::dataChange);
    connect(m_link, &TFieldDataLink::EditingChange, this, &TDBCheckBox::dataChange);
}

TDataSource *TDBCheckBox::DataSource() const
{
    return m_link->DataSource();
}

void TDBCheckBox::SetDataSource(TDataSource *source)
{
    m_link->SetDataSource(source);
}

QString TDBCheckBox::DataField() const
{
    return m_link->FieldName();
}

void TDBCheckBox::SetDataField(const QString &fieldName)
{
    m_link->SetFieldName(fieldName);
}

TField *TDBCheckBox::Field() const
{
    return m_link->Field();
}

// Called by a click or the space bar before the box changes: the field decides.
void TDBCheckBox::nextCheckState()
{
    if (m_readOnly)
        return;
    try {
        if (!m_link->Edit())
            return;
        // The toggle follows Edit(), so a refresh that Edit() sets off cannot undo it: an
        // unchecked box turns checked here, then true is written.
        QCheckBox::nextCheckState();
        if (TField *field = m_link->Field())
            field->SetAsBoolean(isChecked());
    } catch (...) {
        dataChange();
        QuilletApplication::HandleException();
    }
}

void TDBCheckBox::dataChange()
{
    const TField *field = m_link->Field();
    bool checked = false;
    try {
        checked = field && field->AsBoolean();
    } catch (...) {
        QuilletApplication::HandleException();
    }
    // setChecked() does not pass through nextCheckState(), so showing a value never writes it
    // back.
    if (isChecked() != checked)
        setChecked(checked);
}
