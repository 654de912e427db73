// The sample files the build puts beside the program, read the way the program reads them.

#include "UnitDataModuleQuillet3.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A copy of one entry row, so that the tests can compare rows with each other without moving the
// table's cursor.
struct EntryRow
{
    int recid = 0;
    QString title;
    bool entry = false;
    int lev = 0;
    int idx = 0;
    int absidx = 0;
    int defaultPage = 0;
    QString loginId, subId, password, url, email, remarks;
};

// A copy of one list item. SetUp fills it by position, so the order of the members must match the
// order of the values there.
struct ItemRow
{
    int recid = 0;
    // The RECID of the entry that owns the item.
    int refRecid = 0;
    int seq = 0;
    int stat = 0;
    QString name;
};

QString outputFile(const char *name)
{
    return QDir(QStringLiteral(QUILLET_OUTPUT_DIR)).filePath(QString::fromLatin1(name));
}

// Accepts an example domain itself or a host below it. The dot in front of the domain matters:
// bank.example.jp passes, while myexample.jp does not. An empty host, as an invalid URL yields, is
// refused.
bool isExampleHost(const QString &host)
{
    for (const char *domain : {"example.com", "example.jp"}) {
        const QString d = QString::fromLatin1(domain);
        if (host == d || host.endsWith(QLatin1Char('.') + d))
            return true;
    }
    return false;
}

// Loads both sample files anew for each test and copies them into vectors, so a test may move the
// cursors of dm freely.
class SampleFiles : public ::testing::Test
{
protected:
    TDataModuleQuillet3 dm;
    std::vector<EntryRow> rows; // in tree order
    std::vector<ItemRow> items; // of all entries

    void SetUp() override
    {
        TClientDataSet *entries = dm.ClientDataSet1;
        TClientDataSet *list = dm.ClientDataSet2;
        // As the program loads: the list first, so that the entry table's first move filters it.
        list->LoadFromFile(outputFile("Quillet3ListSample.cds"));
        list->SetIndexFieldNames(QStringLiteral("SEQNO"));
        entries->LoadFromFile(outputFile("Quillet3Sample.cds"));
        entries->SetIndexFieldNames(QStringLiteral("ABSIDX"));

        for (entries->First(); !entries->Eof(); entries->Next()) {
            EntryRow r;
            r.recid = dm.ClientDataSet1RECID->AsInteger();
            r.title = dm.ClientDataSet1TITLE->AsString();
            r.entry = dm.ClientDataSet1TYPEENTRY->AsBoolean();
            r.lev = dm.ClientDataSet1LEV->AsInteger();
            r.idx = dm.ClientDataSet1IDX->AsInteger();
            r.absidx = dm.ClientDataSet1ABSIDX->AsInteger();
            r.defaultPage = dm.ClientDataSet1DefaultPage->AsInteger();
            r.loginId = dm.ClientDataSet1LOGINID->AsString();
            r.subId = dm.ClientDataSet1SUBID->AsString();
            r.password = dm.ClientDataSet1PASSWORD->AsString();
            r.url = dm.ClientDataSet1URL->AsString();
            r.email = dm.ClientDataSet1EMAIL->AsString();
            r.remarks = dm.ClientDataSet1REMARKS->AsString();
            rows.push_back(r);
        }

        // The walk above left the list filtered for an entry. With the filter off the items of all
        // entries are read, in RECID order, which the numbering check on the items relies on.
        list->SetFiltered(false);
        list->SetIndexFieldNames(QStringLiteral("RECID"));
        for (list->First(); !list->Eof(); list->Next()) {
            items.push_back({dm.ClientDataSet2RECID->AsInteger(), dm.ClientDataSet2REFRECID->AsInteger(),
                dm.ClientDataSet2SEQNO->AsInteger(), dm.ClientDataSet2STAT->AsInteger(),
                dm.ClientDataSet2ITEMNAME->AsString()});
        }
    }

    // Searches the copied rows and returns null if the identifier is unknown. The pointer stays
    // valid because rows does not change after SetUp.
    const EntryRow *rowById(int recid) const
    {
        for (const EntryRow &r : rows) {
            if (r.recid == recid)
                return &r;
        }
        return nullptr;
    }
};

TEST_F(SampleFiles, TreeColumnsDescribeOneConsistentTree)
{
    ASSERT_GE(rows.size(), 10u);
    EXPECT_EQ(rows.front().lev, 0);
    QSet<int> ids;
    std::vector<int> nextIdx; // per level, as the tree numbers siblings
    for (size_t i = 0; i < rows.size(); ++i) {
        const EntryRow &r = rows[i];
        SCOPED_TRACE(r.title.toStdString());
        EXPECT_EQ(r.absidx, static_cast<int>(i));
        EXPECT_GE(r.recid, 1);
        EXPECT_FALSE(ids.contains(r.recid)) << "RECID given twice";
        ids.insert(r.recid);
        EXPECT_EQ(r.defaultPage, 0);
        if (i > 0) {
            const EntryRow &above = rows[i - 1];
            // Going down the rows, the level may rise by one at most but may fall by any amount.
            EXPECT_LE(r.lev, above.lev + 1);
            EXPECT_FALSE(above.entry && r.lev > above.lev) << "a node below the entry " << above.title.toStdString();
        }
        EXPECT_FALSE(r.entry && r.lev == 0) << "an entry at the top level";
        // Resizing drops the counters of deeper levels, so that children of the next parent start
        // at 0 again, and adds a zero for a level newly entered. Levels 0, 1, 1, 0, 1 thus expect
        // IDX 0, 0, 1, 1, 0.
        nextIdx.resize(static_cast<size_t>(r.lev) + 1, 0);
        EXPECT_EQ(r.idx, nextIdx.back()++);
    }
    // The identifiers are distinct, so a minimum of 1 and a maximum equal to the row count mean
    // that they are exactly 1 to n without a gap.
    EXPECT_EQ(*std::min_element(ids.begin(), ids.end()), 1);
    EXPECT_EQ(*std::max_element(ids.begin(), ids.end()), static_cast<int>(rows.size()));
}

TEST_F(SampleFiles, EveryEntryHasEveryFieldFilledWithFakeValues)
{
    int entries = 0;
    for (const EntryRow &r : rows) {
        if (!r.entry)
            continue;
        ++entries;
        SCOPED_TRACE(r.title.toStdString());
        // Trimming first makes a value of nothing but blanks count as empty.
        for (const QString *value : {&r.title, &r.loginId, &r.subId, &r.password, &r.url, &r.email, &r.remarks})
            EXPECT_FALSE(value->trimmed().isEmpty());
        EXPECT_TRUE(r.remarks.contains(QLatin1Char('\n'))) << "the description is meant to show several lines";
        EXPECT_TRUE(isExampleHost(QUrl(r.url).host())) << r.url.toStdString();
        // Takes what follows the first @. An address without one gives an empty string, which is
        // no example host.
        EXPECT_TRUE(isExampleHost(r.email.section(QLatin1Char('@'), 1))) << r.email.toStdString();
    }
    EXPECT_GE(entries, 5);
}

TEST_F(SampleFiles, PasswordsAreStoredAsCipherTextOfReadablePasswords)
{
    for (const EntryRow &r : rows) {
        if (!r.entry)
            continue;
        SCOPED_TRACE(r.title.toStdString());
        const QString plain = dm.pDecryptStr(r.password);
        EXPECT_NE(plain, r.password) << "stored in the clear";
        // The way back must reproduce the stored value exactly, which shows that it was written
        // with the same key and format the data module uses.
        EXPECT_EQ(dm.pEncryptStr(plain), r.password);
        EXPECT_GE(plain.size(), 8);
        // The bounds leave out the space at 0x20 and the delete character at 0x7F.
        for (QChar c : plain)
            EXPECT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7F) << "not a printable ASCII password";
    }
}

TEST_F(SampleFiles, ListItemsBelongToEntriesInOrderWithSeveralStatuses)
{
    ASSERT_FALSE(items.empty());
    QSet<int> statuses;
    QHash<int, int> lastSeq; // per entry
    for (size_t i = 0; i < items.size(); ++i) {
        const ItemRow &item = items[i];
        SCOPED_TRACE(item.name.toStdString());
        // Items are held in RECID order, so their identifiers must run from 1 without a gap.
        EXPECT_EQ(item.recid, static_cast<int>(i) + 1);
        const EntryRow *owner = rowById(item.refRecid);
        // This must be an ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(owner, nullptr) << "REFRECID " << item.refRecid << " names no row";
        EXPECT_TRUE(owner->entry) << "a list item of the group " << owner->title.toStdString();
        // An entry not met yet yields 0, so its first item must have SEQNO 1 and each later one
        // the next number, even if items of other entries stand between them.
        EXPECT_EQ(item.seq, lastSeq.value(item.refRecid) + 1);
        lastSeq[item.refRecid] = item.seq;
        EXPECT_TRUE(item.stat >= 0 && item.stat <= 7);
        EXPECT_FALSE(item.name.isEmpty());
        statuses.insert(item.stat);
    }
    EXPECT_GE(statuses.size(), 5);
}

TEST_F(SampleFiles, SelectingAnEntryShowsItsOwnItems)
{
    // Moving the entry table is what filters the list in the program.
    TClientDataSet *entries = dm.ClientDataSet1;
    TClientDataSet *list = dm.ClientDataSet2;
    // SetUp leaves the list unfiltered. The counts below can match just if moving the entry table
    // switches the filter on again as well as setting its text.
    list->SetIndexFieldNames(QStringLiteral("SEQNO"));
    for (const EntryRow &r : rows) {
        ASSERT_TRUE(entries->Locate(QStringLiteral("RECID"), r.recid));
        // Groups own no items, so for them the count is 0 and pNoListItems must be true.
        int expected = 0;
        for (const ItemRow &item : items)
            expected += item.refRecid == r.recid ? 1 : 0;
        EXPECT_EQ(list->RecordCount(), expected) << r.title.toStdString();
        EXPECT_EQ(dm.pNoListItems, expected == 0);
    }
}

} // namespace
