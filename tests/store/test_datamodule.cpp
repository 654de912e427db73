/*
 * Exercises the entry table and the item table of one data module through the inserts, moves and
 * posts that the tree and the grids would make. Store opens both tables empty for each test and
 * attaches a TestHost in place of the window. A test then changes rows and reads back order
 * numbers, filters, modify flags and the status text. Moving in the entry table is what links the
 * two, because it sets the filter that decides which items are visible. StoreFiles works without a
 * host and passes the data through real files from one module to another.
 */
#include "QuilletError.h"
#include "TempDir.h"
#include "UnitDataModuleQuillet3.h"

#include <QStringList>

#include <limits>

namespace {

// Stands where the main window will: a detail page index, the status bar and a record of
// what was asked of it.
class TestHost : public IStoreHost
{
public:
    // Tests change this to imitate the user switching the detail page.
    int page = 0;
    QString statusPanel1;
    int defaultPageCalls = 0;

    int ActivePageIndex() const override { return page; }
    void ShowStatusMsg(const QString &_msg, int _pan) override
    {
        // Just panel 1 is recorded, so text meant for other panels cannot overwrite the
        // modification mark the tests look at.
        if (_pan == 1)
            statusPanel1 = _msg;
    }
    // The call is counted but page is left alone, so a page set by a test stays in force while
    // entries change.
    void ShowDefaultPage() override { ++defaultPageCalls; }
};

// The two table pointers are shortcuts into dm and own nothing. They are initialised from it, so
// dm must stay declared above them.
class Store : public ::testing::Test
{
protected:
    TDataModuleQuillet3 dm;
    TestHost host;
    TClientDataSet *entries = dm.ClientDataSet1;
    TClientDataSet *items = dm.ClientDataSet2;

    // The item table is opened before the entry table, whose moves filter it. Sorting items by
    // SEQNO makes cursor order equal to list order.
    void SetUp() override
    {
        dm.SetHost(&host);
        items->CreateDataSet();
        items->SetIndexFieldNames(QStringLiteral("SEQNO"));
        entries->CreateDataSet();
        entries->SetIndexFieldNames(QStringLiteral("RECID"));
    }

    // Adds a node's row and selects it, as the tree does.
    void addEntry(const QString &title, bool entry = true)
    {
        // Identifiers come from the module's counter, so the entries of a test get 1, 2, 3 in the
        // order they are added. The tests use these numbers directly.
        const int id = dm.RecID1->GetNextID();
        entries->Insert();
        dm.ClientDataSet1RECID->SetAsInteger(id);
        dm.ClientDataSet1TITLE->SetAsString(title);
        dm.ClientDataSet1TYPEENTRY->SetAsBoolean(entry);
        entries->Post();
        // Selecting the row by identifier makes it the owner of the items inserted next.
        entries->Locate(QStringLiteral("RECID"), id);
    }

    // Adds an item at the current insert position, the way the list grid does.
    void insertItem(const QString &name, int stat = -1)
    {
        // The new item goes in front of the current one. Its identifier, owner and order number
        // are not set here but are left to the module's handlers.
        items->Insert();
        dm.ClientDataSet2ITEMNAME->SetAsString(name);
        // The default of -1 leaves the status untouched, so that the module's own choice can be
        // checked.
        if (stat >= 0)
            dm.ClientDataSet2STAT->SetAsInteger(stat);
        items->Post();
    }

    // Adds the names behind the existing items of the current entry, and works for an entry
    // without items too.
    void appendItems(const QStringList &names)
    {
        for (const QString &n : names) {
            items->Last();
            items->Next(); // beyond the last item: the new one goes behind it
            insertItem(n);
        }
    }

    // The current entry's items as "name:seq" in cursor order.
    QStringList itemList()
    {
        // Reads by row position without moving the cursor, so a test can still check afterwards
        // which item is current.
        QStringList out;
        for (int i = 0; i < items->RecordCount(); ++i)
            out << items->FieldValueAt(i, dm.ClientDataSet2ITEMNAME).toString() + QLatin1Char(':')
                    + QString::number(items->FieldValueAt(i, dm.ClientDataSet2SEQNO).toInt());
        return out;
    }

    // Selects by order number, not by row position. A failed ASSERT leaves just this helper: the
    // test is marked as failed but runs on.
    void gotoItem(int seq) { ASSERT_TRUE(items->Locate(QStringLiteral("SEQNO"), seq)); }
};

} // namespace

TEST_F(Store, FirstItemOfAnEntryGetsSeqOneAndStatusZero)
{
    addEntry(QStringLiteral("A"));
    EXPECT_TRUE(dm.pNoListItems);
    // The first entry has identifier 1, and the filter names it even while it has no items.
    EXPECT_EQ(items->Filter(), QStringLiteral("REFRECID=1"));
    insertItem(QStringLiteral("first"));
    EXPECT_EQ(itemList(), QStringList { QStringLiteral("first:1") });
    EXPECT_EQ(dm.ClientDataSet2STAT->AsInteger(), 0);
    EXPECT_EQ(dm.ClientDataSet2REFRECID->AsInteger(), 1);
    EXPECT_EQ(dm.ClientDataSet2RECID->AsInteger(), 1);
    // The counter has moved on to the identifier just given, so the next item would get 2.
    EXPECT_EQ(dm.RecID2->GetCurrID(), 1);
}

// A file may hold any order number; before the fix the append below overflowed the largest one.
TEST_F(Store, NoItemIsAddedWhenTheOrderNumbersHaveNoRoomLeft)
{
    addEntry(QStringLiteral("A"));
    appendItems({ QStringLiteral("a") });
    items->Edit();
    // 2147483647 is the largest value of a signed 32-bit field, so no number is left behind this
    // item.
    dm.ClientDataSet2SEQNO->SetAsInteger(std::numeric_limits<qint32>::max());
    items->Post();

    items->Last();
    items->Next();
    // Appending would need 2147483648. The insert must fail instead of wrapping round to a
    // negative number.
    EXPECT_THROW(insertItem(QStringLiteral("b")), QuilletError);
    // The failed insert must also be cancelled, or the table would stay in insert mode with a
    // half-made row.
    EXPECT_EQ(items->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(itemList(), QStringList { QStringLiteral("a:2147483647") });
    gotoItem(std::numeric_limits<qint32>::max());
    // Inserting in front fails as well, because the existing item would have to move up by one to
    // make room.
    EXPECT_THROW(insertItem(QStringLiteral("c")), QuilletError);
    EXPECT_EQ(items->RecordCount(), 1);
}

TEST_F(Store, InsertingMakesRoomBehindTheInsertPosition)
{
    addEntry(QStringLiteral("A"));
    appendItems({ QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") });
    EXPECT_EQ(itemList(), (QStringList { "a:1", "b:2", "c:3" }));

    // The new item takes number 2 from the item it is placed before; b moves from 2 to 3 and c
    // from 3 to 4.
    gotoItem(2);
    insertItem(QStringLiteral("new"));
    EXPECT_EQ(itemList(), (QStringList { "a:1", "new:2", "b:3", "c:4" }));
    EXPECT_EQ(dm.ClientDataSet2ITEMNAME->AsString(), QStringLiteral("new")) << "the new item is current";

    gotoItem(4);
    items->Next(); // beyond the last item
    insertItem(QStringLiteral("tail"));
    EXPECT_EQ(itemList(), (QStringList { "a:1", "new:2", "b:3", "c:4", "tail:5" }));
}

TEST_F(Store, InsertingIntoAGapAfterADeletion)
{
    addEntry(QStringLiteral("A"));
    appendItems({ "i1", "i2", "i3", "i4" });
    gotoItem(2);
    items->Delete();
    EXPECT_EQ(itemList(), (QStringList { "i1:1", "i3:3", "i4:4" })) << "a deletion leaves a gap";
    // The new item takes number 3 from the current one and the items from there on move up by one.
    // The gap at 2 stays, since only the order of the numbers matters for the list.
    gotoItem(3);
    insertItem(QStringLiteral("new"));
    EXPECT_EQ(itemList(), (QStringList { "i1:1", "new:3", "i3:4", "i4:5" }));
}

TEST_F(Store, ANewItemTakesTheStatusOfTheCurrentOne)
{
    addEntry(QStringLiteral("A"));
    appendItems({ "a" });
    items->Edit();
    dm.ClientDataSet2STAT->SetAsInteger(5);
    items->Post();
    // The item with status 5 must be current at the insert, because its status is the one copied.
    // insertItem gets no status here.
    gotoItem(1);
    insertItem(QStringLiteral("b"));
    EXPECT_EQ(dm.ClientDataSet2STAT->AsInteger(), 5);
}

TEST_F(Store, ItemsFollowTheCurrentEntry)
{
    addEntry(QStringLiteral("A"));
    appendItems({ "a1", "a2" });
    // Adding B also selects it, so A's items disappear from view although they are still in the
    // table.
    addEntry(QStringLiteral("B"));
    EXPECT_TRUE(itemList().isEmpty());
    EXPECT_TRUE(dm.pNoListItems);
    appendItems({ "b1" });
    entries->Locate(QStringLiteral("RECID"), 1);
    EXPECT_EQ(itemList(), (QStringList { "a1:1", "a2:2" }));
    EXPECT_FALSE(dm.pNoListItems);
    EXPECT_EQ(items->Filter(), QStringLiteral("REFRECID=1"));
    EXPECT_GT(host.defaultPageCalls, 0);

    // Next after Last leaves the entry table without a current row. The filter then asks for owner
    // -1, which no item here has.
    entries->Last();
    entries->Next(); // past the end
    EXPECT_EQ(items->Filter(), QStringLiteral("REFRECID=-1"));
    EXPECT_TRUE(itemList().isEmpty());
}

TEST_F(Store, AnEmptyEntryTableFiltersTheItemsAway)
{
    // Even on an empty table the move must reach the filter, or items of an earlier entry could
    // stay visible.
    entries->First();
    EXPECT_EQ(items->Filter(), QStringLiteral("REFRECID=-1"));
    EXPECT_TRUE(dm.pNoListItems);
}

TEST_F(Store, ListMoveReordersTheCurrentEntrysItems)
{
    struct Case
    {
        // Both are order numbers within the current entry, not row positions.
        int drag, drop;
        QStringList expected;
    };
    // Moving 4 to 2 pushes i2 and i3 one place down the list; moving 2 to 4 pulls i3 and i4 one
    // place up. The last case drops an item on itself and must leave the order as it was.
    const QList<Case> cases {
        { 4, 2, { "i1:1", "i4:2", "i2:3", "i3:4", "i5:5" } },
        { 2, 4, { "i1:1", "i3:2", "i4:3", "i2:4", "i5:5" } },
        { 3, 3, { "i1:1", "i2:2", "i3:3", "i4:4", "i5:5" } },
    };
    int recid = 0;
    for (const Case &c : cases) {
        addEntry(QStringLiteral("E"));
        ++recid;
        appendItems({ "i1", "i2", "i3", "i4", "i5" });
        // Building the entry has raised the flags. Clearing them here makes the checks below show
        // the effect of the move alone.
        dm.SetModifyFlag(0, false);
        gotoItem(c.drop); // the grid moves to the drop row first
        dm.ListMove(c.drag, c.drop);
        EXPECT_EQ(itemList(), c.expected) << c.drag << "->" << c.drop;
        EXPECT_EQ(dm.ClientDataSet2SEQNO->AsInteger(), c.drop) << "the moved item ends up current";
        // Flag 2 stands for the item table and is raised for the drop onto the same place too.
        // Flag 1, the entry table, stays down.
        EXPECT_TRUE(dm.GetModifyFlag(2));
        EXPECT_FALSE(dm.GetModifyFlag(1));
        // The sort order must be SEQNO after the move, or the list would no longer appear in its
        // order.
        EXPECT_EQ(items->IndexFieldNames(), QStringLiteral("SEQNO"));
    }
    // Each case ran on its own entry with the same numbers 1 to 5, so a move that ignored the
    // owner would have disturbed this first one.
    entries->Locate(QStringLiteral("RECID"), 1);
    EXPECT_EQ(itemList(), cases[0].expected) << "other entries' items are untouched";
}

TEST_F(Store, ListMoveUpAndDownSwapNeighbours)
{
    addEntry(QStringLiteral("A"));
    appendItems({ "a", "b", "c" });
    dm.SetModifyFlag(0, false);

    // The first item cannot go up and the last cannot go down; both calls report this by returning
    // false.
    gotoItem(1);
    EXPECT_FALSE(dm.ListMoveUp());
    gotoItem(3);
    EXPECT_FALSE(dm.ListMoveDown());
    EXPECT_FALSE(dm.GetModifyFlag(0)) << "a refused move changes nothing";
    EXPECT_EQ(itemList(), (QStringList { "a:1", "b:2", "c:3" }));

    // The item swaps numbers with its neighbour: c goes from 3 to 2 and b from 2 to 3. The cursor
    // follows the moved item, so repeated calls carry it further.
    gotoItem(3);
    EXPECT_TRUE(dm.ListMoveUp());
    EXPECT_EQ(itemList(), (QStringList { "a:1", "c:2", "b:3" }));
    EXPECT_EQ(dm.ClientDataSet2ITEMNAME->AsString(), QStringLiteral("c"));
    EXPECT_TRUE(dm.GetModifyFlag(2));

    gotoItem(1);
    EXPECT_TRUE(dm.ListMoveDown());
    EXPECT_EQ(itemList(), (QStringList { "c:1", "a:2", "b:3" }));
    EXPECT_EQ(dm.ClientDataSet2ITEMNAME->AsString(), QStringLiteral("a"));

    // The handlers are attached again afterwards: a new item still gets an identifier.
    insertItem(QStringLiteral("d"));
    // The three items used identifiers 1 to 3, so the next one is 4.
    EXPECT_EQ(dm.ClientDataSet2RECID->AsInteger(), 4);
}

TEST_F(Store, DeletingAnEntryDeletesItsItemsAndMarksBothTables)
{
    addEntry(QStringLiteral("A"));
    appendItems({ "a1", "a2", "a3" });
    addEntry(QStringLiteral("B"));
    appendItems({ "b1" });
    entries->Locate(QStringLiteral("RECID"), 1);
    dm.SetModifyFlag(0, false);
    // Clearing the flags sent an empty mark, which Qt treats as equal to a null string.
    EXPECT_EQ(host.statusPanel1, QString());

    entries->Delete();
    EXPECT_TRUE(dm.GetModifyFlag(1));
    EXPECT_TRUE(dm.GetModifyFlag(2));
    EXPECT_EQ(host.statusPanel1, QStringLiteral("変更"));
    // The cursor lands on the following entry, and the item filter moves with it.
    EXPECT_EQ(dm.ClientDataSet1RECID->AsInteger(), 2);
    EXPECT_EQ(itemList(), (QStringList { "b1:1" }));
    // Items left behind by the deleted entry would be hidden by the filter, so it is taken off
    // before counting.
    items->SetFiltered(false);
    EXPECT_EQ(items->RecordCount(), 1) << "no orphan items are left";
}

TEST_F(Store, DeletingAnEntryCancelsAnItemBeingEdited)
{
    addEntry(QStringLiteral("A"));
    appendItems({ "a1" });
    // The item is left in edit mode on purpose: deleting its entry has to end that edit and still
    // remove the item.
    items->Edit();
    dm.ClientDataSet2ITEMNAME->SetAsString(QStringLiteral("typing"));
    entries->Delete();
    items->SetFiltered(false);
    EXPECT_TRUE(items->IsEmpty());
}

TEST_F(Store, LeavingAnEntryRemembersTheDetailPage)
{
    addEntry(QStringLiteral("A"));
    addEntry(QStringLiteral("B"));
    entries->Locate(QStringLiteral("RECID"), 1);
    dm.SetModifyFlag(0, false);

    // Entry 1 remembers page 0 at this point. Leaving it while page 1 is shown stores 1 in its
    // DefaultPage.
    host.page = 1;
    entries->Locate(QStringLiteral("RECID"), 2);
    // Lookup reads the row of entry 1 without leaving entry 2.
    EXPECT_EQ(entries->Lookup(QStringLiteral("RECID"), 1, QStringLiteral("DefaultPage")).toInt(), 1);
    EXPECT_TRUE(dm.GetModifyFlag(1)) << "switching the page and moving on counts as a change";

    // The page is still 1. Leaving entry 1 changes nothing, as it already holds 1, and it is the
    // step away from entry 2 that raises the flag.
    dm.SetModifyFlag(0, false);
    entries->Locate(QStringLiteral("RECID"), 1);
    entries->Locate(QStringLiteral("RECID"), 2);
    EXPECT_TRUE(dm.GetModifyFlag(1)) << "entry 2 was left with page 1 while it remembered 0";
    dm.SetModifyFlag(0, false);
    entries->Locate(QStringLiteral("RECID"), 1);
    EXPECT_FALSE(dm.GetModifyFlag(1)) << "same page: nothing changes";
}

TEST_F(Store, LeavingAnEntryPostsPendingEditsOfEntryAndItem)
{
    addEntry(QStringLiteral("A"));
    appendItems({ "a1" });
    addEntry(QStringLiteral("B"));
    entries->Locate(QStringLiteral("RECID"), 1);
    // Both tables are put into edit mode and neither is posted by the test, so the values survive
    // only if moving away posts them.
    entries->Edit();
    dm.ClientDataSet1LOGINID->SetAsString(QStringLiteral("user"));
    items->Edit();
    dm.ClientDataSet2CHECK->SetAsBoolean(true);
    entries->Locate(QStringLiteral("RECID"), 2);
    EXPECT_EQ(entries->Lookup(QStringLiteral("RECID"), 1, QStringLiteral("LOGINID")).toString(), QStringLiteral("user"));
    // The item can be read again once its owner is selected, since the filter hides it while entry
    // 2 is current.
    entries->Locate(QStringLiteral("RECID"), 1);
    EXPECT_TRUE(dm.ClientDataSet2CHECK->AsBoolean());
}

TEST_F(Store, FlashDataPostsListThenEntry)
{
    addEntry(QStringLiteral("A"));
    appendItems({ "a1" });
    QStringList order;
    // The recorder takes the place of the table's AfterPost handler for this test and notes each
    // post of the entry table.
    entries->AfterPost = [&](TClientDataSet *) { order << "entry"; };
    items->Edit();
    dm.ClientDataSet2CHECK->SetAsBoolean(true);
    entries->Edit();
    dm.ClientDataSet1TITLE->SetAsString(QStringLiteral("A2"));

    // With true just the item table is posted and the entry stays in edit mode; with false the
    // entry is posted as well.
    dm.FlashData(true);
    EXPECT_EQ(items->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(entries->State(), TDataSetState::dsEdit) << "items only";
    dm.FlashData(false);
    EXPECT_EQ(entries->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(order, QStringList { "entry" });
}

TEST_F(Store, ModifyFlagsAndTheStatusMark)
{
    // One call of SetModifyFlag with its expected return value, which tells whether a change is
    // still marked, and the text then shown in the status bar.
    struct Step
    {
        quint16 flag;
        bool value;
        bool result;
        const char *mark;
    };
    // Flag 1 is the entry table and 2 the item table. Clearing 1 in the fourth step still returns
    // true because 2 is set. 0 clears both, and 7 contains the bits of both and so sets both.
    const QList<Step> steps {
        { 1, true, true, "変更" }, { 2, false, true, "変更" }, { 2, true, true, "変更" },
        { 1, false, true, "変更" }, { 0, false, false, "" },  { 7, true, true, "変更" },
    };
    for (const Step &s : steps) {
        EXPECT_EQ(dm.SetModifyFlag(s.flag, s.value), s.result);
        EXPECT_EQ(host.statusPanel1, QString::fromUtf8(s.mark));
    }
    EXPECT_TRUE(dm.GetModifyFlag(1));
    EXPECT_TRUE(dm.GetModifyFlag(2));

    // Without a host the flags must go on working and the old host must receive no more text.
    dm.SetHost(nullptr);
    host.statusPanel1 = QStringLiteral("untouched");
    EXPECT_FALSE(dm.SetModifyFlag(0, false)) << "works without a main window";
    EXPECT_EQ(host.statusPanel1, QStringLiteral("untouched"));
}

TEST_F(Store, NewRowsGetZeroesAndFalseButNullTexts)
{
    addEntry(QStringLiteral("A"));
    // Numbers and booleans of a new row hold real values that are not null, while texts nobody
    // filled stay null.
    EXPECT_EQ(dm.ClientDataSet1LEV->AsInteger(), 0);
    EXPECT_FALSE(dm.ClientDataSet1LEV->IsNull());
    EXPECT_FALSE(dm.ClientDataSet1STAYONTOP->IsNull());
    EXPECT_TRUE(dm.ClientDataSet1URL->IsNull());
    EXPECT_TRUE(dm.ClientDataSet1REMARKS->IsNull());
}

TEST_F(Store, DescExistsOnlyForEntriesWithADescription)
{
    // A group does not count even with text in REMARKS; an entry counts as soon as it has some.
    addEntry(QStringLiteral("group"), false);
    entries->Edit();
    dm.ClientDataSet1REMARKS->SetAsString(QStringLiteral("text"));
    entries->Post();
    EXPECT_FALSE(dm.ClientDataSet1DescExists->AsBoolean());
    addEntry(QStringLiteral("entry"));
    EXPECT_FALSE(dm.ClientDataSet1DescExists->AsBoolean());
    entries->Edit();
    dm.ClientDataSet1REMARKS->SetAsString(QStringLiteral("説明"));
    entries->Post();
    EXPECT_TRUE(dm.ClientDataSet1DescExists->AsBoolean());
}

TEST_F(Store, PasswordsAreStoredAsCipherTextAndShownInClear)
{
    addEntry(QStringLiteral("A"));
    TField *pw = dm.ClientDataSet1PASSWORD;
    entries->Edit();
    // SetText is the path of typed input and encrypts the value. AsString returns the stored
    // cipher text, while Text and DisplayText decrypt it.
    pw->SetText(QStringLiteral("s3cret"));
    entries->Post();
    EXPECT_EQ(pw->AsString(), dm.pEncryptStr(QStringLiteral("s3cret")));
    EXPECT_NE(pw->AsString(), QStringLiteral("s3cret"));
    EXPECT_EQ(pw->Text(), QStringLiteral("s3cret"));
    EXPECT_EQ(pw->DisplayText(), QStringLiteral("s3cret"));
    EXPECT_EQ(dm.GetPassword(), QStringLiteral("s3cret"));

    struct Case
    {
        QString typed;
        QString shown;
    };
    // A password is cut to at most 40 bytes at a character boundary: 13 characters of three bytes
    // make 39, and a fourteenth would make 42.
    const QList<Case> cases {
        { QString(41, QLatin1Char('x')), QString(40, QLatin1Char('x')) },
        { QStringLiteral("パスワード日本語ですよ漢字多め"), QStringLiteral("パスワード日本語ですよ漢字") }, // 13 x 3 bytes
        { QString(), QString() },
    };
    for (const Case &c : cases) {
        entries->Edit();
        pw->SetText(c.typed);
        entries->Post();
        EXPECT_EQ(dm.GetPassword(), c.shown) << c.typed.toStdString();
    }
    EXPECT_TRUE(pw->IsNull()) << "an emptied password is null";

    entries->Edit();
    // SetAsString stores the value as it is, without the encryption that SetText applies.
    pw->SetAsString(QStringLiteral("plain-text!"));
    entries->Post();
    EXPECT_EQ(dm.GetPassword(), QStringLiteral("plain-text!")) << "a value that is not cipher text shows unchanged";
}

TEST_F(Store, PasswordsUseTheFormatsOneInitialKey)
{
    // Cipher text written by any installation: "abc" under the initial key 0x2F1D.
    EXPECT_EQ(dm.pEncryptStr(QStringLiteral("abc")), EncryptStr(QStringLiteral("abc"), 0x2F1D));
    EXPECT_EQ(dm.pDecryptStr(EncryptStr(QStringLiteral("abc"), 0x2F1D)), QStringLiteral("abc"));
}

TEST_F(Store, TheStartupPasswordRowHidesBehindTheFilter)
{
    // The row is made by hand and not through addEntry, because it needs identifier -1 rather than
    // one from the counter.
    entries->Insert();
    dm.ClientDataSet1RECID->SetAsInteger(-1);
    dm.ClientDataSet1PASSWORD->SetAsString(dm.pEncryptStr(QStringLiteral("wake")));
    entries->Post();
    addEntry(QStringLiteral("A"));
    entries->SetFilter(QStringLiteral("RECID>=0"));
    entries->SetFiltered(true);
    EXPECT_EQ(entries->RecordCount(), 1);
    // Locate searches just the rows that pass the filter, so the hidden row cannot be selected by
    // accident.
    EXPECT_FALSE(entries->Locate(QStringLiteral("RECID"), -1));
    entries->SetFiltered(false);
    EXPECT_EQ(dm.ClientDataSet1RECID->AsInteger(), -1) << "first in RECID order";
    EXPECT_EQ(dm.pDecryptStr(dm.ClientDataSet1PASSWORD->AsString()), QStringLiteral("wake"));
}

class StoreFiles : public TempDirTest
{
};

TEST_F(StoreFiles, BothTablesRoundTripThroughTheirFiles)
{
    const QString data = path(QStringLiteral("Quillet3.cds"));
    const QString list = path(QStringLiteral("Quillet3List.cds"));
    // A long text with CR LF and an empty line, which must come back unchanged to the last
    // character.
    const QString description = QString(3000, QChar(0x3042)) + QStringLiteral("\r\n\r\n二行目");
    {
        // The writing module lives in its own block and is gone before the second one is created,
        // so what is read below can come only from the files.
        TDataModuleQuillet3 dm;
        dm.ClientDataSet2->CreateDataSet();
        dm.ClientDataSet2->SetIndexFieldNames(QStringLiteral("SEQNO"));
        dm.ClientDataSet1->CreateDataSet();
        dm.ClientDataSet1->Insert();
        dm.ClientDataSet1RECID->SetAsInteger(1);
        dm.ClientDataSet1TITLE->SetAsString(QStringLiteral("銀行"));
        dm.ClientDataSet1TYPEENTRY->SetAsBoolean(true);
        dm.ClientDataSet1PASSWORD->SetText(QStringLiteral("パス"));
        dm.ClientDataSet1REMARKS->SetAsString(description);
        dm.ClientDataSet1->Post();
        // The entry is posted first, so that the item has a current entry to take as its owner.
        dm.ClientDataSet2->Insert();
        dm.ClientDataSet2ITEMNAME->SetAsString(QStringLiteral("項目"));
        dm.ClientDataSet2ITEMDESC->SetAsString(description);
        dm.ClientDataSet2->Post();
        dm.ClientDataSet2->SaveToFile(list);
        dm.ClientDataSet1->SaveToFile(data);
    }
    TDataModuleQuillet3 dm;
    // The list is loaded first, because loading the entries moves to the first one and filters the
    // list for it.
    dm.ClientDataSet2->LoadFromFile(list);
    dm.ClientDataSet2->SetIndexFieldNames(QStringLiteral("SEQNO"));
    dm.ClientDataSet1->LoadFromFile(data);
    EXPECT_EQ(dm.ClientDataSet1TITLE->AsString(), QStringLiteral("銀行"));
    EXPECT_EQ(dm.GetPassword(), QStringLiteral("パス"));
    EXPECT_EQ(dm.ClientDataSet1REMARKS->AsString(), description);
    EXPECT_TRUE(dm.ClientDataSet1URL->IsNull());
    EXPECT_EQ(dm.ClientDataSet2->Filter(), QStringLiteral("REFRECID=1")) << "loading moved to the first entry";
    EXPECT_EQ(dm.ClientDataSet2ITEMNAME->AsString(), QStringLiteral("項目"));
    EXPECT_EQ(dm.ClientDataSet2ITEMDESC->AsString(), description);
    EXPECT_EQ(dm.ClientDataSet2SEQNO->AsInteger(), 1);

    // A file with the columns of the other table is refused with an error instead of being loaded
    // as entries.
    EXPECT_THROW(dm.ClientDataSet1->LoadFromFile(list), QuilletError) << "the list file is not an entry table";
}
