// The CSV export of the record store: one header line, then for every row of the entry table in
// tree order (ABSIDX) its line, its description lines and its list-item lines. CP932, CR LF.
// Both exports write snapshots of the tables, where a runner puts them.

#include "UnitDataModuleQuillet3.h"

#include "AnsiCodePage.h"
#include "ReplacingFileWriter.h"
#include "TClientDataSet.h"

namespace {

const QString kDescriptionLabel = QStringLiteral("※記述情報");
const QString kListLabel = QStringLiteral("※リスト情報");
const QString kCheckMark = QStringLiteral("ﾚ");
const QLatin1String kLineEnd("\r\n");
constexpr qsizetype kChunkChars = 64 * 1024;

// A field with a control character, a blank, a double quote or a comma is quoted, with its
// quotes doubled; characters above 255 (Japanese text, the ideographic space) never are.
void appendField(QString &out, const QString &value)
{
    bool quote = false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if ((u >= 1 && u <= 32) || u == u'"' || u == u',') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out += value;
        return;
    }
    out += QLatin1Char('"');
    for (const QChar c : value) {
        if (c == u'"')
            out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
}

void appendRecord(QString &out, const QStringList &fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        appendField(out, fields[i]);
    }
    out += kLineEnd;
}

// Description lines are written as they are: the first after its label, the others after a comma.
void appendDescription(QString &out, const QString &remarks)
{
    bool first = true;
    qsizetype start = 0;
    const qsizetype size = remarks.size();
    while (start <= size) {
        qsizetype end = start;
        while (end < size && remarks[end] != u'\r' && remarks[end] != u'\n')
            ++end;
        if (end > start) {
            if (first)
                out += kDescriptionLabel;
            out += QLatin1Char(',');
            out += QStringView(remarks).mid(start, end - start);
            out += kLineEnd;
            first = false;
        }
        if (end < size && remarks[end] == u'\r' && end + 1 < size && remarks[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
}

// The CSV of a snapshot of both tables; the entries' view is put in tree order here.
void writeText(TClientDataSet &entries, TClientDataSet &items, const QString &fileName)
{
    ReplacingFileWriter out(fileName);
    entries.SetIndexFieldNames(QStringLiteral("ABSIDX"));
    const TField *recid = entries.FieldByName(QStringLiteral("RECID"));
    const TField *remarks = entries.FieldByName(QStringLiteral("REMARKS"));
    const TField *check = items.FieldByName(QStringLiteral("CHECK"));
    const TField *stat = items.FieldByName(QStringLiteral("STAT"));
    const TField *itemName = items.FieldByName(QStringLiteral("ITEMNAME"));

    std::vector<TField *> visible;
    QStringList record;
    for (int i = 0; i < entries.FieldCount(); ++i) {
        if (entries.Field(i)->Visible()) {
            visible.push_back(entries.Field(i));
            record << entries.Field(i)->FieldName();
        }
    }
    QString text;
    appendRecord(text, record);

    const auto flush = [&] {
        out.write(AnsiCodePage::fromUnicode(text));
        text.clear();
    };
    items.SetFiltered(true);
    for (entries.First(); !entries.Eof(); entries.Next()) {
        record.clear();
        for (const TField *field : visible)
            record << field->AsString();
        appendRecord(text, record);
        appendDescription(text, remarks->AsString());
        // The items of this row, as the entry table's moves filter them in the store.
        items.SetFilter(QStringLiteral("REFRECID=") + QString::number(recid->AsInteger()));
        int number = 0;
        for (items.First(); !items.Eof(); items.Next()) {
            ++number;
            appendRecord(text,
                {number == 1 ? kListLabel : QString(), QString::number(number),
                    check->AsBoolean() ? kCheckMark : QString(), QString::number(stat->AsInteger()),
                    itemName->AsString()});
        }
        if (text.size() >= kChunkChars)
            flush();
    }
    flush();
    out.commit();
}

} // namespace

void TDataModuleQuillet3::SaveAsTextfile(const QString &_file, const WorkRunner &run)
{
    TableSnapshot entries(NewEntryTable(), *ClientDataSet1);
    TableSnapshot items(NewListTable(), *ClientDataSet2);
    runWith(run, [&] {
        writeText(*entries, *items, _file);
        entries.reset();
        items.reset();
    });
}

void TDataModuleQuillet3::SaveAsXmlFile(const QString &_file, const WorkRunner &run)
{
    TableSnapshot entries(NewEntryTable(), *ClientDataSet1);
    runWith(run, [&] {
        entries->SetIndexFieldNames(QStringLiteral("ABSIDX"));
        entries->SaveToXmlFile(_file);
        entries.reset();
    });
}
