/*
 * Runs the store's two tables through one round of use: openTables loads them into a
 * TDataModuleQuillet3, and useTables then walks, edits, exports, saves and reloads them. The item
 * table is loaded first, and both identifier counters are set from the loaded rows. A successful
 * openTables leaves the entries filtered to RECID>=0 and in RECID order, the state in which
 * useTables walks them. A refused file is reported as false, while a broken property ends the
 * process through fail or check.
 */
#include "FuzzStore.h"

#include "FuzzSupport.h"
#include "QuilletError.h"
#include "UnitDataModuleQuillet3.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace Fuzz {

namespace {

// The check is passed as a callback because it differs per table and has to run after the rows are
// loaded; a non-empty answer refuses the file. A missing file skips the check and gives a newly
// created table. Only QuilletError counts as a refusal, so another exception passes through to the
// caller.
bool load(TClientDataSet *table, const QString &file, const std::function<QString()> &problem)
{
    if (!QFileInfo::exists(file)) {
        table->CreateDataSet();
        return true;
    }
    try {
        table->LoadFromFile(file);
    } catch (const QuilletError &) {
        return false;
    }
    return problem().isEmpty();
}

} // namespace

bool openTables(TDataModuleQuillet3 &dm, const QString &dataFile, const QString &listFile)
{
    TClientDataSet *entries = dm.ClientDataSet1;
    TClientDataSet *items = dm.ClientDataSet2;
    if (!load(items, listFile, [&] { return dm.ListTableProblem(); }))
        return false;
    // No maximum at all and a negative maximum both reset the counter to 0.
    dm.RecID2->ResetID(std::max(0, items->MaxIntegerOf(dm.ClientDataSet2RECID).value_or(0)));
    items->SetIndexFieldNames(QStringLiteral("SEQNO"));
    if (!load(entries, dataFile, [&] { return dm.EntryTableProblem(); }))
        return false;
    entries->SetIndexFieldNames(QStringLiteral("RECID"));
    // A row with a negative RECID carries the text for pWakeupPass. RECID order puts it first, and
    // it is looked for before the RECID>=0 filter below hides it.
    entries->SetFiltered(false);
    entries->First();
    dm.pWakeupPass = !entries->IsEmpty() && dm.ClientDataSet1RECID->AsInteger() < 0
        ? dm.ClientDataSet1PASSWORD->AsString()
        : QString();
    entries->SetFilter(QStringLiteral("RECID>=0"));
    entries->SetFiltered(true);
    // Items may refer to an entry that the data file does not hold. Counting REFRECID as well
    // keeps a new entry from being given such an identifier: with entries up to 5 and an item
    // pointing at 9, the counter is reset to 9.
    const qint32 lastEntry = std::max(entries->MaxIntegerOf(dm.ClientDataSet1RECID).value_or(0),
                                      items->MaxIntegerOf(dm.ClientDataSet2REFRECID).value_or(0));
    dm.RecID1->ResetID(std::max(0, lastEntry));
    // The tree is built in ABSIDX order.
    entries->SetIndexFieldNames(QStringLiteral("ABSIDX"));
    // The values are dropped; reading both fields of each row by its index is the point.
    for (int i = 0; i < entries->RecordCount(); ++i) {
        (void)entries->FieldValueAt(i, dm.ClientDataSet1TITLE);
        (void)entries->FieldValueAt(i, dm.ClientDataSet1LEV);
    }
    entries->SetIndexFieldNames(QStringLiteral("RECID"));
    return true;
}

void useTables(TDataModuleQuillet3 &dm)
{
    TClientDataSet *entries = dm.ClientDataSet1;
    TClientDataSet *items = dm.ClientDataSet2;
    const QString dir = workDir();
    // One try spans the whole walk, so the first refusal also ends it for the entries not yet
    // visited; the exports and the save below still run.
    try {
        for (entries->First(); !entries->Eof(); entries->Next()) {
            (void)dm.GetPassword();
            (void)dm.ClientDataSet1PASSWORD->DisplayText();
            if (items->IsEmpty())
                continue;
            // Drag the first item below the last, then swap the last one up.
            items->First();
            const int first = dm.ClientDataSet2SEQNO->AsInteger();
            items->Last();
            const int last = dm.ClientDataSet2SEQNO->AsInteger();
            dm.ListMove(first, last);
            items->Last();
            dm.ListMoveUp();
            // A new item at the end of the list.
            items->Last();
            // Next after Last steps past the last row, so Insert does not put the new item in
            // front of it.
            items->Next();
            items->Insert();
            dm.ClientDataSet2ITEMNAME->SetAsString(QStringLiteral("項目"));
            items->Post();
        }
    } catch (const QuilletError &) {
        // A refusal the user would see, e.g. no identifier left.
        if (entries->State() != TDataSetState::dsBrowse)
            entries->Cancel();
        // The exception may have left a row half edited; Cancel drops it before the tables are
        // exported and counted.
        if (items->State() != TDataSetState::dsBrowse)
            items->Cancel();
    }

    dm.SaveAsTextfile(dir + QStringLiteral("/export.csv"));
    entries->SaveToXmlFile(dir + QStringLiteral("/export.xml"));

    // What is saved loads back unchanged.
    const QString data = dir + QStringLiteral("/saved.cds");
    const QString list = dir + QStringLiteral("/savedlist.cds");
    // With the filter off, the negative RECID row that openTables hides is counted too. The
    // reloaded tables are counted unfiltered as well, so the numbers are comparable.
    entries->SetFiltered(false);
    const int entryRows = entries->RecordCount();
    entries->SaveToFile(data);
    items->SetFiltered(false);
    const int itemRows = items->RecordCount();
    items->SaveToFile(list);
    TDataModuleQuillet3 again;
    try {
        again.ClientDataSet1->LoadFromFile(data);
        again.ClientDataSet2->LoadFromFile(list);
    } catch (const QuilletError &e) {
        fail("a saved table does not load", e.message());
    }
    again.ClientDataSet1->SetFiltered(false);
    again.ClientDataSet2->SetFiltered(false);
    check(again.ClientDataSet1->RecordCount() == entryRows, "saved entries load back with another row count");
    check(again.ClientDataSet2->RecordCount() == itemRows, "saved items load back with another row count");
    QFile::remove(data);
    QFile::remove(list);
}

} // namespace Fuzz
