// Loading the tables into the tree, saving them back through temporary files and backups,
// discarding changes.

#include "UiFixture.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both questions are compared character for character with the whole list from shownTexts(), so a
// changed character or one dialog too many fails the test.
const QString kSampleQuestion = QStringLiteral("サンプルデータを表示しますか？");
const QString kSaveSampleQuestion = QStringLiteral("サンプルデータを正式データとして保存しますか？");

// Writes through the table, into whichever row ClientDataSet1 stands on. The caller selects the
// node first, or relies on the start having left the table on the wanted row, as the tests with a
// single row do.
void renameCurrent(TDataModuleQuillet3 &dm, const QString &title)
{
    dm.ClientDataSet1->Edit();
    dm.ClientDataSet1TITLE->SetAsString(title);
    dm.ClientDataSet1->Post();
}

} // namespace

using TreeData = MainWindowTest;

TEST_F(TreeData, FirstRunWithoutFilesAndSampleDeclined)
{
    // The answer has to be in the queue before start(), because the question comes up while the
    // form is starting.
    DialogService::script().queueAnswer(mrNo);
    start();
    EXPECT_EQ(shownTexts(), QStringList { kSampleQuestion });
    EXPECT_FALSE(form->pSampleData);
    EXPECT_EQ(form->TreeView1->topLevelItemCount(), 0);
    EXPECT_EQ(store->RecID1->GetCurrID(), 0);
    EXPECT_EQ(store->RecID2->GetCurrID(), 0);
    form->ActionCheckpoint->trigger();
    EXPECT_FALSE(QFileInfo::exists(path("Quillet3.cds"))) << "nothing to save, nothing written";
    EXPECT_FALSE(QFileInfo::exists(path("Quillet3List.cds")));
}

// One user's path over two sessions: sample shown, save declined, save accepted, next start. The
// steps build on each other, as the second rename works on the row the first one left current.
TEST_F(TreeData, SampleDataBecomesTheUsersDataOnlyWhenTheSaveIsAnsweredYes)
{
    writeDataFile({ { 1, 0, QStringLiteral("見本") }, { 2, 1, QStringLiteral("見本の項目"), true } },
                  QStringLiteral("Quillet3Sample.cds"), 2);
    // writeDataFile() puts "List" behind the base name it is given, which makes
    // Quillet3SampleList.cds here. The sample's list table goes by Quillet3ListSample.cds, so the
    // file is renamed before the start.
    QFile::rename(path("Quillet3SampleList.cds"), path("Quillet3ListSample.cds"));
    // Taken before the first start, so the comparison further down covers both the declined and
    // the accepted save.
    const QByteArray sampleBytes = readBytes(path("Quillet3Sample.cds"));

    // Answered No: nothing written, and the next change and save ask again.
    DialogService::script().queueAnswer(mrYes);
    start();
    ASSERT_TRUE(form->pSampleData);
    EXPECT_EQ(treeShape(), (QStringList { "見本(0)", "見本の項目(1)" }));
    select(QStringLiteral("見本の項目"));
    renameCurrent(*store, QStringLiteral("changed"));
    // The question asked at the start is dropped from the log, so that shownTexts() can be
    // compared with the save question alone.
    DialogService::script().clear();
    DialogService::script().queueAnswer(mrNo);
    form->ActionCheckpoint->trigger();
    EXPECT_EQ(shownTexts(), QStringList { kSaveSampleQuestion });
    // Answering No also takes the modify flag down, although nothing was written. The second
    // rename is there to give the next save a change to ask about.
    EXPECT_FALSE(store->GetModifyFlag(0));
    EXPECT_FALSE(QFileInfo::exists(path("Quillet3.cds")));
    renameCurrent(*store, QStringLiteral("changed again"));
    DialogService::script().clear();
    DialogService::script().queueAnswer(mrYes);
    form->ActionCheckpoint->trigger();
    EXPECT_EQ(shownTexts(), QStringList { kSaveSampleQuestion });
    EXPECT_FALSE(form->pSampleData);
    EXPECT_TRUE(QFileInfo::exists(path("Quillet3.cds")));
    EXPECT_TRUE(QFileInfo::exists(path("Quillet3List.cds"))) << "both tables are written";
    EXPECT_EQ(readBytes(path("Quillet3Sample.cds")), sampleBytes) << "the sample file is never written";

    // The next start loads the user's files without asking.
    DialogService::script().clear();
    // No answer is queued for this start: a question would show up in shownTexts() and fail the
    // next check.
    start();
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_FALSE(form->pSampleData);
    EXPECT_EQ(treeShape(), (QStringList { "見本(0)", "changed again(1)" }));
    // ClientDataSet2 shows the items of the selected entry, so the entry is selected before
    // counting. The expected 2 is the item count given to writeDataFile() for the sample.
    select(QStringLiteral("changed again"));
    EXPECT_EQ(store->ClientDataSet2->RecordCount(), 2) << "the sample items came along";
}

// Table-driven: each case writes its rows, starts the form and compares treeShape(), where the
// number in brackets is the depth the node got in the tree. A row with level 2 right behind one
// with level 0 therefore shows as deep(1).
TEST_F(TreeData, TheTreeIsBuiltFromAbsIdxOrderAndLevels)
{
    struct Case
    {
        const char *name;
        // A row is given as RECID, level, title, entry flag and ABSIDX; the trailing values can be
        // left out. A case needs at least one row, because the result of max_element() below is
        // dereferenced.
        QList<NodeRow> rows;
        QStringList shape;
    };
    const QList<Case> cases {
        { "levels 0,1,2,1,0",
          { { 1, 0, "A" }, { 2, 1, "A1" }, { 3, 2, "A1a", true }, { 4, 1, "A2" }, { 5, 0, "B" } },
          { "A(0)", "A1(1)", "A1a(2)", "A2(1)", "B(0)" } },
        { "a jump of two levels goes one level deeper only",
          { { 1, 0, "A" }, { 2, 2, "deep", true }, { 3, 1, "A2" } },
          { "A(0)", "deep(1)", "A2(1)" } },
        { "the first row is a top node whatever its level",
          { { 1, 3, "first" }, { 2, 0, "second" } },
          { "first(0)", "second(0)" } },
        { "rows in ABSIDX order, not RECID order",
          { { 9, 0, "top", false, 0 }, { 3, 1, "child", true, 1 } },
          { "top(0)", "child(1)" } },
    };
    for (const Case &c : cases) {
        writeDataFile(c.rows);
        start();
        EXPECT_EQ(treeShape(), c.shape) << c.name;
        // The counter must stand at the highest RECID, not at the row count or the last row's
        // number. In the last case that is 9, though there are two rows and the second has RECID
        // 3; a lower counter could hand out a number already in use.
        EXPECT_EQ(store->RecID1->GetCurrID(), std::max_element(c.rows.begin(), c.rows.end(), [](auto &a, auto &b) {
                                                  return a.recid < b.recid;
                                              })->recid)
            << c.name;
    }
}

// Fills the fields of one entry and one list item with distinct values, saves, and reads them back
// in a new session, so that what is compared has been through the files.
TEST_F(TreeData, SaveAndReloadKeepEveryField)
{
    writeDataFile({ { 1, 0, QStringLiteral("銀行") }, { 2, 1, QStringLiteral("ネット銀行"), true } });
    start();
    select(QStringLiteral("ネット銀行"));
    TClientDataSet *entries = store->ClientDataSet1;
    entries->Edit();
    store->ClientDataSet1URL->SetAsString(QStringLiteral("https://bank.example.jp/login"));
    store->ClientDataSet1LOGINID->SetAsString(QStringLiteral("taro"));
    store->ClientDataSet1SUBID->SetAsString(QStringLiteral("0123"));
    // The password goes in with SetText() and comes back through GetPassword(), unlike the fields
    // around it. The test thus compares plain text at both ends and does not depend on the form in
    // which the field stores it.
    store->ClientDataSet1PASSWORD->SetText(QStringLiteral("ひみつ#1"));
    store->ClientDataSet1EMAIL->SetAsString(QStringLiteral("taro@example.jp"));
    store->ClientDataSet1STAYONTOP->SetAsBoolean(true);
    store->ClientDataSet1ENABLESUBID->SetAsBoolean(true);
    // The CR LF pairs and the empty second line are the point of this value: a save that
    // normalised line ends or dropped empty lines would change it.
    store->ClientDataSet1REMARKS->SetAsString(QStringLiteral("一行目\r\n\r\n三行目"));
    entries->Post();
    // The item is inserted while the entry is selected and is not told which entry it belongs to.
    // After the reload it must turn up again when that entry is selected.
    store->ClientDataSet2->Insert();
    store->ClientDataSet2ITEMNAME->SetAsString(QStringLiteral("項目"));
    store->ClientDataSet2ITEMDESC->SetAsString(QStringLiteral("説明"));
    store->ClientDataSet2CHECK->SetAsBoolean(true);
    store->ClientDataSet2STAT->SetAsInteger(6);
    store->ClientDataSet2->Post();
    form->ActionCheckpoint->trigger();
    EXPECT_FALSE(store->GetModifyFlag(0));
    EXPECT_EQ(form->StatusPanelText(1), QString());

    start();
    select(QStringLiteral("ネット銀行"));
    EXPECT_EQ(store->ClientDataSet1URL->AsString(), QStringLiteral("https://bank.example.jp/login"));
    EXPECT_EQ(store->ClientDataSet1LOGINID->AsString(), QStringLiteral("taro"));
    EXPECT_EQ(store->ClientDataSet1SUBID->AsString(), QStringLiteral("0123"));
    EXPECT_EQ(store->GetPassword(), QStringLiteral("ひみつ#1"));
    EXPECT_EQ(store->ClientDataSet1EMAIL->AsString(), QStringLiteral("taro@example.jp"));
    EXPECT_TRUE(store->ClientDataSet1STAYONTOP->AsBoolean());
    EXPECT_TRUE(store->ClientDataSet1ENABLESUBID->AsBoolean());
    EXPECT_EQ(store->ClientDataSet1REMARKS->AsString(), QStringLiteral("一行目\r\n\r\n三行目"));
    // Level and place were not set by hand. The entry is the second node and lies one level below
    // the group, and both fields count from 0, which gives 1 and 1.
    EXPECT_EQ(store->ClientDataSet1LEV->AsInteger(), 1);
    EXPECT_EQ(store->ClientDataSet1ABSIDX->AsInteger(), 1);
    EXPECT_EQ(store->ClientDataSet2ITEMNAME->AsString(), QStringLiteral("項目"));
    EXPECT_EQ(store->ClientDataSet2ITEMDESC->AsString(), QStringLiteral("説明"));
    EXPECT_TRUE(store->ClientDataSet2CHECK->AsBoolean());
    EXPECT_EQ(store->ClientDataSet2STAT->AsInteger(), 6);
    EXPECT_EQ(store->RecID2->GetCurrID(), 1);
    // isVisibleTo() tells whether the panel would show if the form did, so the check does not need
    // the form on the screen.
    EXPECT_TRUE(form->PanelBaseInfo->isVisibleTo(form.get())) << "an entry shows its detail page";
    select(QStringLiteral("銀行"));
    EXPECT_FALSE(form->PanelBaseInfo->isVisibleTo(form.get()));
}

// Two saves, each changing one table: first the list table, then the entry table. The byte copies
// data0, list0 and list1 mark the generations, and each file and backup is compared with the
// generation it must hold.
TEST_F(TreeData, SavingRewritesOnlyTheChangedTableAndKeepsTheBackupPairOfOneSave)
{
    // The 3 gives the entry list items, so that ClientDataSet2 has a row to edit below.
    writeDataFile({ { 1, 0, QStringLiteral("G") }, { 2, 1, QStringLiteral("E"), true } }, QStringLiteral("Quillet3.cds"), 3);
    start();
    const QByteArray data0 = readBytes(path("Quillet3.cds"));
    const QByteArray list0 = readBytes(path("Quillet3List.cds"));

    select(QStringLiteral("E"));
    store->ClientDataSet2->Edit();
    store->ClientDataSet2CHECK->SetAsBoolean(true);
    store->ClientDataSet2->Post();
    form->ActionCheckpoint->trigger();
    EXPECT_EQ(readBytes(path("Quillet3List.cds.bak")), list0) << "the backup is the previous generation";
    EXPECT_NE(readBytes(path("Quillet3List.cds")), list0);
    EXPECT_EQ(readBytes(path("Quillet3.cds")), data0) << "the entry table was not changed, not written";
    EXPECT_EQ(readBytes(path("Quillet3.cds.bak")), data0) << "both backups hold the save before";
    EXPECT_FALSE(QFileInfo::exists(path("Quillet3TempList.cds"))) << "no temporary file is left";

    // The list file as the first save left it. The second save changes only the entry table, yet
    // the list backup must move on from list0 to list1: after every save the two .bak files
    // together are the state just before that save, also for a table that was not rewritten.
    const QByteArray list1 = readBytes(path("Quillet3List.cds"));
    renameCurrent(*store, QStringLiteral("E2"));
    form->ActionCheckpoint->trigger();
    EXPECT_EQ(readBytes(path("Quillet3.cds.bak")), data0);
    EXPECT_EQ(readBytes(path("Quillet3List.cds")), list1);
    EXPECT_EQ(readBytes(path("Quillet3List.cds.bak")), list1);
    EXPECT_FALSE(QFileInfo::exists(path("Quillet3Temp.cds")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("Quillet3.cds")).constData(), &st), 0);
    // st_mode holds the file type as well, which the mask 0777 removes. What is left must be read
    // and write for the owner and nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The renumbering writes the tree's places in place: no row is posted, so no rule for a row the
// user edits runs (the page shown is not written into the rows that moved) and the other fields of
// every row stay as they were.
TEST_F(TreeData, RenumberingWritesOnlyThePlacesOfTheRowsThatMoved)
{
    writeDataFile({ { 1, 0, "A" }, { 2, 1, "A1", true }, { 3, 1, "A2", true }, { 4, 0, "B" }, { 5, 1, "B1", true },
                    { 6, 0, "C" } });
    start();
    // The lambda looks at the fixture's store when it is called, so the same lambda reads the
    // first session here and the reloaded one after the second start().
    const auto pages = [&] { // of the rows not selected: the row the user leaves keeps the page shown
        QList<int> out;
        for (int id = 2; id <= 6; ++id)
            out << store->ClientDataSet1->Lookup(QStringLiteral("RECID"), id, QStringLiteral("DefaultPage")).toInt();
        return out;
    };
    const QList<int> pagesBefore = pages();
    form->pShowDefaultPage = false;
    // Done after pagesBefore was taken: if the save posted a renumbered row, this page index could
    // end up in its DefaultPage, and the comparison after the reload would show it.
    form->PageControl1->setCurrentIndex(1);
    // Move B1 from B to the front of A's children.
    QTreeWidgetItem *b1 = nodeByTitle(QStringLiteral("B1"));
    // removeChild() detaches the item without deleting it, so b1 stays valid. It has to come
    // first, because insertChild() does not take an item that still has a parent.
    b1->parent()->removeChild(b1);
    nodeByTitle(QStringLiteral("A"))->insertChild(0, b1);
    // The move was made on the tree items directly, past the form's drop handling, so the flag
    // that gives the save something to write is set by hand.
    store->SetModifyFlag(1, true);

    QList<int> posted;
    // Hooked in just before the save, so the list holds the posts of the save alone. The hook
    // refers to a local list and is therefore taken out again right after it.
    store->ClientDataSet1->AfterPost = [&](TClientDataSet *) { posted << store->ClientDataSet1RECID->AsInteger(); };
    form->ActionCheckpoint->trigger();
    store->ClientDataSet1->AfterPost = nullptr;
    // Only the selected row may be posted: it remembers the page shown when the cursor leaves it.
    EXPECT_TRUE(posted.isEmpty() || posted == QList<int> { 1 }) << "renumbering posts no row";
    EXPECT_TRUE(form->LastCheckpointSucceeded());

    start();
    EXPECT_EQ(pages(), pagesBefore) << "the page shown is not written into the renumbered rows";
    EXPECT_EQ(treeShape(), (QStringList { "A(0)", "B1(1)", "A1(1)", "A2(1)", "B(0)", "C(0)" }));
    // IDX counts among siblings and ABSIDX through the whole tree, both from 0. B1 moves from
    // ABSIDX 4 to 1, which pushes A1 from 1 to 2, A2 from 2 to 3 and B from 3 to 4. C keeps 5,
    // since as many rows lie before it as ever.
    struct Expect
    {
        int recid, lev, idx, absidx;
    };
    for (const Expect e : { Expect { 5, 1, 0, 1 }, Expect { 2, 1, 1, 2 }, Expect { 3, 1, 2, 3 }, Expect { 4, 0, 1, 4 },
                            Expect { 6, 0, 2, 5 } }) {
        const auto value = [&](const char *f) {
            return store->ClientDataSet1->Lookup(QStringLiteral("RECID"), e.recid, QString::fromLatin1(f)).toInt();
        };
        EXPECT_EQ(value("LEV"), e.lev) << e.recid;
        EXPECT_EQ(value("IDX"), e.idx) << e.recid;
        EXPECT_EQ(value("ABSIDX"), e.absidx) << e.recid;
    }
}

// The startup password is kept in a row of the entry table with RECID -1. The test follows that
// row through four saves: created, left alone, deleted, and created again for the next start to
// read.
TEST_F(TreeData, TheStartupPasswordRowIsCreatedKeptAndDeleted)
{
    writeDataFile({ { 1, 0, "A" } });
    start();
    // Reads the file through a data module of its own, because the running session hides the row
    // after a save. An invalid QVariant means that there is no such row, which is not the same as
    // a row with an empty password.
    const auto wakeRow = [&]() -> QVariant {
        TDataModuleQuillet3 dm;
        dm.ClientDataSet1->LoadFromFile(path("Quillet3.cds"));
        return dm.ClientDataSet1->Lookup(QStringLiteral("RECID"), -1, QStringLiteral("PASSWORD"));
    };
    QList<int> posted;
    store->ClientDataSet1->AfterPost = [&](TClientDataSet *) { posted << store->ClientDataSet1RECID->AsInteger(); };

    store->pWakeupPass = store->pEncryptStr(QStringLiteral("wake"));
    // Setting pWakeupPass does not count as a change here, so the flag is raised by hand before
    // each save in this test.
    store->SetModifyFlag(1, true);
    form->ActionCheckpoint->trigger();
    EXPECT_EQ(wakeRow().toString(), store->pEncryptStr(QStringLiteral("wake")));
    EXPECT_EQ(posted, QList<int> { -1 });
    EXPECT_FALSE(store->ClientDataSet1->Locate(QStringLiteral("RECID"), -1)) << "hidden again after the save";
    EXPECT_EQ(store->ClientDataSet1->RecordCount(), 1);

    posted.clear();
    store->SetModifyFlag(1, true);
    form->ActionCheckpoint->trigger();
    EXPECT_TRUE(posted.isEmpty()) << "the same password is not edited again";

    // An empty password means no row at all: the save removes the row instead of storing an empty
    // value.
    store->pWakeupPass.clear();
    store->SetModifyFlag(1, true);
    form->ActionCheckpoint->trigger();
    EXPECT_FALSE(wakeRow().isValid());

    store->ClientDataSet1->AfterPost = nullptr;
    store->pWakeupPass = store->pEncryptStr(QStringLiteral("again"));
    store->SetModifyFlag(1, true);
    form->ActionCheckpoint->trigger();
    start();
    // The comparison is made on encrypted text. It works because pEncryptStr() gives the same
    // result for the same text, in the new session too.
    EXPECT_EQ(store->pWakeupPass, store->pEncryptStr(QStringLiteral("again"))) << "read back at load";
    EXPECT_EQ(treeShape(), QStringList { "A(0)" }) << "never a tree node";
}

// Three attempts in one session: nothing changed, answered No, answered Yes. The title in the
// table shows whether the reload took place.
TEST_F(TreeData, DiscardReloadsOnlyWhenSomethingChangedAndTheUserAgrees)
{
    writeDataFile({ { 1, 0, "A" } });
    start();
    form->ActionCancelUpdate->trigger();
    EXPECT_TRUE(shownTexts().isEmpty()) << "nothing changed: no question";

    renameCurrent(*store, QStringLiteral("changed"));
    DialogService::script().queueAnswer(mrNo);
    form->ActionCancelUpdate->trigger();
    EXPECT_EQ(shownTexts(), QStringList { QStringLiteral("変更を破棄します。") });
    EXPECT_EQ(store->ClientDataSet1TITLE->AsString(), QStringLiteral("changed"));

    DialogService::script().queueAnswer(mrYes);
    form->ActionCancelUpdate->trigger();
    EXPECT_EQ(store->ClientDataSet1TITLE->AsString(), QStringLiteral("A"));
    EXPECT_FALSE(store->GetModifyFlag(0));
}

TEST_F(TreeData, ADamagedDataFileIsReportedAndNeverOverwritten)
{
    writeDataFile({ { 1, 0, "A" }, { 2, 1, "E", true } });
    QByteArray damaged = readBytes(path("Quillet3.cds"));
    // Half the bytes are cut off, so the file begins properly but ends too early, which is the
    // damage the message must name.
    damaged.truncate(damaged.size() / 2);
    {
        // The inner block closes the file, and so flushes it, before the start reads it.
        QFile f(path("Quillet3.cds"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
    }
    // A readable backup beside the damaged file. A save that went ahead as usual would replace it
    // with the damaged bytes, and the last check guards against that.
    writeDataFile({ { 1, 0, "backup" } }, QStringLiteral("Quillet3.cds.bak"));
    const QByteArray backup = readBytes(path("Quillet3.cds.bak"));

    start();
    ASSERT_EQ(DialogService::script().dialogs().size(), 1);
    const QString message = DialogService::script().dialogs().first().text;
    EXPECT_TRUE(message.contains(QStringLiteral("Quillet3.cds"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("途中で切れています"))) << message.toStdString();
    EXPECT_FALSE(form->SaveBlockedReason().isEmpty());

    // Whatever the user does now, the file and its backup stay as they are.
    store->ClientDataSet1->Insert();
    // The row is inserted past the tree's add actions, so it has to fetch its own number from the
    // counter.
    store->ClientDataSet1RECID->SetAsInteger(store->RecID1->GetNextID());
    store->ClientDataSet1TITLE->SetAsString(QStringLiteral("new"));
    store->ClientDataSet1->Post();
    form->ActionCheckpoint->trigger();
    EXPECT_FALSE(form->LastCheckpointSucceeded());
    EXPECT_TRUE(store->GetModifyFlag(1)) << "the change is kept";
    EXPECT_EQ(readBytes(path("Quillet3.cds")), damaged);
    EXPECT_EQ(readBytes(path("Quillet3.cds.bak")), backup);
}

TEST_F(TreeData, AFailedSaveKeepsTheChangesAndCanBeRepeated)
{
    // The data file gets a folder of its own, so that taking away the write permission does not
    // touch the settings file beside it.
    const QString dataDir = path("data");
    QDir().mkpath(dataDir);
    writeDataFile({ { 1, 0, "A" } }, QStringLiteral("data/Quillet3.cds"));
    {
        // The settings file sends the program to the data file in the subfolder. It must exist
        // before start(); the tree shape asserted afterwards proves that this file was the one
        // loaded.
        QFile ini(path("Quillet3.usi"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[OPTIONS]\nDATAFILE=") + QFile::encodeName(dataDir) + "/Quillet3.cds\n");
    }
    start();
    ASSERT_EQ(treeShape(), QStringList { "A(0)" });
    renameCurrent(*store, QStringLiteral("B"));

    // A folder that cannot be written: as for a full disk, the save fails.
    ASSERT_TRUE(QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Permission bits do not stop root. For another user the second half is true and the folder
    // check counts; for root with a folder still writable both halves are false, and the failure
    // is made in another way below.
    const bool enforced = !QFileInfo(dataDir).isWritable() || ::geteuid() != 0;
    form->ActionCheckpoint->trigger();
    if (enforced) {
        EXPECT_FALSE(form->LastCheckpointSucceeded());
        EXPECT_TRUE(store->GetModifyFlag(1));
        EXPECT_EQ(form->StatusPanelText(1), QStringLiteral("変更"));
        ASSERT_FALSE(DialogService::script().dialogs().isEmpty());
        EXPECT_TRUE(DialogService::script().dialogs().last().text.contains(QStringLiteral("保存できませんでした")));
    }
    // Restored for both branches: the folder trick below and the repeated save need to write here.
    QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!enforced) {
        // Root writes anywhere: make the failure with a file in the temporary file's place.
        renameCurrent(*store, QStringLiteral("B"));
        // mkpath() makes Quillet3Temp.cds itself a folder, so no file can be opened under that
        // name. The folder inside it keeps it from being removed like an empty one.
        QDir().mkpath(dataDir + QStringLiteral("/Quillet3Temp.cds/blocker"));
        form->ActionCheckpoint->trigger();
        EXPECT_FALSE(form->LastCheckpointSucceeded());
        EXPECT_TRUE(store->GetModifyFlag(1));
        QDir(dataDir + QStringLiteral("/Quillet3Temp.cds")).removeRecursively();
    }
    // No new change is made before this save: what it writes is the change that the failed save
    // kept.
    form->ActionCheckpoint->trigger();
    EXPECT_TRUE(form->LastCheckpointSucceeded());
    EXPECT_FALSE(store->GetModifyFlag(0));
    start();
    EXPECT_EQ(treeShape(), QStringList { "B(0)" });
}
