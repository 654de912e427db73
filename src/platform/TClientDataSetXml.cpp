// The XML data packet of a table, the text form other programs read:
//
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//   <DATAPACKET Version="2.0">
//   <METADATA><FIELDS>
//   <FIELD attrname="RECID" fieldtype="i4"/>                       integer
//   <FIELD attrname="TITLE" fieldtype="string" WIDTH="80"/>         text with its byte capacity
//   <FIELD attrname="TYPEENTRY" fieldtype="boolean"/>               TRUE or FALSE
//   <FIELD attrname="REMARKS" fieldtype="bin.hex" SUBTYPE="Text"/>  memo
//   </FIELDS><PARAMS/></METADATA>
//   <ROWDATA>
//   <ROW RECID="1" TITLE="..." TYPEENTRY="FALSE"/>                  a null value has no attribute
//   </ROWDATA>
//   </DATAPACKET>

#include "ReplacingFileWriter.h"
#include "TClientDataSet.h"

namespace {

// Attribute text: markup characters as entities, line breaks and tabs as character references
// so that a reader keeps them; the other control characters cannot appear in XML 1.0 at all.
void appendEscaped(QString &out, const QString &text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\t':
            out += QLatin1String("&#9;");
            break;
        case '\n':
            out += QLatin1String("&#10;");
            break;
        case '\r':
            out += QLatin1String("&#13;");
            break;
        default:
            if (c.unicode() >= 0x20 && c.unicode() != 0xFFFE && c.unicode() != 0xFFFF)
                out += c;
            break;
        }
    }
}

QString fieldDefinition(const TField *field)
{
    QString line = QStringLiteral("<FIELD attrname=\"");
    appendEscaped(line, field->FieldName());
    switch (field->DataType()) {
    case TFieldType::ftInteger:
        line += QLatin1String("\" fieldtype=\"i4\"/>");
        break;
    case TFieldType::ftBoolean:
        line += QLatin1String("\" fieldtype=\"boolean\"/>");
        break;
    case TFieldType::ftString:
        line += QStringLiteral("\" fieldtype=\"string\" WIDTH=\"%1\"/>").arg(field->Size());
        break;
    case TFieldType::ftMemo:
        line += QLatin1String("\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>");
        break;
    }
    return line + QLatin1Char('\n');
}

constexpr qsizetype kChunkChars = 64 * 1024;

} // namespace

void TClientDataSet::SaveToXmlFile(const QString &fileName) const
{
    requireActive();
    ReplacingFileWriter out(fileName);

    std::vector<const TField *> stored;
    for (const auto &field : m_fields) {
        if (!field->Calculated())
            stored.push_back(field.get());
    }

    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                  "<DATAPACKET Version=\"2.0\">\n<METADATA>\n<FIELDS>\n");
    for (const TField *field : stored)
        text += fieldDefinition(field);
    text += QLatin1String("</FIELDS>\n<PARAMS/>\n</METADATA>\n<ROWDATA>\n");

    for (const Handle handle : m_view) {
        text += QLatin1String("<ROW");
        for (const TField *field : stored) {
            const TCell cell = m_rows.cell(static_cast<size_t>(handle), static_cast<size_t>(field->Index()));
            if (std::holds_alternative<std::monostate>(cell))
                continue;
            text += QLatin1Char(' ');
            appendEscaped(text, field->FieldName());
            text += QLatin1String("=\"");
            if (const auto *b = std::get_if<bool>(&cell))
                text += *b ? QLatin1String("TRUE") : QLatin1String("FALSE");
            else
                appendEscaped(text, TField::cellToString(cell));
            text += QLatin1Char('"');
        }
        text += QLatin1String("/>\n");
        if (text.size() >= kChunkChars) {
            out.write(text.toUtf8());
            text.clear();
        }
    }
    text += QLatin1String("</ROWDATA>\n</DATAPACKET>\n");
    out.write(text.toUtf8());
    out.commit();
}
