#include "TField.h"

#include "AnsiCodePage.h"
#include "QuilletError.h"
#include "TClientDataSet.h"

TField::TField(TClientDataSet *dataSet, int index, TFieldDef def)
    : m_dataSet(dataSet), m_index(index), m_def(std::move(def))
{
}

int TField::DisplayWidth() const
{
    // An explicit width wins. Without one, a text field takes its byte capacity as a character
    // count, so Size 40 gives a width of 40.
    if (m_def.DisplayWidth > 0)
        return m_def.DisplayWidth;
    switch (m_def.DataType) {
    case TFieldType::ftString:
        return m_def.Size;
    case TFieldType::ftMemo:
        return 10;
    case TFieldType::ftBoolean:
        return 5;
    case TFieldType::ftInteger:
        return 10;
    }
    return 10;
}

TCell TField::cell() const
{
    return m_dataSet->readCell(m_index);
}

void TField::setCell(TCell value)
{
    // Text for an ftString field is cut to its byte capacity here, whichever setter it came from:
    // with Size 4, two double-byte characters fit. Memo text passes uncut.
    if (m_def.DataType == TFieldType::ftString) {
        if (auto *text = std::get_if<QString>(&value))
            *text = AnsiCodePage::truncateToBytes(*text, m_def.Size);
    }
    m_dataSet->writeCell(m_index, std::move(value));
}

bool TField::IsNull() const
{
    return std::holds_alternative<std::monostate>(cell());
}

qint32 TField::AsInteger() const
{
    const TCell &c = cell();
    if (const auto *i = std::get_if<qint32>(&c))
        return *i;
    if (const auto *b = std::get_if<bool>(&c))
        return *b ? 1 : 0;
    if (const auto *s = std::get_if<QString>(&c)) {
        bool ok = false;
        const qint32 v = s->trimmed().toInt(&ok);
        // An empty string reads as 0, but text that does not parse throws, so " 12 " gives 12 and
        // "abc" is an error.
        if (!ok && !s->isEmpty())
            throw QuilletError(QStringLiteral("「%1」は整数ではありません").arg(*s));
        return ok ? v : 0;
    }
    return 0;
}

bool TField::AsBoolean() const
{
    const TCell &c = cell();
    if (const auto *b = std::get_if<bool>(&c))
        return *b;
    if (const auto *i = std::get_if<qint32>(&c))
        return *i != 0;
    if (const auto *s = std::get_if<QString>(&c))
        return s->compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    return false;
}

QString TField::cellToString(const TCell &cell)
{
    if (const auto *s = std::get_if<QString>(&cell))
        return *s;
    if (const auto *i = std::get_if<qint32>(&cell))
        return QString::number(*i);
    // cellFromString accepts these same words, so a boolean field can be written to text and read
    // back.
    if (const auto *b = std::get_if<bool>(&cell))
        return *b ? QStringLiteral("True") : QStringLiteral("False");
    return {};
}

// Blank text becomes null in integer and boolean fields. Text and memo fields store blanks as
// typed and become null just for empty text.
TCell TField::cellFromString(const QString &text) const
{
    switch (m_def.DataType) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        // As in the class library the file format comes from, an emptied text field is null.
        if (text.isEmpty())
            return std::monostate {};
        return text;
    case TFieldType::ftInteger: {
        if (text.trimmed().isEmpty())
            return std::monostate {};
        bool ok = false;
        const qint32 v = text.trimmed().toInt(&ok);
        if (!ok)
            throw QuilletError(QStringLiteral("「%1」は項目 %2 に有効な整数ではありません").arg(text, m_def.Name));
        return v;
    }
    case TFieldType::ftBoolean: {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return std::monostate {};
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
            return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
            return false;
        throw QuilletError(QStringLiteral("「%1」は項目 %2 に有効な論理値ではありません").arg(text, m_def.Name));
    }
    }
    return std::monostate {};
}

QString TField::AsString() const
{
    return cellToString(cell());
}

QVariant TField::Value() const
{
    const TCell &c = cell();
    if (const auto *s = std::get_if<QString>(&c))
        return *s;
    if (const auto *i = std::get_if<qint32>(&c))
        return *i;
    if (const auto *b = std::get_if<bool>(&c))
        return *b;
    return {};
}

// The field's type decides what is stored, not the setter's: 5 becomes true in a boolean field and
// "5" in a text field.
void TField::SetAsInteger(qint32 value)
{
    switch (m_def.DataType) {
    case TFieldType::ftInteger:
        setCell(value);
        break;
    case TFieldType::ftBoolean:
        setCell(value != 0);
        break;
    default:
        setCell(QString::number(value));
        break;
    }
}

void TField::SetAsBoolean(bool value)
{
    switch (m_def.DataType) {
    case TFieldType::ftBoolean:
        setCell(value);
        break;
    case TFieldType::ftInteger:
        setCell(qint32(value ? 1 : 0));
        break;
    default:
        setCell(value ? QStringLiteral("True") : QStringLiteral("False"));
        break;
    }
}

void TField::SetAsString(const QString &value)
{
    setCell(cellFromString(value));
}

void TField::SetValue(const QVariant &value)
{
    // Tested before the type, because a null variant can still carry a type id and would otherwise
    // be stored as 0 or false.
    if (!value.isValid() || value.isNull()) {
        Clear();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        SetAsBoolean(value.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        SetAsInteger(static_cast<qint32>(value.toLongLong()));
        return;
    // Other types, doubles among them, go by their text, so 2.5 for an integer field is refused in
    // cellFromString.
    default:
        SetAsString(value.toString());
        return;
    }
}

void TField::Clear()
{
    setCell(std::monostate {});
}

QString TField::textOf(bool displayText) const
{
    QString text = AsString();
    // The handler gets a local copy, so replacing the text changes what is shown and not the
    // stored cell.
    if (OnGetText)
        OnGetText(const_cast<TField *>(this), text, displayText);
    return text;
}

QString TField::Text() const
{
    return textOf(false);
}

QString TField::DisplayText() const
{
    return textOf(true);
}

void TField::SetText(const QString &text)
{
    // A handler replaces the default, so it must store the value itself, for example with
    // SetAsString; calling SetText from it would recurse.
    if (OnSetText)
        OnSetText(this, text);
    else
        SetAsString(text);
}
