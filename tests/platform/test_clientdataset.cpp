/*
 * Drives the table class through the calls a form would make and compares rows, cursor, events and
 * saved files with expected values. The first half builds small tables in memory through the Table
 * helper, which keeps the field pointers next to the data set and can log events into a list. The
 * second half saves to SQLite files in a temporary folder and loads them back, reading or damaging
 * them through plain SQL so that the table's own reader is not its own judge. Saves that start
 * from an existing file are measured against a save of the whole table: both must hold the same
 * contents. There the order is fixed: save to a new file, put it in place, then tell the table
 * with SavedAsCurrent.
 */
#include "FileGroupSave.h"
#include "QuilletError.h"
#include "TClientDataSet.h"
#include "TDataSource.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStringList>

#include <functional>
#include <limits>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Size stays 0 for types without a capacity; the tests pass one for ftString, where it is the
// limit in ANSI bytes. Calculated is left as TFieldDef sets it, so the calculated field in the
// test further down sets that flag itself.
TFieldDef def(const QString &name, TFieldType type, int size = 0)
{
    TFieldDef d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    return d;
}

// A small table with an indexed key, an owner key, a sort key and a text of capacity 80.
struct Table
{
    // Must stay the first member: the field initialisers below call t.AddField, and C++
    // initialises members in the order they are declared, which also fixes the field order of the
    // table and of its files.
    TClientDataSet t { QStringLiteral("T") };
    TField *id = t.AddField(def(QStringLiteral("ID"), TFieldType::ftInteger));
    TField *owner = t.AddField(def(QStringLiteral("OWNER"), TFieldType::ftInteger));
    TField *seq = t.AddField(def(QStringLiteral("SEQ"), TFieldType::ftInteger));
    TField *flag = t.AddField(def(QStringLiteral("FLAG"), TFieldType::ftBoolean));
    // The 80 counts CP932 bytes, not characters: it holds 40 kanji of two bytes or 80 half-width
    // katakana of one byte.
    TField *name = t.AddField(def(QStringLiteral("NAME"), TFieldType::ftString, 80));
    TField *memo = t.AddField(def(QStringLiteral("MEMO"), TFieldType::ftMemo));
    QStringList log;

    // Indexes ID and OWNER but leaves SEQ without one, so searches by SEQ take the path without an
    // index. The table is not opened here; a test calls CreateDataSet, fill or LoadFromFile before
    // it adds or reads rows.
    Table()
    {
        t.AddHashIndex(QStringLiteral("ID"));
        t.AddHashIndex(QStringLiteral("OWNER"));
    }

    // Goes through Insert and Post like a user's entry, so the event handlers run and the new row
    // is the current one afterwards. FLAG and MEMO are left null.
    void add(int i, int o, int s, const QString &n = {})
    {
        t.Insert();
        id->SetAsInteger(i);
        owner->SetAsInteger(o);
        seq->SetAsInteger(s);
        // An empty name is not written at all, which leaves NAME null instead of storing an empty
        // text; several tests count on that null.
        if (!n.isEmpty())
            name->SetAsString(n);
        t.Post();
    }

    // Opened with the rows 1 to count, each of owner 1, sequence and ID its number, name "n<number>".
    void fill(int count)
    {
        // Opens the table itself, so it is meant for a fresh Table. The known values serve as a
        // yardstick later: after fill(8) the highest SEQ is 8 and the highest OWNER is 1.
        t.CreateDataSet();
        for (int i = 1; i <= count; ++i)
            add(i, 1, i, QStringLiteral("n%1").arg(i));
    }

    // The row with ID i, changed by set and posted.
    void edit(int i, const std::function<void()> &set)
    {
        // Locate sees just the rows that pass the filter, so a filtered-out ID fails here. A
        // failed ASSERT in a helper returns from the helper alone: the failure is recorded, set is
        // not run, and the calling test goes on.
        ASSERT_TRUE(t.Locate(QStringLiteral("ID"), i));
        t.Edit();
        set();
        t.Post();
    }

    // Deletes through the cursor, so the row must be in the current view, and the cursor has moved
    // to another place afterwards. As in edit, a missing ID records a failure and returns without
    // deleting.
    void remove(int i)
    {
        ASSERT_TRUE(t.Locate(QStringLiteral("ID"), i));
        t.Delete();
    }

    // Records every event with the state it sees.
    void record()
    {
        // Makes a handler for one event. The text is captured as a bare pointer, which holds
        // because the callers pass string literals; the Table is captured by address, so it must
        // stay where it is while the handlers are set. The "[eof]" mark shows the cursor's state
        // at the moment of the event, not after the whole call.
        const auto on = [this](const char *what) {
            return [this, what](TClientDataSet *d) {
                log << QString::fromLatin1(what) + (d->Eof() ? QStringLiteral("[eof]") : QString());
            };
        };
        // Call record after the rows are set up, or their inserts and scrolls land in the log as
        // well.
        t.BeforeInsert = on("BeforeInsert");
        t.OnNewRecord = on("NewRecord");
        t.AfterInsert = on("AfterInsert");
        t.BeforePost = on("BeforePost");
        t.AfterPost = on("AfterPost");
        t.BeforeDelete = on("BeforeDelete");
        t.AfterDelete = on("AfterDelete");
        t.BeforeScroll = on("BeforeScroll");
        t.AfterScroll = on("AfterScroll");
    }

    // Gives the IDs in view order, with sorting and filter applied. It reads by position through
    // FieldValueAt and leaves the cursor and the edit state alone, so a test can call it between
    // two steps without changing what it checks next.
    QList<int> ids()
    {
        QList<int> out;
        for (int i = 0; i < t.RecordCount(); ++i)
            out << t.FieldValueAt(i, id).toInt();
        return out;
    }
};

} // namespace

TEST(ClientDataSet, EventsFireInTheOrderTheStoreReliesOn)
{
    // Two rows with the cursor on the first, reached before record so that the log starts empty.
    Table tb;
    tb.t.CreateDataSet();
    tb.add(1, 1, 1);
    tb.add(2, 1, 2);
    tb.t.First();
    tb.record();

    struct Case
    {
        const char *name;
        std::function<void(Table &)> action;
        QStringList expected;
    };
    // The cases are one chain on the same table, so their order matters. Next goes from row 1 to
    // row 2, the second Next stays there and sets eof, the third finds eof already set and has no
    // AfterScroll. The insert then becomes row 3 when posted, the delete removes it, and the
    // cursor lands on row 2 without eof. Moving or removing a case changes the start of those
    // after it.
    const QList<Case> cases {
        { "next within the table", [](Table &x) { x.t.Next(); }, { "BeforeScroll", "AfterScroll" } },
        { "next on the last row sets eof and still scrolls", [](Table &x) { x.t.Next(); },
          { "BeforeScroll", "AfterScroll[eof]" } },
        { "next at eof does not move", [](Table &x) { x.t.Next(); }, { "BeforeScroll[eof]" } },
        { "insert at eof", [](Table &x) { x.t.Insert(); },
          { "BeforeInsert[eof]", "BeforeScroll[eof]", "NewRecord", "AfterInsert", "AfterScroll" } },
        { "post", [](Table &x) { x.id->SetAsInteger(3); x.t.Post(); }, { "BeforePost", "AfterPost" } },
        { "delete", [](Table &x) { x.t.Delete(); },
          { "BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll" } },
        { "locate found", [](Table &x) { x.t.Locate(QStringLiteral("ID"), 1); }, { "BeforeScroll", "AfterScroll" } },
        { "locate missing", [](Table &x) { x.t.Locate(QStringLiteral("ID"), 99); }, { "BeforeScroll" } },
        { "filter text while filtered runs First", [](Table &x) {
              // Turning the filter on has events of its own; the log is cleared so that the
              // comparison sees those of SetFilter alone. No row has owner 7, and BeforeScroll
              // already carries "[eof]": the view is rebuilt before the event, not after it.
              // Switching the filter off shows the reverse, with the rows back before
              // BeforeScroll.
              x.t.SetFiltered(true);
              x.log.clear();
              x.t.SetFilter(QStringLiteral("OWNER=7"));
          },
          { "BeforeScroll[eof]", "AfterScroll[eof]" } },
        { "switching the filter off runs First", [](Table &x) { x.t.SetFiltered(false); },
          { "BeforeScroll", "AfterScroll" } },
    };
    for (const Case &c : cases) {
        // Only the log is reset between cases; rows, cursor and filter carry over on purpose.
        tb.log.clear();
        c.action(tb);
        EXPECT_EQ(tb.log, c.expected) << c.name;
    }
}

TEST(ClientDataSet, OpeningFiresAfterScrollOnlyWhenThereAreRows)
{
    Table tb;
    // The handlers are attached before the table opens, so anything that opening fires would be
    // logged. With no rows the cursor is at both ends at once.
    tb.record();
    tb.t.CreateDataSet();
    EXPECT_TRUE(tb.log.isEmpty());
    EXPECT_TRUE(tb.t.Eof());
    EXPECT_TRUE(tb.t.Bof());
}

TEST(ClientDataSet, TextFieldsKeepAtMostTheirCapacityInAnsiBytes)
{
    Table tb;
    tb.t.CreateDataSet();
    const QString ascii50(50, QLatin1Char('a'));
    // Forty-five kanji need 90 bytes in CP932, ten more than NAME holds, so five characters are
    // dropped and 40 remain.
    const QString kanji45(45, QChar(0x6F22));
    const QString halfWidth90(90, QChar(0xFF80)); // half-width katakana: one byte each
    tb.add(1, 0, 0, ascii50);
    EXPECT_EQ(tb.name->AsString(), ascii50);
    tb.add(2, 0, 0, kanji45);
    EXPECT_EQ(tb.name->AsString(), QString(40, QChar(0x6F22)));
    // The odd byte in front decides this case: 1 + 39 * 2 = 79 bytes fit, and a 40th kanji would
    // need 81. It is dropped whole and one byte of the capacity stays unused.
    tb.add(3, 0, 0, QStringLiteral("a") + kanji45);
    EXPECT_EQ(tb.name->AsString(), QStringLiteral("a") + QString(39, QChar(0x6F22))) << "a cut never splits a character";
    tb.add(4, 0, 0, halfWidth90);
    EXPECT_EQ(tb.name->AsString(), QString(80, QChar(0xFF80)));
    // Row 4 is still current after add, so the memo goes into it. The text would take 20000 bytes
    // in CP932, far beyond the limit that NAME has.
    tb.t.Edit();
    tb.memo->SetAsString(QString(10000, QChar(0x3042)));
    tb.t.Post();
    EXPECT_EQ(tb.memo->AsString().size(), 10000) << "memos have no limit";
}

TEST(ClientDataSet, SortIsStableAndAPostedRowTakesItsPlace)
{
    Table tb;
    tb.t.CreateDataSet();
    // The sort keys are 3, 1, 3, 2 for the IDs 1 to 4. Sorted by SEQ that is 2, 4, 1, 3, with ID 1
    // before ID 3 because both have key 3 and ID 1 came first.
    tb.add(1, 0, 3);
    tb.add(2, 0, 1);
    tb.add(3, 0, 3);
    tb.add(4, 0, 2);
    EXPECT_EQ(tb.ids(), (QList<int> { 1, 2, 3, 4 })) << "no index: insertion order";
    tb.t.SetIndexFieldNames(QStringLiteral("SEQ"));
    EXPECT_EQ(tb.ids(), (QList<int> { 2, 4, 1, 3 }));
    EXPECT_EQ(tb.id->AsInteger(), 4) << "the current row stays current when the order changes";

    // Changing the key of ID 3 to 0 moves it to the front when it is posted, and the cursor goes
    // along. RecNo counts from 1, so the first place is 1 and not 0.
    tb.t.Locate(QStringLiteral("ID"), 3);
    tb.t.Edit();
    tb.seq->SetAsInteger(0);
    tb.t.Post();
    EXPECT_EQ(tb.ids(), (QList<int> { 3, 2, 4, 1 }));
    EXPECT_EQ(tb.id->AsInteger(), 3);
    EXPECT_EQ(tb.t.RecNo(), 1);

    // The new row shares key 2 with ID 4 and is placed directly behind it, ahead of ID 1 with key
    // 3. An insert into a sorted table thus keeps the same tie rule as sorting it afresh.
    tb.add(5, 0, 2);
    EXPECT_EQ(tb.ids(), (QList<int> { 3, 2, 4, 5, 1 })) << "equal keys keep insertion order";
    EXPECT_EQ(tb.id->AsInteger(), 5);
}

// Every kind of key puts the rows in the same order: nulls first, then by value, equal values in
// insertion order; small ranges, wide ranges, negative numbers, Booleans and text alike.
TEST(ClientDataSet, EveryKindOfKeySortsNullsFirstThenByValueThenInInsertionOrder)
{
    // Each case fills one field with a pattern computed from the row number, so a failure can be
    // repeated exactly. The set function runs between Insert and Post, and a row for which it
    // writes nothing keeps a null key.
    struct Case
    {
        const char *name;
        const char *field;
        std::function<void(Table &, int row)> set; // the key of the row'th row
    };
    const QList<Case> cases {
        { "small numbers with nulls", "SEQ",
          [](Table &tb, int row) {
              // Every seventh row, starting with row 0, stays null; the others take one of the
              // five keys from -2 to 2. Row 1 gets -1 and row 4 gets 2. So few keys over 300 rows
              // make many ties, which is what tests the insertion order.
              if (row % 7)
                  tb.seq->SetAsInteger(row % 5 - 2);
          } },
        { "a wide range", "SEQ", [](Table &tb, int row) { tb.seq->SetAsInteger((row * 7919) % 1000003 - 500000); } },
        { "the ends of the range", "SEQ",
          [](Table &tb, int row) {
              // Comparing two keys by subtracting them would overflow between the lowest and the
              // highest 32-bit number and turn the order round; these four values bring out such a
              // mistake.
              const qint32 ends[] { std::numeric_limits<qint32>::min(), -1, 0, std::numeric_limits<qint32>::max() };
              tb.seq->SetAsInteger(ends[row % 4]);
          } },
        { "Booleans with nulls", "FLAG",
          [](Table &tb, int row) {
              if (row % 3)
                  tb.flag->SetAsBoolean(row % 2);
          } },
        { "text", "NAME",
          [](Table &tb, int row) {
              // The number has one digit, "n0" to "n8", so text order and number order agree and
              // no case depends on how "n10" and "n9" compare.
              if (row % 4)
                  tb.name->SetAsString(QStringLiteral("n%1").arg(row % 9));
          } },
    };
    for (const Case &c : cases) {
        Table tb;
        tb.t.CreateDataSet();
        for (int row = 0; row < 300; ++row) {
            tb.t.Insert();
            tb.id->SetAsInteger(row);
            c.set(tb, row);
            tb.t.Post();
        }
        // The expected order is worked out before a sort index is set, while the view is still in
        // insertion order. That makes the input of the stable sort the tie order the table has to
        // reproduce.
        TField *key = tb.t.FieldByName(QString::fromLatin1(c.field));
        QList<std::pair<QVariant, int>> expected;
        for (int i = 0; i < tb.t.RecordCount(); ++i)
            expected.append({ tb.t.FieldValueAt(i, key), tb.t.FieldValueAt(i, tb.id).toInt() });
        // An invalid QVariant stands for null. A null comes before any value, and two nulls give
        // false both ways, so they count as equal and stay in insertion order. Returning true for
        // two nulls would break the strict ordering that std::stable_sort requires.
        std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
            if (!a.first.isValid() || !b.first.isValid())
                return !a.first.isValid() && b.first.isValid();
            return QVariant::compare(a.first, b.first) == QPartialOrdering::Less;
        });
        QList<int> expectedIds;
        for (const auto &e : expected)
            expectedIds << e.second;
        // The table sorts itself only now, through its own key handling, and is compared with the
        // order computed above.
        tb.t.SetIndexFieldNames(QString::fromLatin1(c.field));
        EXPECT_EQ(tb.ids(), expectedIds) << c.name;
    }
}

TEST(ClientDataSet, FiltersAndSearches)
{
    Table tb;
    tb.t.CreateDataSet();
    // ID -1 is the row the first filter hides. For the others SEQ runs against ID, 7 - i, so view
    // order and insertion order differ: by SEQ the view shows 6, 5, 4, 3, 2, 1.
    tb.add(-1, 0, 0, QStringLiteral("hidden"));
    for (int i = 1; i <= 6; ++i)
        tb.add(i, i % 2 ? 10 : 20, 7 - i);
    tb.t.SetIndexFieldNames(QStringLiteral("SEQ"));

    tb.t.SetFilter(QStringLiteral("ID>=0"));
    tb.t.SetFiltered(true);
    EXPECT_EQ(tb.t.RecordCount(), 6);
    // ID has a hash index that also knows the hidden row, so a hit in the index is not enough:
    // Locate and Lookup must check the filter as well. Lookup answers with an invalid QVariant
    // when no visible row matches.
    EXPECT_FALSE(tb.t.Locate(QStringLiteral("ID"), -1)) << "a filtered-out row cannot be located";
    EXPECT_FALSE(tb.t.Lookup(QStringLiteral("ID"), -1, QStringLiteral("NAME")).isValid());

    // Owner 20 belongs to the even IDs, which SEQ puts in the order 6, 4, 2. Replacing the filter
    // text while filtering is on also sends the cursor to the first row of the new view.
    tb.t.SetFilter(QStringLiteral("OWNER=20"));
    EXPECT_EQ(tb.ids(), (QList<int> { 6, 4, 2 }));
    EXPECT_TRUE(tb.t.Bof());
    EXPECT_EQ(tb.id->AsInteger(), 6);
    // SEQ 3 belongs to ID 4, as 7 - 4 = 3. The failed search for ID 1 below, whose owner is 10,
    // must then leave the cursor here.
    EXPECT_TRUE(tb.t.Locate(QStringLiteral("SEQ"), 3)) << "a field without an index is searched in the view";
    EXPECT_EQ(tb.id->AsInteger(), 4);
    EXPECT_FALSE(tb.t.Locate(QStringLiteral("ID"), 1));
    EXPECT_EQ(tb.id->AsInteger(), 4) << "a failed locate leaves the cursor";
    EXPECT_EQ(tb.t.Lookup(QStringLiteral("id"), 2, QStringLiteral("seq")).toInt(), 5) << "names ignore case";
    EXPECT_EQ(tb.id->AsInteger(), 4) << "lookup does not move";

    // A negative number is accepted in a filter and here simply matches nothing, which is
    // different from the filters below that are refused with an exception.
    tb.t.SetFilter(QStringLiteral("OWNER=-1"));
    EXPECT_TRUE(tb.t.IsEmpty());
    EXPECT_TRUE(tb.t.Eof());

    for (const QString &bad : { QStringLiteral("NAME=1"), QStringLiteral("ID LIKE 1"), QStringLiteral("NOPE=1"),
                               QStringLiteral("ID=x") })
        EXPECT_THROW(tb.t.SetFilter(bad), QuilletError) << bad.toStdString();
    // The new text has to be checked in full before it replaces the current one; otherwise a
    // typing error would leave the table with a filter that cannot be applied.
    EXPECT_EQ(tb.t.Filter(), QStringLiteral("OWNER=-1")) << "a refused filter leaves the old one";
}

TEST(ClientDataSet, RowsEditedOutOfTheFilterLeaveTheView)
{
    Table tb;
    tb.t.CreateDataSet();
    tb.add(1, 10, 1);
    tb.add(2, 10, 2);
    tb.t.SetFilter(QStringLiteral("OWNER=10"));
    tb.t.SetFiltered(true);
    // Turning the filter on ran First, so the edit changes ID 1, although ID 2 was the row added
    // last. Once posted, its owner 11 no longer passes the filter.
    tb.t.Edit();
    tb.owner->SetAsInteger(11);
    tb.t.Post();
    EXPECT_EQ(tb.ids(), (QList<int> { 2 }));
    // A filter on OWNER may be answered from the hash index. If Post changed the row without
    // moving its index entry, this view would be empty.
    tb.t.SetFilter(QStringLiteral("OWNER=11"));
    EXPECT_EQ(tb.ids(), (QList<int> { 1 })) << "the owner index follows the edit";
}

TEST(ClientDataSet, MovingLeavesEditState)
{
    Table tb;
    tb.t.CreateDataSet();
    tb.add(1, 0, 0);
    tb.add(2, 0, 0);

    // Nothing is written into the new row, and that decides its fate: First drops it, so the count
    // stays at 2 and no blank row is stored.
    tb.t.Insert(); // untouched: a move cancels it
    tb.t.First();
    EXPECT_EQ(tb.t.RecordCount(), 2);
    EXPECT_EQ(tb.t.State(), TDataSetState::dsBrowse);

    // First left the cursor on ID 1. Because a field is written here, Next stores the row before
    // it moves on, and the lookup reads the stored value from the row after it.
    tb.t.Edit();
    tb.name->SetAsString(QStringLiteral("typed"));
    tb.t.Next(); // modified: a move posts it
    EXPECT_EQ(tb.t.Lookup(QStringLiteral("ID"), 1, QStringLiteral("NAME")).toString(), QStringLiteral("typed"));

    // The post made by Next ended the edit, so the table is back in browse state and refuses the
    // write. The Edit after it works on ID 2, whose name was null and is null again after Cancel,
    // which AsString gives as an empty text.
    EXPECT_THROW(tb.name->SetAsString(QStringLiteral("x")), QuilletError) << "writing needs edit state";
    tb.t.Edit();
    tb.name->SetAsString(QStringLiteral("dropped"));
    tb.t.Cancel();
    EXPECT_EQ(tb.name->AsString(), QString());
}

TEST(ClientDataSet, EditOnAnEmptyTableInserts)
{
    Table tb;
    tb.t.CreateDataSet();
    // With no row to edit, Edit begins a new one instead of failing. Cancel takes it away again,
    // and Delete, which has no such way out, throws.
    tb.t.Edit();
    EXPECT_EQ(tb.t.State(), TDataSetState::dsInsert);
    tb.t.Cancel();
    EXPECT_TRUE(tb.t.IsEmpty());
    EXPECT_THROW(tb.t.Delete(), QuilletError);
}

TEST(ClientDataSet, AFailingBeforePostKeepsTheEdit)
{
    Table tb;
    tb.t.CreateDataSet();
    tb.add(1, 0, 0);
    // Set after the row was added, since add posts as well and would throw. The exception leaves
    // Post before anything is stored: the table stays in edit state with the typed value, so a
    // user can correct it and post again.
    tb.t.BeforePost = [](TClientDataSet *) { throw QuilletError(QStringLiteral("no")); };
    tb.t.Edit();
    tb.name->SetAsString(QStringLiteral("pending"));
    EXPECT_THROW(tb.t.Post(), QuilletError);
    EXPECT_EQ(tb.t.State(), TDataSetState::dsEdit);
    EXPECT_EQ(tb.name->AsString(), QStringLiteral("pending"));
}

TEST(ClientDataSet, CalculatedFieldsAreWorkedOutFromTheRecord)
{
    // Uses its own data set, because a calculated field in Table would change the field list of
    // all the file tests.
    TClientDataSet t(QStringLiteral("C"));
    TField *a = t.AddField(def(QStringLiteral("A"), TFieldType::ftInteger));
    TFieldDef calc = def(QStringLiteral("TWICE"), TFieldType::ftInteger);
    calc.Calculated = true;
    TField *twice = t.AddField(calc);
    // The handler may write a calculated field, which is otherwise read from the record. Here 21
    // in A gives 42 in TWICE, worked out both from the row still being inserted and from the
    // posted one.
    t.OnCalcFields = [&](TClientDataSet *) { twice->SetAsInteger(a->AsInteger() * 2); };
    t.CreateDataSet();
    t.Insert();
    a->SetAsInteger(21);
    EXPECT_EQ(twice->AsInteger(), 42) << "also while editing";
    t.Post();
    EXPECT_EQ(t.FieldValueAt(0, twice).toInt(), 42);
    EXPECT_THROW(twice->SetAsInteger(1), QuilletError);
}

TEST(ClientDataSet, DisabledControlsHearNothingUntilEnabled)
{
    Table tb;
    TDataSource source;
    source.SetDataSet(&tb.t);
    tb.t.CreateDataSet();
    // The spies are connected after the table is open, so the notice of opening is not counted.
    QSignalSpy changed(&source, &TDataSource::DataSetChanged);
    QSignalSpy scrolled(&source, &TDataSource::Scrolled);
    // Two inserts and a move happen while the controls are disabled. They are not queued one by
    // one: EnableControls sends a single DataSetChanged that stands for all of them.
    tb.t.DisableControls();
    tb.add(1, 0, 0);
    tb.add(2, 0, 0);
    tb.t.First();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(scrolled.count(), 0);
    tb.t.EnableControls();
    EXPECT_EQ(changed.count(), 1);
}

TEST(ClientDataSet, PostAsksBoundControlsForWhatWasTyped)
{
    Table tb;
    TDataSource source;
    source.SetDataSet(&tb.t);
    tb.t.CreateDataSet();
    tb.add(1, 0, 0);
    // Plays the part of a bound edit field that still holds typed text. It writes NAME during
    // Post, so the table must send UpdateData while it is still in edit state, and must send it
    // even though the row has no change of its own yet.
    QObject::connect(&source, &TDataSource::UpdateData, [&] { tb.name->SetAsString(QStringLiteral("from control")); });
    tb.t.Edit();
    tb.t.Post();
    EXPECT_EQ(tb.name->AsString(), QStringLiteral("from control"));
}

// ---------------------------------------------------------------- files

// A bulk update in place: no event, no notice to the controls until they are enabled, and the
// indexes, the sort order and the filter follow the new values.
TEST(ClientDataSet, StoredValuesWrittenInPlaceKeepIndexesAndOrder)
{
    Table tb;
    tb.t.CreateDataSet();
    tb.add(1, 10, 3);
    tb.add(2, 10, 1);
    tb.add(3, 20, 2);
    tb.t.SetIndexFieldNames(QStringLiteral("SEQ"));
    // The cursor goes to ID 3 before the handlers are attached, so that the move is not logged. It
    // is the row the cursor must stay on while others change places around it.
    tb.t.Locate(QStringLiteral("ID"), 3);
    tb.record();
    tb.t.DisableControls();

    // FindStored gives the position of a row in storage, counted from 0 in insertion order, and
    // not its place in the view. The order by SEQ starts as 2, 3, 1; key 5 sends ID 2 to the end,
    // giving 3, 1, 2, and renaming ID 1 to 7 gives 3, 7, 2.
    tb.t.SetStoredValue(tb.t.FindStored(tb.seq, 1), tb.seq, 5);   // row 2 goes last
    tb.t.SetStoredValue(tb.t.FindStored(tb.id, 1), tb.id, 7);     // a key changes
    tb.t.SetStoredValue(tb.t.FindStored(tb.owner, 20), tb.name, QStringLiteral("x"));
    EXPECT_TRUE(tb.log.isEmpty()) << tb.log.join(u',').toStdString();
    EXPECT_EQ(tb.ids(), (QList<int> { 3, 7, 2 }));
    EXPECT_EQ(tb.id->AsInteger(), 3) << "the cursor stays on its row";
    EXPECT_EQ(tb.name->AsString(), QStringLiteral("x"));
    // The old key must leave the hash index when the value is overwritten, or ID 1 would still be
    // found in a row that now has ID 7. A value that no row has gives -1.
    EXPECT_EQ(tb.t.FindStored(tb.id, 1), -1);
    EXPECT_TRUE(tb.t.Locate(QStringLiteral("ID"), 7));

    tb.t.SetFilter(QStringLiteral("OWNER=10"));
    tb.t.SetFiltered(true);
    // Owner 30 takes ID 2 out of the filter at once, without a post. Its storage position stays 1,
    // the second row ever added, because FindStored ignores the filter.
    tb.t.SetStoredValue(tb.t.FindStored(tb.id, 2), tb.owner, 30);
    EXPECT_EQ(tb.ids(), (QList<int> { 7 })) << "a row whose value leaves the filter leaves the view";
    EXPECT_EQ(tb.t.FindStored(tb.id, 2), 1) << "rows filtered out are still found";

    tb.t.Edit();
    // The position given is valid; the open edit alone is the reason for the refusal. The edit
    // buffer would otherwise overwrite the stored value when it is posted.
    EXPECT_THROW(tb.t.SetStoredValue(0, tb.seq, 9), QuilletError) << "not while a row is edited";
    tb.t.Cancel();
    tb.t.EnableControls();
}

// Text a row gave up (deleted, cleared, replaced) is never what another row reads, and what one row
// writes leaves every other row's text as it was.
TEST(ClientDataSet, TextGivenUpByARowNeverShowsInAnother)
{
    Table tb;
    tb.t.CreateDataSet();
    for (int i = 1; i <= 4; ++i)
        tb.add(i, 1, i, QStringLiteral("name %1").arg(i));
    // Reads by view position and writes "<null>" for an invalid value, so a null name and an empty
    // one cannot be mistaken for each other in the comparisons.
    const auto names = [&tb] {
        QStringList out;
        for (int i = 0; i < tb.t.RecordCount(); ++i)
            out << (tb.t.FieldValueAt(i, tb.name).isValid() ? tb.t.DisplayTextAt(i, tb.name)
                                                             : QStringLiteral("<null>"));
        return out;
    };

    ASSERT_TRUE(tb.t.Locate(QStringLiteral("ID"), 2));
    tb.t.Delete();
    // ID 3 gives its text up without being deleted, while ID 2 has just gone as a whole row. ID 5
    // is then added with no name: if it took over a place in text storage without clearing it, one
    // of the two old names would show here.
    tb.t.SetStoredValue(tb.t.FindStored(tb.id, 3), tb.name, TCell {});
    tb.add(5, 1, 5); // no text of its own
    EXPECT_EQ(names(), (QStringList { QStringLiteral("name 1"), QStringLiteral("<null>"), QStringLiteral("name 4"),
                                      QStringLiteral("<null>") }));
    // A deleted row keeps its position in storage: ID 2 was at position 1 and that place stays,
    // empty. Later rows do not move up, so positions held elsewhere remain good.
    EXPECT_EQ(tb.t.StoredCell(1, tb.name), TCell {}) << "a deleted row holds nothing";
    EXPECT_FALSE(tb.t.StoredInteger(1, tb.id)) << "a deleted row holds nothing";

    // Writes new texts into rows that had none or a different one. The names of IDs 3 and 4 are
    // not touched and must come out as before.
    tb.add(6, 1, 6, QStringLiteral("six"));
    tb.t.SetStoredValue(tb.t.FindStored(tb.id, 5), tb.name, QStringLiteral("five"));
    tb.t.SetStoredValue(tb.t.FindStored(tb.id, 1), tb.name, QStringLiteral("one"));
    EXPECT_EQ(names(), (QStringList { QStringLiteral("one"), QStringLiteral("<null>"), QStringLiteral("name 4"),
                                      QStringLiteral("five"), QStringLiteral("six") }));

    // An edit given up, and an insert given up, change no stored text.
    ASSERT_TRUE(tb.t.Locate(QStringLiteral("ID"), 4));
    tb.t.Edit();
    tb.name->SetAsString(QStringLiteral("not kept"));
    tb.t.Cancel();
    tb.t.Insert();
    tb.id->SetAsInteger(7);
    tb.name->SetAsString(QStringLiteral("not kept"));
    tb.t.Cancel();
    // Makes an insert fail half-way, after the new row was begun. The handler has to be removed
    // before the next add, which would fail in the same way.
    tb.t.OnNewRecord = [&tb](TClientDataSet *) { throw QuilletError(QStringLiteral("refused")); };
    EXPECT_THROW(tb.t.Insert(), QuilletError);
    tb.t.OnNewRecord = nullptr;
    tb.add(8, 1, 8, QStringLiteral("eight"));
    EXPECT_EQ(names(), (QStringList { QStringLiteral("one"), QStringLiteral("<null>"), QStringLiteral("name 4"),
                                      QStringLiteral("five"), QStringLiteral("six"), QStringLiteral("eight") }));
}

// Adds nothing of its own to TempDirTest; the separate name groups the tests that need path() and
// a folder for their files.
class ClientDataSetFile : public TempDirTest
{
};

TEST_F(ClientDataSetFile, RoundTripKeepsRowsNullsTextAndOrder)
{
    Table out;
    out.t.CreateDataSet();
    out.add(3, 1, 2, QStringLiteral("ﾀｲﾄﾙ漢字 \"quoted\", comma"));
    out.add(1, 1, 1);
    // The row just added, ID 1, is still current and gets the memo and the flag. Its name stays
    // null, and so does the memo of ID 3, which gives the reading side nulls next to filled values
    // in both text fields.
    out.t.Edit();
    out.memo->SetAsString(QString(100000, QChar(0x8A18)) + QStringLiteral("\r\nend"));
    out.flag->SetAsBoolean(true);
    out.t.Post();
    // This character has no place in CP932. It must still come back unchanged, so CP932 serves to
    // measure the capacity and not as the form in which text is stored.
    out.add(2, 2, 0, QStringLiteral("𠀋 outside CP932"));
    // Full to capacity in ANSI bytes, three times as long in UTF-8.
    const QString fullWide(40, QChar(0x3042));
    // Half-width katakana count one ANSI byte each but take three in UTF-8: 80 of them are 80
    // bytes for the capacity and 240 in the file. A reader that checked the length in UTF-8 bytes
    // against 80 would refuse a valid row.
    const QString fullHalfWidth(80, QChar(0xFF71));
    out.add(4, 1, 3, fullWide);
    out.add(5, 1, 4, fullHalfWidth);
    // U+FFFD is also what a decoder puts in place of bad bytes. A text that really contains it
    // must load, so it cannot be taken by itself as a sign of damage.
    const QString replacementChar = QStringLiteral("stored as it is: ") + QChar(QChar::ReplacementCharacter);
    out.add(6, 1, 5, replacementChar);
    // Deletes a row between others, so the file has to skip an empty storage position and keep the
    // order of the rest.
    out.t.Locate(QStringLiteral("ID"), 2);
    out.t.Delete();
    out.t.SaveToFile(path(QStringLiteral("t.cds")));

    struct stat st {};
    // The mask keeps the permission bits and drops the file type. The saved file must be readable
    // and writable by its owner and closed to everyone else.
    ASSERT_EQ(::stat(QFile::encodeName(path(QStringLiteral("t.cds"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Table in;
    in.t.LoadFromFile(path(QStringLiteral("t.cds")));
    EXPECT_EQ(in.ids(), (QList<int> { 3, 1, 4, 5, 6 })) << "insertion order is kept";
    EXPECT_EQ(in.t.Lookup(QStringLiteral("ID"), 6, QStringLiteral("NAME")).toString(), replacementChar);
    EXPECT_EQ(in.t.Lookup(QStringLiteral("ID"), 4, QStringLiteral("NAME")).toString(), fullWide);
    EXPECT_EQ(in.t.Lookup(QStringLiteral("ID"), 5, QStringLiteral("NAME")).toString(), fullHalfWidth);
    // After loading, the cursor is on the first row, which is ID 3, so the field pointers read
    // that row without a search.
    EXPECT_EQ(in.name->AsString(), QStringLiteral("ﾀｲﾄﾙ漢字 \"quoted\", comma"));
    EXPECT_TRUE(in.memo->IsNull());
    EXPECT_TRUE(in.t.Locate(QStringLiteral("ID"), 1)) << "indexes are rebuilt";
    EXPECT_TRUE(in.name->IsNull());
    EXPECT_TRUE(in.flag->AsBoolean());
    EXPECT_FALSE(in.flag->IsNull());
    EXPECT_EQ(in.memo->AsString(), QString(100000, QChar(0x8A18)) + QStringLiteral("\r\nend"));
}

TEST_F(ClientDataSetFile, LoadingAnEmptyTableFile)
{
    Table out;
    out.t.CreateDataSet();
    out.t.SaveToFile(path(QStringLiteral("empty.cds")));
    Table in;
    // Attached before loading, to show that a file without rows fires no scroll event; the table
    // still counts as open.
    in.record();
    in.t.LoadFromFile(path(QStringLiteral("empty.cds")));
    EXPECT_TRUE(in.t.Active());
    EXPECT_TRUE(in.t.IsEmpty());
    EXPECT_TRUE(in.log.isEmpty());
}

namespace {

// The QFile closes when the function returns, which puts the bytes on disk before a following
// execSql opens the same file.
void writeBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened gives an empty array, the same as an empty file, so callers that
// care about the difference check for the file themselves.
QByteArray readBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Changes a file behind the table's back. sqlite3_open creates the file when it is missing, which
// one case below uses to make a foreign database, and sqlite3_exec runs several statements in one
// text.
void execSql(const QString &file, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

} // namespace

TEST_F(ClientDataSetFile, BadFilesFailWithTheirNameAndReasonAndLeaveTheTable)
{
    Table good;
    good.t.CreateDataSet();
    for (int i = 1; i <= 2000; ++i)
        good.add(i, i, i, QStringLiteral("行 %1").arg(i));
    const QString goodFile = path(QStringLiteral("good.cds"));
    good.t.SaveToFile(goodFile);
    const QByteArray bytes = readBytes(goodFile);
    // The file has to span many pages: cutting it in half or damaging it from byte 4096 on would
    // otherwise not reach the stored rows.
    ASSERT_GT(bytes.size(), 20000);

    struct Case
    {
        const char *name;
        // Builds the bad file at the path it is given; for the missing file it does nothing.
        // expectedText is a part of the message that tells this kind of failure from the others,
        // so failing for a different reason also fails the test.
        std::function<void(const QString &)> make;
        const char *expectedText;
    };
    const QList<Case> cases {
        { "missing", [](const QString &) {}, "ありません" },
        { "plain text", [](const QString &f) { writeBytes(f, "RECID,TITLE\n1,x\n"); }, "テーブルファイルではありません" },
        { "empty file", [](const QString &f) { writeBytes(f, QByteArray()); }, "テーブルファイルではありません" },
        { "truncated", [&](const QString &f) { writeBytes(f, bytes.left(bytes.size() / 2)); }, "途中で切れています" },
        { "damaged pages",
          [&](const QString &f) {
              // The first 4096 bytes stay as they are, so the SQLite header is intact and the file
              // is still recognised as a database. The damage comes to light only when later pages
              // are read.
              QByteArray b = bytes;
              for (int i = 4096; i < b.size(); i += 7)
                  b[i] = char(0xA5);
              writeBytes(f, b);
          },
          "壊れている" },
        { "another program's database",
          [](const QString &f) { execSql(f, "CREATE TABLE other(a); INSERT INTO other VALUES(1);"); },
          "テーブルファイルではありません" },
        { "another field list",
          [&](const QString &f) {
              // One field name is changed while the rows and their number stay right, so the
              // comparison of the field list has to catch it.
              writeBytes(f, bytes);
              execSql(f, "UPDATE quillet_fields SET name='OTHER' WHERE position=4");
          },
          "項目構成" },
        { "newer format",
          [&](const QString &f) {
              writeBytes(f, bytes);
              execSql(f, "UPDATE quillet_table SET value='99' WHERE key='version'");
          },
          "新しい形式" },
        { "rows missing",
          [&](const QString &f) {
              // Ten rows remain, while the count stored in quillet_table still says 2000. The
              // database itself is sound, so no check of SQLite's own would report this.
              writeBytes(f, bytes);
              execSql(f, "DELETE FROM quillet_rows WHERE rowid > 10");
          },
          "行数" },
        { "a row count no file can hold",
          [&](const QString &f) {
              // The reverse of the case before: all rows are there and the stored count is absurd.
              // Setting aside room for that many rows on the file's word would fail for lack of
              // memory instead of with a message about the count.
              writeBytes(f, bytes);
              execSql(f, "UPDATE quillet_table SET value='1000000000000' WHERE key='rows'");
          },
          "行数" },
        { "a number beyond 32 bits",
          [&](const QString &f) {
              // The number is 2^32 + 2. Cut to 32 bits it would become 2, a perfectly ordinary ID
              // that another row already has, so the range must be checked before the value is
              // narrowed.
              writeBytes(f, bytes);
              execSql(f, "UPDATE quillet_rows SET \"ID\"=4294967298 WHERE rowid = 7");
          },
          "範囲外" },
        { "text beyond the field's capacity",
          [&](const QString &f) {
              // SQLite's printf repeats the character 81 times, one byte more than NAME holds.
              // Loading must refuse the text and not shorten it, as typing into the field would.
              writeBytes(f, bytes);
              execSql(f, "UPDATE quillet_rows SET \"NAME\"=printf('%.81c', 'x') WHERE rowid = 7");
          },
          "上限" },
        { "wide text beyond the field's capacity (fewer UTF-8 bytes per character would fit)",
          [&](const QString &f) {
              // Forty-one of these characters are 82 bytes in CP932, over the limit of 80, but 123
              // in UTF-8. As 80 half-width characters may take 240 UTF-8 bytes, a generous check
              // on UTF-8 length would let this text pass.
              writeBytes(f, bytes);
              execSql(f, "UPDATE quillet_rows SET \"NAME\"=replace(printf('%.41c', 'x'), 'x', 'あ') WHERE rowid = 7");
          },
          "上限" },
        { "text that is not UTF-8",
          [&](const QString &f) {
              // The byte FF does not occur in UTF-8 at all. The cast stores the raw bytes as text,
              // which SQLite accepts without checking them.
              writeBytes(f, bytes);
              execSql(f, "UPDATE quillet_rows SET \"NAME\"=CAST(X'41FF42' AS TEXT) WHERE rowid = 7");
          },
          "UTF-8" },
        { "text cut inside a character",
          [&](const QString &f) {
              // E3 81 begins a character of three bytes and the third is missing, so a decoder has
              // to look at the end of the text as well.
              writeBytes(f, bytes);
              execSql(f, "UPDATE quillet_rows SET \"NAME\"=CAST(X'41E381' AS TEXT) WHERE rowid = 7");
          },
          "UTF-8" },
        { "a surrogate written as UTF-8",
          [&](const QString &f) {
              // ED A0 80 would decode to U+D800, half of a surrogate pair. The byte pattern looks
              // regular, but UTF-8 does not allow surrogates, so a check of lead and trail bytes
              // alone is not enough.
              writeBytes(f, bytes);
              execSql(f, "UPDATE quillet_rows SET \"NAME\"=CAST(X'EDA080' AS TEXT) WHERE rowid = 7");
          },
          "UTF-8" },
        { "a folder", [](const QString &f) { QDir().mkdir(f); }, "フォルダ" },
        { "a FIFO", [](const QString &f) { ::mkfifo(QFile::encodeName(f).constData(), 0600); }, "FIFO" },
        { "text where a number belongs",
          [&](const QString &f) {
              // SQLite keeps the type with each value, so a number column can hold a text that
              // does not look like a number. The reader must ask for the type; reading it as an
              // integer would quietly give 0.
              writeBytes(f, bytes);
              execSql(f, "UPDATE quillet_rows SET \"SEQ\"='x' WHERE rowid = 5");
          },
          "整数" },
    };

    // The same open table receives all the bad files in turn, so a load that left something half
    // replaced would also show in the cases after it.
    Table target;
    target.t.CreateDataSet();
    target.add(42, 0, 0, QStringLiteral("keep me"));
    for (const Case &c : cases) {
        const QString file = path(QStringLiteral("bad-%1.cds").arg(QString::fromLatin1(c.name).replace(' ', '_')));
        c.make(file);
        // Folders, the FIFO and the missing file are left out. Opening a FIFO for reading waits
        // until something opens it for writing, so reading it here would hang the test.
        const QByteArray before = QFileInfo(file).isFile() ? readBytes(file) : QByteArray();
        try {
            target.t.LoadFromFile(file);
            ADD_FAILURE() << c.name << ": loaded without an error";
        } catch (const QuilletError &e) {
            // The message must say both what is wrong and which file it concerns. An exception of
            // another type is not caught here and fails the test.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expectedText))) << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QFileInfo(file).fileName())) << c.name << ": " << e.what();
        }
        EXPECT_EQ(target.ids(), (QList<int> { 42 })) << c.name << ": the open table is unchanged";
        if (QFileInfo(file).isFile()) {
            // Compares byte for byte: opening a damaged database must not repair it or change it
            // in any other way.
            EXPECT_EQ(readBytes(file), before) << c.name << ": the file is never written";
        }
    }
}

namespace {

// Everything a table file holds, rowids aside: the schema, the table's description, the fields
// and the rows in their order with the type of every value.
QStringList fileContents(const QString &file)
{
    // Reads through SQLite directly, so two files can be compared without the table's own reader.
    // Rows are ordered by rowid but the rowid is not in the output: a save of changes may leave
    // gaps in the numbering that a whole save does not have.
    QStringList out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it has to be closed
        // as well.
        sqlite3_close(db);
        return { QStringLiteral("cannot open") };
    }
    for (const char *sql : {
             "SELECT type, name, sql FROM sqlite_master ORDER BY name",
             "SELECT key, value FROM quillet_table ORDER BY key",
             "SELECT position, name, type, size FROM quillet_fields ORDER BY position",
             "SELECT typeof(ID), ID, typeof(OWNER), OWNER, typeof(SEQ), SEQ, typeof(FLAG), FLAG, typeof(NAME), NAME, "
             "typeof(MEMO), MEMO FROM quillet_rows ORDER BY rowid",
         }) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            // A statement that cannot be prepared, for instance because a table is missing,
            // becomes a line of the result and so shows up as a difference.
            out << QString::fromUtf8(sqlite3_errmsg(db));
            continue;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList row;
            // A null and an empty text both come out empty here. The typeof columns beside the
            // values keep them apart.
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
            out << row.join(u'|');
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

// Puts the new file in place as a save does: renamed over the current one.
void putInPlace(const QString &from, const QString &to)
{
    // Uses the system's rename because it replaces an existing file in one step; QFile::rename
    // refuses when the target exists.
    ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
}

} // namespace

// A save that starts from the current file and writes only the changes gives the same table file
// as a save of the whole table, after every kind of change; where it is not worth it or the
// current file is not the one the rows came from, the file is written whole.
TEST_F(ClientDataSetFile, WritingOnlyTheChangesGivesTheFileAWholeSaveWrites)
{
    struct Case
    {
        const char *name;
        std::function<void(Table &, const QString &current)> change;
        // Whether the save is expected to start from the current file. The contents are compared
        // either way; this flag catches a save that is right but has quietly fallen back to
        // writing everything.
        bool changesOnly;
    };
    const QList<Case> cases {
        { "nothing changed", [](Table &, const QString &) {}, true },
        { "rowids that do not rise from 1 (a file written elsewhere)",
          [&](Table &tb, const QString &current) {
              // Moves the fifth row to rowid 0, so it now comes first in the file. The table is
              // loaded again to take its rows from this file, and the small edit after it would be
              // cheap to write alone if the rowids were as usual.
              execSql(current, "UPDATE quillet_rows SET rowid = 0 WHERE rowid = 5");
              tb.t.LoadFromFile(current);
              tb.edit(7, [&] { tb.name->SetAsString(QStringLiteral("x")); });
          },
          false },
        { "a text edited",
          [&](Table &tb, const QString &) { tb.edit(7, [&] { tb.name->SetAsString(QStringLiteral("新しい題名")); }); },
          true },
        { "values cleared and set",
          [&](Table &tb, const QString &) {
              // Covers all three directions in one row: a text turned into null, and a null memo
              // and a null flag that get values.
              tb.edit(8, [&] {
                  tb.name->Clear();
                  tb.memo->SetAsString(QStringLiteral("メモ"));
                  tb.flag->SetAsBoolean(true);
              });
          },
          true },
        { "a row added", [&](Table &tb, const QString &) { tb.add(100, 3, 5, QStringLiteral("added")); }, true },
        { "a row deleted", [&](Table &tb, const QString &) { tb.remove(20); }, true },
        { "the first and the last rows deleted, two added",
          [&](Table &tb, const QString &) {
              tb.remove(1);
              tb.remove(40);
              tb.add(101, 1, 1, QStringLiteral("a"));
              tb.add(102, 1, 2);
          },
          true },
        { "a row added and deleted again",
          [&](Table &tb, const QString &) {
              // The net effect is nothing, but the row had a place in storage for a while. The
              // file must not keep a trace of it.
              tb.add(103, 1, 1);
              tb.remove(103);
          },
          true },
        { "values written in place",
          [&](Table &tb, const QString &) {
              // These writes bypass Edit and Post, so they have to be noted as changes on their
              // own; if they were not, the saved file would keep the old SEQ and name.
              tb.t.SetStoredValue(tb.t.FindStored(tb.id, 9), tb.seq, 99);
              tb.t.SetStoredValue(tb.t.FindStored(tb.id, 10), tb.name, TCell {});
          },
          true },
        { "more than a quarter of the rows changed",
          [&](Table &tb, const QString &) {
              // Eleven of 40 rows, one more than a quarter. Ten would still be within the limit.
              for (int id = 1; id <= 11; ++id)
                  tb.t.SetStoredValue(tb.t.FindStored(tb.id, id), tb.seq, 1000 + id);
          },
          false },
        { "the current file replaced since it was read",
          [&](Table &tb, const QString &current) {
              tb.edit(7, [&] { tb.name->SetAsString(QStringLiteral("x")); });
              // The file now differs from the one the rows were read from. Starting from it would
              // carry the foreign name of row 3 into a save whose table never had it.
              execSql(current, "UPDATE quillet_rows SET \"NAME\"='changed elsewhere' WHERE rowid = 3");
          },
          false },
        { "the current file gone",
          [&](Table &tb, const QString &current) {
              tb.edit(7, [&] { tb.name->SetAsString(QStringLiteral("x")); });
              QFile::remove(current);
          },
          false },
    };

    Table source;
    source.t.CreateDataSet();
    // Every fifth row has a null name, so the starting file already holds nulls and texts side by
    // side.
    for (int i = 1; i <= 40; ++i)
        source.add(i, i % 4, i, i % 5 ? QStringLiteral("名前 %1").arg(i) : QString());
    const QString base = path(QStringLiteral("base.cds"));
    source.t.SaveToFile(base);

    for (const Case &c : cases) {
        const QString current = path(QStringLiteral("current.cds"));
        // QFile::copy does not overwrite, so the file of the case before has to go first. Starting
        // anew from base keeps the cases independent of one another.
        QFile::remove(current);
        ASSERT_TRUE(QFile::copy(base, current));
        Table tb;
        tb.t.LoadFromFile(current);
        c.change(tb, current);

        const QString changesOnly = path(QStringLiteral("changes.cds"));
        const QString whole = path(QStringLiteral("whole.cds"));
        // The second argument names the file to start from. The flag is read right after this
        // call, because the whole save below sets it anew.
        tb.t.SaveToFile(changesOnly, current);
        EXPECT_EQ(tb.t.LastSaveWroteChangesOnly(), c.changesOnly) << c.name;
        tb.t.SaveToFile(whole);
        EXPECT_EQ(fileContents(changesOnly), fileContents(whole)) << c.name;

        // Loading the result checks what the SQL comparison cannot: that the table's reader
        // accepts the file, its stored row count included.
        Table back;
        back.t.LoadFromFile(changesOnly);
        EXPECT_EQ(back.ids(), tb.ids()) << c.name;
    }
}

// Every kind of value reads back as it was written, whichever way it reached the row: null and
// empty text stay apart, the ends of the integer range and both Booleans keep their value.
TEST_F(ClientDataSetFile, EveryValueKeepsItsKindWhereverItIsStored)
{
    // Uses pointers to members, since each combination gets a fresh Table with fields of its own.
    // The lowest and highest integers are listed because a store that used one of them as its mark
    // for null would lose that value.
    const QList<std::pair<TField *Table::*, TCell>> values {
        { &Table::name, TCell {} },
        { &Table::name, QString() },
        { &Table::memo, QStringLiteral("メモ\r\n") },
        { &Table::memo, QString() },
        { &Table::seq, std::numeric_limits<qint32>::min() },
        { &Table::seq, std::numeric_limits<qint32>::max() },
        { &Table::seq, -1 },
        { &Table::seq, TCell {} },
        { &Table::owner, std::numeric_limits<qint32>::min() }, // a key with a hash index
        { &Table::owner, std::numeric_limits<qint32>::max() },
        { &Table::flag, false },
        { &Table::flag, true },
    };
    struct Path
    {
        const char *name;
        std::function<void(Table &tb, TField *field, const TCell &value)> store;
        // Writing an empty text through TField stores null, while SetStoredValue keeps it as an
        // empty text. The expected value depends on the way taken.
        bool throughTheField = false; // where an emptied text field is null
    };
    const QString file = path(QStringLiteral("t.cds"));
    // Picks the setter by the type held in the cell; a cell holding none of the three types is
    // null and clears the field.
    const auto write = [](TField *field, const TCell &value) {
        if (const auto *text = std::get_if<QString>(&value))
            field->SetAsString(*text);
        else if (const auto *i = std::get_if<qint32>(&value))
            field->SetAsInteger(*i);
        else if (const auto *b = std::get_if<bool>(&value))
            field->SetAsBoolean(*b);
        else
            field->Clear();
    };
    // Saves and reads back the same table, so afterwards its rows come from this file and a later
    // save can start from it.
    const auto reload = [&file](Table &tb) {
        tb.t.SaveToFile(file);
        tb.t.LoadFromFile(file);
    };
    const QList<Path> paths {
        { "posted", [&](Table &tb, TField *field, const TCell &value) {
              tb.t.Edit();
              write(field, value);
              tb.t.Post();
          }, true },
        { "written in place", [&](Table &tb, TField *field, const TCell &value) {
              tb.t.SetStoredValue(tb.t.FindStored(tb.id, 1), field, value);
          } },
        { "read from a file", [&](Table &tb, TField *field, const TCell &value) {
              tb.t.SetStoredValue(tb.t.FindStored(tb.id, 1), field, value);
              reload(tb);
          } },
        { "read from a file, then the row posted unchanged", [&](Table &tb, TField *field, const TCell &value) {
              tb.t.SetStoredValue(tb.t.FindStored(tb.id, 1), field, value);
              reload(tb);
              tb.t.Edit();
              // Writes the ID it already has, so the row is posted with a write in it but without
              // any change of value. The tested cell must survive the trip through the edit
              // buffer.
              tb.id->SetAsInteger(1);
              tb.t.Post();
          } },
        { "read from a file, then saved with the changes only", [&](Table &tb, TField *field, const TCell &value) {
              // Reloads before the change and not after it: the value then exists in memory alone
              // and reaches the next file as a change. One changed row of eight stays within the
              // quarter that still allows this.
              reload(tb);
              tb.t.SetStoredValue(tb.t.FindStored(tb.id, 1), field, value);
              const QString next = path(QStringLiteral("next.cds"));
              tb.t.SaveToFile(next, file);
              EXPECT_TRUE(tb.t.LastSaveWroteChangesOnly());
              tb.t.LoadFromFile(next);
          } },
    };
    for (const Path &p : paths) {
        for (const auto &[member, value] : values) {
            Table tb;
            tb.fill(8);
            ASSERT_TRUE(tb.t.Locate(QStringLiteral("ID"), 1));
            TField *field = tb.*member;
            p.store(tb, field, value);
            // Loading has moved the cursor, and IsNull below reads the current row, so row 1 is
            // located again.
            ASSERT_TRUE(tb.t.Locate(QStringLiteral("ID"), 1)) << p.name;
            const std::string what = std::string(p.name) + ", " + field->FieldName().toStdString() + " = "
                + (std::holds_alternative<std::monostate>(value) ? std::string("null")
                                                                 : TField::cellToString(value).toStdString());
            const auto *text = std::get_if<QString>(&value);
            // An empty text that went through the field is expected as null; other values are
            // expected exactly as given.
            const TCell expected = p.throughTheField && text && text->isEmpty() ? TCell {} : value;
            EXPECT_EQ(tb.t.StoredCell(tb.t.FindStored(tb.id, 1), field), expected) << what;
            EXPECT_EQ(field->IsNull(), std::holds_alternative<std::monostate>(expected)) << what;
            if (const auto *key = std::get_if<qint32>(&value)) {
                // The test values occur in no other row, so searching by the value has to lead to
                // row 1, through the hash index for OWNER and without one for SEQ.
                EXPECT_EQ(tb.t.FindStored(field, *key), tb.t.FindStored(tb.id, 1)) << what;
                // The highest value among the untouched rows 2 to 8: SEQ goes up to 8 and OWNER is
                // 1 throughout. With -1 written to SEQ the maximum stays 8, and with the highest
                // integer it is that integer.
                const qint32 othersMax = field == tb.seq ? 8 : 1;
                EXPECT_EQ(tb.t.MaxIntegerOf(field), std::max(*key, othersMax)) << what;
            }
            EXPECT_EQ(tb.t.Lookup(QStringLiteral("ID"), 2, QStringLiteral("NAME")).toString(), QStringLiteral("n2"))
                << what << ": the other rows keep theirs";
        }
    }
}

// Save after save, each put in place as the program does: every save starts from the file the
// last one left, and every file is the one a whole save writes.
TEST_F(ClientDataSetFile, SavesInARowEachStartFromTheFileTheLastOneLeft)
{
    Table tb;
    tb.fill(40);
    const QString current = path(QStringLiteral("current.cds"));
    const QString next = path(QStringLiteral("next.cds"));
    // Naming a file that does not exist yet is allowed and leads to a whole save.
    tb.t.SaveToFile(next, current); // no current file yet: written whole
    EXPECT_FALSE(tb.t.LastSaveWroteChangesOnly());
    putInPlace(next, current);
    // Tells the table that the file it wrote last is now the current one. It comes after the
    // rename; without it the table would still take the older file as the source of its rows and
    // the next save could not start from this one.
    tb.t.SavedAsCurrent();

    for (int round = 1; round <= 4; ++round) {
        // Each round adds one row, deletes one of the old ones and edits the new one, so a few
        // changes in a table that stays at 40 rows.
        tb.add(100 + round, 2, round, QStringLiteral("round %1").arg(round));
        ASSERT_TRUE(tb.t.Locate(QStringLiteral("ID"), round));
        tb.t.Delete();
        ASSERT_TRUE(tb.t.Locate(QStringLiteral("ID"), 100 + round));
        tb.t.Edit();
        tb.memo->SetAsString(QStringLiteral("edited %1").arg(round));
        tb.t.Post();

        tb.t.SaveToFile(next, current);
        EXPECT_TRUE(tb.t.LastSaveWroteChangesOnly()) << round;
        // Read before the rename, which takes the file away from this name.
        const QStringList written = fileContents(next);
        putInPlace(next, current);
        tb.t.SavedAsCurrent();
        // A save to some other path is not put in place and must not disturb what the table knows
        // about the current file. The next round proves it by writing changes only.
        tb.t.SaveToFile(path(QStringLiteral("whole.cds")));
        EXPECT_EQ(written, fileContents(path(QStringLiteral("whole.cds")))) << round;
    }

    // A save that is not put in place (a failed commit) leaves the current file the one to start from.
    tb.add(200, 1, 1);
    tb.t.SaveToFile(next, current);
    EXPECT_TRUE(tb.t.LastSaveWroteChangesOnly());
    // Removes the new file as after a failed commit, without a call to SavedAsCurrent. The second
    // save must include row 200 again, though the first one had already written it.
    QFile::remove(next);
    tb.t.SaveToFile(next, current);
    EXPECT_TRUE(tb.t.LastSaveWroteChangesOnly());
    // The whole save runs inside the argument. The order in which the two arguments are evaluated
    // does not matter, because they work on different files.
    EXPECT_EQ(fileContents(next), [&] {
        tb.t.SaveToFile(path(QStringLiteral("whole.cds")));
        return fileContents(path(QStringLiteral("whole.cds")));
    }());
}

// Saves in a row through a FileGroupSave that keeps the backups it replaces as spares: from the
// third save on, each takes the spare (the file saved two saves before) and writes into it what
// changed since, rows added and removed in between included, and gives the file a whole save
// writes. A spare that is not that file as it was written is left alone and the save copies.
TEST_F(ClientDataSetFile, ASaveIntoTheSpareWritesWhatChangedSinceAndGivesTheWholeFile)
{
    Table tb;
    tb.fill(40);
    const QString current = path(QStringLiteral("current.cds"));
    const QString next = path(QStringLiteral("next.cds"));
    const QString spare = path(QStringLiteral("spare.cds"));
    // The group gets the same names that SaveToFile is given below, so the spare that a commit
    // leaves behind is the one a later save looks for.
    FileGroupSave files(path(QStringLiteral("commit")), {{current, current + QStringLiteral(".bak"), next, spare}});
    const auto edit = [&](int id, const QString &memo) { tb.edit(id, [&] { tb.memo->SetAsString(memo); }); };
    const auto remove = [&](int id) { tb.remove(id); };
    // One full save as the program does it: recover, write, commit, then SavedAsCurrent. Its
    // second argument is whether the spare is expected to be used, which shows by the spare being
    // there before the write and gone after it.
    const auto save = [&](const char *what, bool spareTaken) {
        files.recover();
        const bool there = QFileInfo::exists(spare);
        tb.t.SaveToFile(next, current, spare);
        EXPECT_EQ(there && !QFileInfo::exists(spare), spareTaken) << what;
        // Read before the commit, which moves the new file to the current name.
        const QStringList written = fileContents(next);
        files.commit();
        tb.t.SavedAsCurrent();
        tb.t.SaveToFile(path(QStringLiteral("whole.cds")));
        EXPECT_EQ(written, fileContents(path(QStringLiteral("whole.cds")))) << what;
        Table back;
        back.t.LoadFromFile(current);
        EXPECT_EQ(back.ids(), tb.ids()) << what;
    };

    // The first three saves are expected to leave a spare unused. The fourth is the first to take
    // it, with row 100 added and removed in the meantime.
    save("the first save, whole", false);
    edit(7, QStringLiteral("a"));
    save("no save two back yet", false);
    tb.add(100, 2, 1, QStringLiteral("added"));
    remove(40); // the highest rowid: never given again
    save("the spare is the whole file, but the save before it wrote whole", false);
    remove(100);
    tb.add(101, 2, 2);
    edit(7, QStringLiteral("b"));
    save("a row added and removed since the spare", true);
    remove(1);
    edit(8, QStringLiteral("c"));
    // Adds and removes rows in the same save that goes into an older file, so the changes of two
    // saves have to be combined and not just the latest ones.
    tb.add(102, 3, 3, QStringLiteral("more"));
    save("rows removed in each save since", true);
    edit(9, QStringLiteral("d"));
    save("again", true);

    // Refused: a spare that is also a backup, one changed since it was saved, none.
    edit(10, QStringLiteral("e"));
    // A hard link gives the same file a second name, so writing into the spare would also change
    // the contents under that name. The save must notice the second link and make a copy instead.
    ASSERT_EQ(::link(QFile::encodeName(spare).constData(), QFile::encodeName(path("other name")).constData()), 0);
    const QStringList otherName = fileContents(path("other name"));
    save("a spare with another name", false);
    EXPECT_EQ(fileContents(path("other name")), otherName) << "a file with another name is never written";
    QFile::remove(path("other name"));
    edit(11, QStringLiteral("f"));
    save("back to the spare", true);
    edit(12, QStringLiteral("g"));
    // The foreign change is in a row this table does not edit, so it would stay in the saved file
    // unnoticed if the spare were taken.
    execSql(spare, "UPDATE quillet_rows SET \"MEMO\" = 'changed elsewhere' WHERE rowid = 20");
    save("a spare changed since", false);
    edit(13, QStringLiteral("h"));
    QFile::remove(spare);
    save("no spare", false);

    // A save of many changes writes whole: the spares of the rowids before it are of no use.
    for (int id = 2; id <= 20; ++id)
        edit(id, QStringLiteral("many"));
    // Nineteen edits in a table of 40 rows are more than a quarter, so the file is written whole.
    // From here the pattern of the beginning repeats: whole, then two saves without the spare,
    // then one that takes it.
    save("many changes", false);
    edit(21, QStringLiteral("i"));
    save("after a whole save", false);
    edit(22, QStringLiteral("j"));
    save("the spare is from before the whole save", false);
    edit(23, QStringLiteral("k"));
    save("the spare is the whole file", true);
}

// Text read from a file waits undecoded until it is first read: whichever way a cell is reached
// first, or none, the table reads, sorts, finds, writes and exports the same as one whose every
// cell was read at once.
TEST_F(ClientDataSetFile, TextReadFromAFileIsTheSameHoweverItIsFirstReached)
{
    const QString memo = QString(5000, QChar(0x8A18)) + QStringLiteral("\r\nend");
    const QString source = path(QStringLiteral("source.cds"));
    {
        Table out;
        out.t.CreateDataSet();
        // Each name is a different problem for late decoding: plain Japanese, a real U+FFFD, a
        // null, and a character that needs two UTF-16 units.
        out.add(1, 1, 1, QStringLiteral("さくら"));
        out.add(2, 1, 2, QStringLiteral("abc ") + QChar(QChar::ReplacementCharacter));
        out.add(3, 2, 3);
        out.add(4, 2, 4, QStringLiteral("𠀋 outside CP932"));
        ASSERT_TRUE(out.t.Locate(QStringLiteral("ID"), 2));
        out.t.Edit();
        out.memo->SetAsString(memo);
        out.t.Post();
        out.t.SaveToFile(source);
    }
    // Every cell read first: what the others must match.
    Table read;
    // The reference: all names and memos are read once before the export, so nothing is left
    // undecoded when its XML is written.
    read.t.LoadFromFile(source);
    QStringList cells;
    for (int i = 0; i < read.t.RecordCount(); ++i)
        cells << read.t.DisplayTextAt(i, read.name) + u'|' + read.t.DisplayTextAt(i, read.memo);
    read.t.SaveToXmlFile(path(QStringLiteral("read.xml")));

    struct Case
    {
        const char *name;
        // Touches the freshly loaded table in one particular way before the common checks, so the
        // text is decoded first by that route.
        std::function<void(Table &)> reach;
    };
    const QList<Case> cases {
        {"nothing read", [](Table &) {}},
        {"sorted by the text",
            [](Table &tb) {
                // Sorting needs the texts of all rows: the null of ID 3 comes first, then "abc",
                // the hiragana and the character outside the basic plane. The index is removed
                // again so that the rows are back in insertion order for the comparison with the
                // reference.
                tb.t.SetIndexFieldNames(QStringLiteral("NAME"));
                EXPECT_EQ(tb.ids(), (QList<int> {3, 2, 1, 4}));
                tb.t.SetIndexFieldNames(QString());
            }},
        {"found by the text",
            [](Table &tb) {
                EXPECT_TRUE(tb.t.Locate(QStringLiteral("NAME"), QStringLiteral("さくら")));
                EXPECT_EQ(tb.id->AsInteger(), 1);
            }},
        {"a stored cell", [&](Table &tb) { EXPECT_EQ(std::get<QString>(tb.t.StoredCell(1, tb.memo)), memo); }},
        {"the row edited",
            [](Table &tb) {
                ASSERT_TRUE(tb.t.Locate(QStringLiteral("ID"), 2));
                tb.t.Edit();
                // Sets SEQ to the value it has, so the row is posted without a change while its
                // name and memo may still be undecoded.
                tb.seq->SetAsInteger(tb.seq->AsInteger());
                tb.t.Post();
            }},
    };
    for (const Case &c : cases) {
        Table tb;
        tb.t.LoadFromFile(source);
        c.reach(tb);
        QStringList got;
        for (int i = 0; i < tb.t.RecordCount(); ++i)
            got << tb.t.DisplayTextAt(i, tb.name) + u'|' + tb.t.DisplayTextAt(i, tb.memo);
        EXPECT_EQ(got, cells) << c.name;
        tb.t.SaveToXmlFile(path(QStringLiteral("t.xml")));
        EXPECT_EQ(readBytes(path(QStringLiteral("t.xml"))), readBytes(path(QStringLiteral("read.xml")))) << c.name;
        // Written after the XML, and compared with the file the rows were loaded from: text must
        // go back as it came.
        tb.t.SaveToFile(path(QStringLiteral("t.cds")));
        EXPECT_EQ(fileContents(path(QStringLiteral("t.cds"))), fileContents(source)) << c.name;
    }

    // A cell replaced before it was ever read holds the new text.
    Table tb;
    tb.t.LoadFromFile(source);
    // The late decoding must not bring the file's memo back over the new one. The name of the same
    // row was not replaced and still has to be read from the file.
    tb.t.SetStoredValue(1, tb.memo, TCell(QStringLiteral("new")));
    ASSERT_TRUE(tb.t.Locate(QStringLiteral("ID"), 2));
    EXPECT_EQ(tb.memo->AsString(), QStringLiteral("new"));
    EXPECT_EQ(tb.name->AsString(), QStringLiteral("abc ") + QChar(QChar::ReplacementCharacter));
}

// A table read elsewhere hands its rows over at once: the rows, their indexes and the file they
// came from go with them, each table keeps its own order and filter, and the controls and the
// scroll rule hear of it once.
TEST_F(ClientDataSetFile, SwappedRowsTakeTheirIndexesAndFileAlongAndKeepEachTablesView)
{
    Table read;
    read.t.CreateDataSet();
    // SEQ falls as ID rises, 31 - i, so the order by SEQ in the other table is visibly different
    // from the order in the file.
    for (int i = 1; i <= 30; ++i)
        read.add(i, i % 3, 31 - i, QStringLiteral("file %1").arg(i));
    const QString current = path(QStringLiteral("current.cds"));
    read.t.SaveToFile(current);
    read.t.LoadFromFile(current); // its text waits undecoded, as after a start

    Table shown;
    shown.t.CreateDataSet();
    shown.add(100, 1, 1, QStringLiteral("old"));
    shown.t.SetIndexFieldNames(QStringLiteral("SEQ"));
    shown.t.SetFilter(QStringLiteral("OWNER=1"));
    shown.t.SetFiltered(true);
    // An edit is left open on purpose. The swap gives it up: the table is in browse state
    // afterwards and the row that moves to the other table still has the name "old".
    shown.t.Edit();
    shown.name->SetAsString(QStringLiteral("typed, never posted"));
    shown.record();

    shown.t.swapRows(read.t);
    // The rows are exchanged as a whole, so no insert, delete or post event fires for them, and
    // the scroll is reported once.
    EXPECT_EQ(shown.log, QStringList {"AfterScroll"});
    EXPECT_EQ(shown.t.State(), TDataSetState::dsBrowse);
    // The filter leaves the IDs with remainder 1 when divided by 3, and SEQ puts the highest
    // first: ID 28 has SEQ 3 and ID 1 has SEQ 30.
    EXPECT_EQ(shown.ids(), (QList<int> {28, 25, 22, 19, 16, 13, 10, 7, 4, 1})) << "its own order and filter";
    EXPECT_EQ(shown.name->AsString(), QStringLiteral("file 28"));
    EXPECT_EQ(read.ids(), QList<int> {100});
    EXPECT_EQ(read.name->AsString(), QStringLiteral("old"));
    // ID 17 has owner 2 and is hidden by the filter, so the filter is switched off before the
    // search.
    shown.t.SetFiltered(false);
    ASSERT_TRUE(shown.t.Locate(QStringLiteral("ID"), 17)) << "by the hash index that came along";
    EXPECT_EQ(shown.name->AsString(), QStringLiteral("file 17"));
    EXPECT_EQ(shown.t.FindStored(shown.id, 100), -1);

    // The file came along: a save writes only the change into a copy of it.
    shown.t.Edit();
    shown.memo->SetAsString(QStringLiteral("edited"));
    shown.t.Post();
    const QString next = path(QStringLiteral("next.cds"));
    shown.t.SaveToFile(next, current);
    EXPECT_TRUE(shown.t.LastSaveWroteChangesOnly());
    shown.t.SaveToFile(path(QStringLiteral("whole.cds")));
    EXPECT_EQ(fileContents(next), fileContents(path(QStringLiteral("whole.cds"))));

    // This table has a single field. Its rows would not fit the field pointers of the other one,
    // so the swap is refused.
    TClientDataSet other {QStringLiteral("O")};
    other.AddField(def(QStringLiteral("ID"), TFieldType::ftInteger));
    other.CreateDataSet();
    EXPECT_THROW(shown.t.swapRows(other), QuilletError) << "another table's fields";
}

TEST_F(ClientDataSetFile, ASnapshotSavedElsewhereIsTheTableAsTakenAndTheTableLearnsTheFile)
{
    Table source;
    source.t.CreateDataSet();
    for (int i = 1; i <= 40; ++i)
        source.add(i, i % 4, 41 - i, QStringLiteral("row %1").arg(i));
    const QString current = path(QStringLiteral("current.cds"));
    source.t.SaveToFile(current);
    source.t.LoadFromFile(current);
    // Sort order and filter are set on the source so that the copy can be checked for them. Owner
    // 2 with 40 rows includes ID 6, the row edited below.
    source.t.SetIndexFieldNames(QStringLiteral("SEQ"));
    source.t.SetFilter(QStringLiteral("OWNER=2"));
    source.t.SetFiltered(true);

    for (const bool changeAfterwards : {false, true}) {
        SCOPED_TRACE(changeAfterwards ? "changed after the snapshot" : "unchanged");
        ASSERT_TRUE(source.t.Locate(QStringLiteral("ID"), 6));
        source.t.Edit();
        source.name->SetAsString(changeAfterwards ? QStringLiteral("second") : QStringLiteral("first"));
        source.t.Post();
        // The reference for the snapshot: a whole save of the source taken just before the rows
        // are copied.
        const QString before = path(QStringLiteral("before.cds"));
        source.t.SaveToFile(before);

        Table snapshot;
        snapshot.t.CopyRowsOf(source.t);
        EXPECT_EQ(snapshot.ids(), source.ids()) << "its order, filter and view";
        const QString next = path(QStringLiteral("next.cds"));
        // Saves on another thread, as a save in the background would. The join right behind it
        // makes the captured references good for the whole run and lets the checks below read the
        // result without a lock.
        std::thread([&] { snapshot.t.SaveToFile(next, current); }).join();
        EXPECT_TRUE(snapshot.t.LastSaveWroteChangesOnly()) << "from the file the rows came from";
        if (changeAfterwards) {
            // Changes the source when the snapshot has already been taken. ChangedSince must
            // report it, while the snapshot's file still matches the state before.
            source.t.Edit();
            source.memo->SetAsString(QStringLiteral("typed during the save"));
            source.t.Post();
        }
        EXPECT_EQ(source.t.ChangedSince(snapshot.t), changeAfterwards);
        EXPECT_EQ(fileContents(next), fileContents(before)) << "the rows as they were when taken";

        // The written file goes in place of the current one.
        ASSERT_TRUE(QFile::remove(current));
        ASSERT_TRUE(QFile::rename(next, current));
        // The snapshot did the writing, so the source knows nothing of the new file until it takes
        // that over; SavedAsCurrent then makes it the file to start from. The order of the two
        // calls matters.
        source.t.TookWriteOf(snapshot.t);
        source.t.SavedAsCurrent();
        source.t.SaveToFile(path(QStringLiteral("whole.cds")));
        const QString again = path(QStringLiteral("again.cds"));
        source.t.SaveToFile(again, current);
        // In the first round the source equals the written file and can start from it. In the
        // second round its memo was changed after the snapshot, and the save falls back to writing
        // everything.
        EXPECT_EQ(source.t.LastSaveWroteChangesOnly(), !changeAfterwards)
            << "a table changed meanwhile is written whole, with the change";
        EXPECT_EQ(fileContents(again), fileContents(path(QStringLiteral("whole.cds"))));
        // Puts the latest file in place, so that the second round begins with a current file the
        // source knows.
        ASSERT_TRUE(QFile::remove(current));
        ASSERT_TRUE(QFile::rename(again, current));
        source.t.SavedAsCurrent();
    }

    TClientDataSet other {QStringLiteral("O")};
    other.AddField(def(QStringLiteral("ID"), TFieldType::ftInteger));
    EXPECT_THROW(other.CopyRowsOf(source.t), QuilletError) << "another table's fields";
}
