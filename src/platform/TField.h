#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <variant>

class TClientDataSet;

enum class TFieldType
{
    ftInteger, // 32-bit signed
    ftBoolean,
    ftString,  // text with a capacity in ANSI (CP932) bytes
    ftMemo,    // text without a limit
};

// One stored value of a row. monostate is null.
using TCell = std::variant<std::monostate, qint32, bool, QString>;

struct TFieldDef
{
    QString Name;
    TFieldType DataType = TFieldType::ftInteger;
    int Size = 0; // capacity in ANSI bytes, for ftString
    bool Calculated = false;
    bool Visible = true;
    QString DisplayLabel; // empty: the field name
    int DisplayWidth = 0; // in characters; 0: from the size
};

// A column of a TClientDataSet, bound to the data set's current record. Reads of a record that
// holds no value give the type's empty value (0, false, empty text); writes need the data set in
// edit or insert state (or, for a calculated field, inside its OnCalcFields handler).
class TField
{
public:
    // Get-text: text is the stored value as text on entry; the handler may replace it.
    using TFieldGetTextEvent = std::function<void(TField *Sender, QString &Text, bool DisplayText)>;
    using TFieldSetTextEvent = std::function<void(TField *Sender, const QString &Text)>;

    TField(TClientDataSet *dataSet, int index, TFieldDef def);

    const QString &FieldName() const { return m_def.Name; }
    TFieldType DataType() const { return m_def.DataType; }
    int Size() const { return m_def.Size; }
    bool Calculated() const { return m_def.Calculated; }
    int Index() const { return m_index; }
    TClientDataSet *DataSet() const { return m_dataSet; }

    bool Visible() const { return m_def.Visible; }
    void SetVisible(bool visible) { m_def.Visible = visible; }
    QString DisplayLabel() const { return m_def.DisplayLabel.isEmpty() ? m_def.Name : m_def.DisplayLabel; }
    int DisplayWidth() const;

    bool IsNull() const;
    qint32 AsInteger() const;
    bool AsBoolean() const;
    QString AsString() const;
    QVariant Value() const; // invalid QVariant for null

    void SetAsInteger(qint32 value);
    void SetAsBoolean(bool value);
    void SetAsString(const QString &value);
    void SetValue(const QVariant &value); // invalid or null QVariant clears
    void Clear();

    // Text for editing and for display: the stored value as text, passed through OnGetText.
    QString Text() const;
    QString DisplayText() const;
    // Takes text typed by the user: through OnSetText when set, else as the value's text.
    void SetText(const QString &text);

    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // Conversions between a stored value and this field's idea of it.
    static QString cellToString(const TCell &cell);
    TCell cellFromString(const QString &text) const;

private:
    TCell cell() const;
    void setCell(TCell value);
    QString textOf(bool displayText) const;

    TClientDataSet *m_dataSet;
    int m_index;
    TFieldDef m_def;
};
