// The CSV and XML writers over any field text. The CSV's bytes parse back, by its quoting rule, to
// the fields as CP932 holds them (a character CP932 lacks is written as "?"); the XML is
// well-formed and its attributes read back as the text (less what XML 1.0 cannot carry).
//
// Input: per entry (up to three) its text fields and its list items' names; the last entry's
// description, written as it is, ends the part of the CSV that is parsed back.

#include "AnsiCodePage.h"
#include "FuzzSupport.h"
#include "UnitDataModuleQuillet3.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

namespace {

QString asCp932Holds(const QString &text)
{
    return AnsiCodePage::toUnicode(AnsiCodePage::fromUnicode(text));
}

// Records of the CSV: a field that starts with a double quote runs to the lone double quote that
// ends it ("" inside stands for one), other fields run to the next comma; records end at CR LF.
// CP932's second bytes are never a quote, a comma, CR or LF, so the bytes split as they are.
// Stops at the first record that breaks the rule.
QList<QStringList> parseCsv(const QByteArray &bytes)
{
    QList<QStringList> records;
    QStringList fields;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        QByteArray field;
        if (bytes[i] == '"') {
            ++i;
            for (;;) {
                if (i >= n)
                    return records;
                if (bytes[i] == '"') {
                    if (i + 1 < n && bytes[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += bytes[i++];
            }
        } else {
            while (i < n && bytes[i] != ',' && bytes[i] != '\r' && bytes[i] != '\n')
                field += bytes[i++];
        }
        fields << AnsiCodePage::toUnicode(field);
        if (i < n && bytes[i] == ',') {
            ++i;
            continue;
        }
        if (i + 1 < n && bytes[i] == '\r' && bytes[i + 1] == '\n') {
            i += 2;
            records << fields;
            fields.clear();
            continue;
        }
        return records;
    }
    return records;
}

// What an XML attribute can carry of the text: no control character but tab and line breaks,
// no U+FFFE or U+FFFF, and no lone surrogate (UTF-8 has no form for it).
QString asXmlHolds(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x20 || u == '\t' || u == '\n' || u == '\r') && u != 0xFFFE && u != 0xFFFF)
            kept += c;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom); // a leading U+FEFF stays
    return utf8(kept.toUtf8());
}

void setText(TField *field, const QString &text)
{
    field->SetAsString(field->DataType() == TFieldType::ftString ? AnsiCodePage::truncateToBytes(text, field->Size())
                                                                 : text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input in(data, size);
    TDataModuleQuillet3 dm;
    TClientDataSet *entries = dm.ClientDataSet1;
    TClientDataSet *items = dm.ClientDataSet2;
    items->CreateDataSet();
    items->SetIndexFieldNames(QStringLiteral("SEQNO"));
    entries->CreateDataSet();
    entries->SetIndexFieldNames(QStringLiteral("RECID"));

    TField *const texts[] = {dm.ClientDataSet1TITLE, dm.ClientDataSet1LOGINID, dm.ClientDataSet1SUBID,
        dm.ClientDataSet1PASSWORD, dm.ClientDataSet1URL, dm.ClientDataSet1EMAIL};
    const int count = 1 + in.byte() % 3;
    for (int e = 0; e < count; ++e) {
        const int id = dm.RecID1->GetNextID();
        entries->Insert();
        dm.ClientDataSet1RECID->SetAsInteger(id);
        dm.ClientDataSet1TYPEENTRY->SetAsBoolean(true);
        dm.ClientDataSet1ABSIDX->SetAsInteger(e);
        for (TField *f : texts)
            setText(f, in.text(120));
        if (e == count - 1)
            dm.ClientDataSet1REMARKS->SetAsString(in.text(200));
        entries->Post();
        entries->Locate(QStringLiteral("RECID"), id);
        const int itemCount = in.byte() % 3;
        for (int i = 0; i < itemCount; ++i) {
            items->Last();
            items->Next();
            items->Insert();
            setText(dm.ClientDataSet2ITEMNAME, in.text(120));
            items->Post();
        }
    }

    const QString csv = Fuzz::workDir() + QStringLiteral("/export.csv");
    dm.SaveAsTextfile(csv);
    const QList<QStringList> records = parseCsv(Fuzz::readFile(csv));

    std::vector<TField *> visible;
    QStringList header;
    for (int i = 0; i < entries->FieldCount(); ++i) {
        if (entries->Field(i)->Visible()) {
            visible.push_back(entries->Field(i));
            header << entries->Field(i)->FieldName();
        }
    }
    Fuzz::check(!records.isEmpty() && records[0] == header, "the CSV header does not parse back");
    qsizetype r = 1;
    for (int e = 1; e <= count; ++e) {
        entries->Locate(QStringLiteral("RECID"), e);
        QStringList expected;
        for (const TField *f : visible)
            expected << asCp932Holds(f->AsString());
        Fuzz::check(r < records.size() && records[r] == expected, "an entry's CSV line does not parse back",
                    records.value(r).join(QLatin1String(" | ")) + QStringLiteral("\n") + expected.join(QLatin1String(" | ")));
        ++r;
        if (e == count)
            break; // the description that follows is written as it is
        int number = 0;
        for (items->First(); !items->Eof(); items->Next()) {
            ++number;
            Fuzz::check(r < records.size() && records[r].size() == 5
                            && records[r][4] == asCp932Holds(dm.ClientDataSet2ITEMNAME->AsString()),
                        "a list item's CSV line does not parse back", records.value(r).join(QLatin1String(" | ")));
            ++r;
        }
    }

    const QString xml = Fuzz::workDir() + QStringLiteral("/export.xml");
    entries->SaveToXmlFile(xml);
    QXmlStreamReader reader(Fuzz::readFile(xml));
    int rows = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("ROW"))
            continue;
        ++rows;
        const QXmlStreamAttributes attributes = reader.attributes();
        entries->Locate(QStringLiteral("RECID"), attributes.value(QLatin1String("RECID")).toInt());
        for (const TField *f : texts) {
            const QString expected = asXmlHolds(f->AsString());
            Fuzz::check(attributes.value(f->FieldName()).toString() == expected || (expected.isEmpty() && f->IsNull()),
                        "an XML attribute does not read back as the text",
                        f->FieldName() + QLatin1Char(' ') + QString::fromLatin1(expected.toUtf8().toHex()) + QLatin1Char(' ')
                            + QString::fromLatin1(attributes.value(f->FieldName()).toUtf8().toHex()));
        }
    }
    Fuzz::check(!reader.hasError(), "the XML is not well-formed", reader.errorString());
    Fuzz::check(rows == count, "the XML does not hold every row");
    return 0;
}
