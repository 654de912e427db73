// The CSV export of the record store: one header line, then for every row of the entry table in
// tree order (ABSIDX) its line, its description lines and its list-item lines. CP932, CR LF.

#include "UnitDataModuleQuillet3.h"

#include "AnsiCodePage.h"
#include "ReplacingFileWriter.h"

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

} // namespace

void TDataModuleQuillet3::SaveAsTextfile(const QString &_file)
{
    TClientDataSet *entries = ClientDataSet1;
    TClientDataSet *items = ClientDataSet2;
    ReplacingFileWriter out(_file);

    const QVariant itemId = items->Active() && !items->IsEmpty() ? ClientDataSet2RECID->Value() : QVariant();
    items->DisableControls();
    const QVariant entryId = entries->Active() && !entries->IsEmpty() ? ClientDataSet1RECID->Value() : QVariant();
    entries->DisableControls();
    // The walk is the program's, not the user's leaving a row: without the window the scroll
    // rules neither record the page on show into each row nor switch the page per row.
    IStoreHost *host = m_host;
    m_host = nullptr;

    const auto finish = [&] {
        entries->SetIndexFieldNames(QStringLiteral("RECID"));
        if (entryId.isValid())
            entries->Locate(QStringLiteral("RECID"), entryId);
        entries->EnableControls();
        if (itemId.isValid())
            items->Locate(QStringLiteral("RECID"), itemId);
        items->EnableControls();
        m_host = host;
    };

    try {
        entries->SetIndexFieldNames(QStringLiteral("ABSIDX"));
        entries->First();

        std::vector<TField *> visible;
        QStringList record;
        for (int i = 0; i < entries->FieldCount(); ++i) {
            if (entries->Field(i)->Visible()) {
                visible.push_back(entries->Field(i));
                record << entries->Field(i)->FieldName();
            }
        }
        QString text;
        appendRecord(text, record);

        const auto flush = [&] {
            out.write(AnsiCodePage::fromUnicode(text));
            text.clear();
        };
        while (!entries->Eof()) {
            record.clear();
            for (const TField *field : visible)
                record << field->AsString();
            appendRecord(text, record);
            appendDescription(text, ClientDataSet1REMARKS->AsString());
            // The items are those of this row: every move of the entry table filters them.
            int number = 0;
            for (items->First(); !items->Eof(); items->Next()) {
                ++number;
                appendRecord(text,
                    {number == 1 ? kListLabel : QString(), QString::number(number),
                        ClientDataSet2CHECK->AsBoolean() ? kCheckMark : QString(),
                        QString::number(ClientDataSet2STAT->AsInteger()), ClientDataSet2ITEMNAME->AsString()});
            }
            if (text.size() >= kChunkChars)
                flush();
            entries->Next();
        }
        flush();
        out.commit();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
