/*
 * Turns a parsed source tree into rows of two tables and then writes those tables to disk.
 * fillSampleTables walks the nodes once in order, posting one entry row for each node and then its
 * item rows, which point back to it by RECID. Text passes through setText or setPassword, which
 * refuse a value the column would not hold whole and report its source line. saveSampleTables
 * comes after filling, as it writes whatever the tables hold at that moment.
 */
#include "SampleWriter.h"

#include "AnsiCodePage.h"
#include "DurableFile.h"
#include "UnitDataModuleQuillet3.h"

#include <QFile>

namespace {

const QString kNewline = QStringLiteral("\n");

// Stores text so that it reads back exactly as written: the field would silently cut a value
// beyond its capacity, and the CSV export would turn what CP932 cannot hold into '?'.
void setText(TField *field, const QString &value, int line)
{
    // A character lost on the trip through the code page is caught here, so it is not mistaken for
    // a length fault below.
    if (AnsiCodePage::toUnicode(AnsiCodePage::fromUnicode(value)) != value)
        throw SampleError(line,
            QStringLiteral("%1 holds a character that Shift_JIS (CP932) cannot hold: \"%2\"")
                .arg(field->FieldName(), value));
    // Empty text becomes a cleared field and skips the read-back test.
    if (value.isEmpty()) {
        field->Clear();
        return;
    }
    field->SetAsString(value);
    // Capacity is tested by reading the field back: a cut value differs from the original. The
    // field has already changed when this throws, so the record must not be posted afterwards.
    if (field->AsString() != value)
        throw SampleError(line,
            QStringLiteral("too long for %1, which holds %2 bytes of Shift_JIS: \"%3\"")
                .arg(field->FieldName())
                .arg(field->Size())
                .arg(value));
}

// Tests the length on the cipher text before storing it. The message halves the field size because
// it counts two cipher characters for each UTF-8 byte: a size of 100 would be reported as 50
// bytes.
void setPassword(TDataModuleQuillet3 &dm, const SampleValue &value)
{
    TField *field = dm.ClientDataSet1PASSWORD;
    const QString cipher = dm.pEncryptStr(value.text);
    if (cipher.size() > field->Size())
        throw SampleError(value.line,
            QStringLiteral("the password takes %1 bytes of UTF-8; %2 is the most")
                .arg(value.text.toUtf8().size())
                .arg(field->Size() / 2));
    if (cipher.isEmpty())
        field->Clear();
    else
        field->SetAsString(cipher);
}

// A key absent from the source leaves its column as InitNewRecord left it, while a text key with
// an empty value clears it. Remarks are written in every case, so an entry without any gets a
// cleared column.
void fillEntryFields(TDataModuleQuillet3 &dm, const SampleNode &node)
{
    const auto text = [&](const char *key, TField *field) {
        const auto it = node.fields.constFind(QString::fromLatin1(key));
        if (it != node.fields.cend())
            setText(field, it->text, it->line);
    };
    text("url", dm.ClientDataSet1URL);
    text("id", dm.ClientDataSet1LOGINID);
    text("subid", dm.ClientDataSet1SUBID);
    text("email", dm.ClientDataSet1EMAIL);
    if (const auto it = node.fields.constFind(QStringLiteral("password")); it != node.fields.cend())
        setPassword(dm, *it);
    if (const auto it = node.fields.constFind(QStringLiteral("stayontop")); it != node.fields.cend())
        dm.ClientDataSet1STAYONTOP->SetAsBoolean(sampleBoolean(*it, it.key()));
    if (const auto it = node.fields.constFind(QStringLiteral("subidcheck")); it != node.fields.cend())
        dm.ClientDataSet1ENABLESUBID->SetAsBoolean(sampleBoolean(*it, it.key()));
    setText(dm.ClientDataSet1REMARKS, node.remarks.join(kNewline), node.line);
}

// The caller keeps lastItemId across nodes, so RECID runs on through the table while SEQNO
// restarts for each owner: nodes with 2 and 1 items get RECID 1, 2, 3 and SEQNO 1, 2, 1.
void addItems(TDataModuleQuillet3 &dm, const SampleNode &node, int ownerId, int &lastItemId)
{
    TClientDataSet *items = dm.ClientDataSet2;
    int seq = 0;
    for (const SampleItem &item : node.items) {
        items->Insert();
        dm.InitNewRecord(items);
        dm.ClientDataSet2RECID->SetAsInteger(++lastItemId);
        dm.ClientDataSet2REFRECID->SetAsInteger(ownerId);
        dm.ClientDataSet2SEQNO->SetAsInteger(++seq);
        dm.ClientDataSet2CHECK->SetAsBoolean(item.checked);
        dm.ClientDataSet2STAT->SetAsInteger(item.status);
        setText(dm.ClientDataSet2ITEMNAME, item.name, item.line);
        setText(dm.ClientDataSet2ITEMDESC, item.description.join(kNewline), item.line);
        items->Post();
    }
}

// The store's rules derive identifiers, order and filters from the cursor, as the windows
// need them; here every column is written outright, so the rules would only get in the way.
void detachRules(TClientDataSet *table)
{
    table->BeforeInsert = nullptr;
    table->OnNewRecord = nullptr;
    table->BeforePost = nullptr;
    table->AfterPost = nullptr;
    table->BeforeDelete = nullptr;
    table->BeforeScroll = nullptr;
    table->AfterScroll = nullptr;
}

} // namespace

void fillSampleTables(TDataModuleQuillet3 &dm, const SampleSource &source)
{
    TClientDataSet *entries = dm.ClientDataSet1;
    detachRules(entries);
    detachRules(dm.ClientDataSet2);
    dm.ClientDataSet1PASSWORD->OnSetText = nullptr;
    entries->CreateDataSet();
    dm.ClientDataSet2->CreateDataSet();

    std::vector<int> nextIndex; // per level: IDX of the next node among its siblings
    int lastItemId = 0;
    for (size_t i = 0; i < source.nodes.size(); ++i) {
        const SampleNode &node = source.nodes[i];
        // Shrinking drops the counters of deeper levels, so children of the next parent count from
        // 0, while the counters of shallower levels survive. Levels 0, 1, 1, 0, 1 give IDX 0, 0,
        // 1, 1, 0. The level must not be negative, since back() needs an element.
        nextIndex.resize(static_cast<size_t>(node.level) + 1, 0); // a deeper level starts again at 0
        const int id = static_cast<int>(i) + 1;

        entries->Insert();
        // Called directly because OnNewRecord is detached, and ahead of the column writes so that
        // their values are the ones that stay.
        dm.InitNewRecord(entries);
        dm.ClientDataSet1RECID->SetAsInteger(id);
        setText(dm.ClientDataSet1TITLE, node.title, node.line);
        dm.ClientDataSet1TYPEENTRY->SetAsBoolean(node.entry);
        dm.ClientDataSet1DefaultPage->SetAsInteger(0);
        dm.ClientDataSet1LEV->SetAsInteger(node.level);
        dm.ClientDataSet1IDX->SetAsInteger(nextIndex.back()++);
        dm.ClientDataSet1ABSIDX->SetAsInteger(static_cast<int>(i));
        if (node.entry)
            fillEntryFields(dm, node);
        entries->Post();

        addItems(dm, node, id, lastItemId);
    }
}

void saveSampleTables(TDataModuleQuillet3 &dm, const QString &entryFile, const QString &listFile)
{
    const QString entryPart = entryFile + QStringLiteral(".part");
    const QString listPart = listFile + QStringLiteral(".part");
    // Both parts are complete before the first replace, so a failed write leaves the existing
    // files alone. On failure the parts are removed, which does no harm if one was never created,
    // and the exception goes on to the caller.
    try {
        dm.ClientDataSet1->SaveToFile(entryPart);
        dm.ClientDataSet2->SaveToFile(listPart);
        DurableFile::replace(listPart, listFile);
        DurableFile::replace(entryPart, entryFile);
    } catch (...) {
        QFile::remove(entryPart);
        QFile::remove(listPart);
        throw;
    }
}
