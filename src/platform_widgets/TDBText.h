#pragma once

#include <QLabel>

class TDataSource;
class TField;
class TFieldDataLink;

// A label showing the display text of a field of the current row.
class TDBText : public QLabel
{
    Q_OBJECT

public:
    explicit TDBText(QWidget *parent = nullptr);

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &fieldName);
    TField *Field() const;

private:
    void dataChange();

    TFieldDataLink *m_link;
};
