#pragma once

#include <QCheckBox>

class TDataSource;
class TField;
class TFieldDataLink;

// A check box bound to a Boolean field of the current row. A toggle by the user puts the row into
// edit state and writes the field at once; the row is posted by the table's usual paths.
class TDBCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit TDBCheckBox(QWidget *parent = nullptr);
    explicit TDBCheckBox(const QString &text, QWidget *parent = nullptr);

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &fieldName);
    TField *Field() const;

    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

protected:
    void nextCheckState() override;

private:
    void dataChange();

    TFieldDataLink *m_link;
    bool m_readOnly = false;
};
