// The data file and the list file as the user's data: damaged or foreign files are refused with a
// message and never touched, both files and both backups are saved as one step, a full disk leaves
// the old pair, and every file written is the user's alone.

#include "SmallDisk.h"
#include "UiFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QStorageInfo>

#include <cstring>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Changes a table file directly, without the program's own checks. One call may hold several
// statements parted by semicolons, which sqlite3_exec runs in turn.
void execSql(const QString &file, const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    // EXPECT and not ASSERT, so that the handle is closed after a failed statement too. The error
    // text belongs to the open handle and has to be read before the close.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Keeps the permission bits and drops the file type: 0100600 gives 0600. A file that cannot be
// examined gives 0, which never equals the 0600 the tests ask for.
unsigned modeOf(const QString &file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

} // namespace

// Works on the data file and list file in the temporary folder. A test first writes the pair, then
// calls start(), which loads it into the form, and judges the result by the recorded dialogs, the
// bytes on disk and the state of the form. Answers to dialogs have to be queued before the step
// that asks.
class DataFileStart : public MainWindowTest
{
protected:
    // A group with two entries of two items each: RECIDs 1, 2, 3; items 1 to 4.
    void writePair()
    {
        // The last argument is the number of items for each entry: items 1 and 2 go to entry 2,
        // items 3 and 4 to entry 3.
        writeDataFile({ { 1, 0, QStringLiteral("G") }, { 2, 1, QStringLiteral("E1"), true },
                        { 3, 1, QStringLiteral("E2"), true } },
                      QStringLiteral("Quillet3.cds"), 2);
    }

    // Adds an item to the selected entry and renames the entry: both tables change.
    void changeBoth(const QString &text)
    {
        // The selection decides which entry both datasets work on, so it comes before the edits.
        select(QStringLiteral("E1"));
        store->ClientDataSet2->Last();
        store->ClientDataSet2->Next();
        store->ClientDataSet2->Insert();
        store->ClientDataSet2ITEMNAME->SetAsString(text);
        store->ClientDataSet2->Post();
        store->ClientDataSet1->Edit();
        store->ClientDataSet1TITLE->SetAsString(text);
        store->ClientDataSet1->Post();
    }

    QString data() const { return path(QStringLiteral("Quillet3.cds")); }
    QString list() const { return path(QStringLiteral("Quillet3List.cds")); }
};

// Each case starts from a good pair, damages one file and then expects one message, an empty tree
// and a blocked save. The damage is kept to one fault where possible, so that the expected reason
// is the one reported.
TEST_F(DataFileStart, DamagedOrForeignFilesAreRefusedNamedAndLeftAsTheyAre)
{
    struct Case
    {
        const char *name;
        bool listFile; // the list file is the damaged one, else the data file
        // Gets the full path of the file to damage, after the pair has been written.
        std::function<void(const QString &)> damage;
        const char *expected; // part of the reason the message gives
    };
    // Turns a statement into a damage function. The lambda keeps only the pointer, which is enough
    // because string literals live as long as the program.
    const auto sql = [](const char *statement) { return [statement](const QString &f) { execSql(f, statement); }; };
    const QList<Case> cases {
        { "an identifier beyond 32 bits", false, sql("UPDATE quillet_rows SET RECID=4294967298 WHERE RECID=2"), "範囲外" },
        { "a row count of 10^12", false, sql("UPDATE quillet_table SET value='1000000000000' WHERE key='rows'"), "行数" },
        { "a repeated identifier", false, sql("UPDATE quillet_rows SET RECID=2 WHERE RECID=3"), "重複" },
        { "an entry without identifier", false, sql("UPDATE quillet_rows SET RECID=NULL WHERE RECID=3"), "識別番号のない" },
        { "a second startup-password row", false,
          sql("INSERT INTO quillet_rows(RECID) VALUES(-1); INSERT INTO quillet_rows(RECID) VALUES(-1);"
              "UPDATE quillet_table SET value='5' WHERE key='rows'"),
          "二つ以上" },
        { "an identifier below -1", false, sql("UPDATE quillet_rows SET RECID=-7 WHERE RECID=3"), "使えない" },
        { "no tree level", false, sql("UPDATE quillet_rows SET LEV=NULL WHERE RECID=3"), "階層" },
        { "no tree position", false, sql("UPDATE quillet_rows SET ABSIDX=NULL WHERE RECID=3"), "位置" },
        { "a title beyond its capacity", false, sql("UPDATE quillet_rows SET TITLE=printf('%.100c', 'x') WHERE RECID=3"), "上限" },
        { "a Boolean of 7", false, sql("UPDATE quillet_rows SET TYPEENTRY=7 WHERE RECID=3"), "真偽値" },
        { "text where a number belongs", false, sql("UPDATE quillet_rows SET LEV='one' WHERE RECID=3"), "整数" },
        { "bytes where text belongs", false, sql("UPDATE quillet_rows SET TITLE=x'4142' WHERE RECID=3"), "文字列でない" },
        { "text that is not UTF-8", false, sql("UPDATE quillet_rows SET TITLE=CAST(x'ff41' AS TEXT) WHERE RECID=3"), "UTF-8" },
        { "truncated", false,
          [](const QString &f) {
              // Half of the file keeps its beginning, so it is reported as cut off, unlike the
              // empty file of the next case, which is not taken for a table file at all.
              QFile file(f);
              ASSERT_TRUE(file.resize(file.size() / 2));
          },
          "途中で切れています" },
        { "empty", false, [](const QString &f) { ASSERT_TRUE(QFile(f).resize(0)); }, "テーブルファイルではありません" },
        { "another table's file", false,
          [](const QString &f) {
              // QFile::copy does not replace an existing file, hence the removal. The copy is a
              // sound table file, so only its fields can give it away.
              QFile::remove(f);
              ASSERT_TRUE(QFile::copy(QFileInfo(f).path() + QStringLiteral("/Quillet3List.cds"), f));
          },
          "項目構成" },
        { "a folder", false,
          [](const QString &f) {
              // The name must be free before a folder can take it.
              QFile::remove(f);
              ASSERT_TRUE(QDir().mkdir(f));
          },
          "フォルダ" },
        { "list: a repeated identifier", true, sql("UPDATE quillet_rows SET RECID=1 WHERE RECID=2"), "重複" },
        { "list: no order", true, sql("UPDATE quillet_rows SET SEQNO=NULL WHERE RECID=2"), "並び順" },
        { "list: no owner", true, sql("UPDATE quillet_rows SET REFRECID=NULL WHERE RECID=2"), "持ち主" },
        { "list: a FIFO", true,
          [](const QString &f) {
              // Opening a FIFO for reading normally waits for a writer, so a start that simply
              // opened it would hang here instead of giving a message.
              QFile::remove(f);
              ASSERT_EQ(::mkfifo(QFile::encodeName(f).constData(), 0600), 0);
          },
          "FIFO" },
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The form of the previous case goes before its folder is deleted and written anew.
        form.reset();
        QDir(tmp.path()).removeRecursively();
        // removeRecursively deletes the folder itself as well, so it is made again under the same
        // path.
        QDir().mkpath(tmp.path());
        // Forgets the dialogs of the previous case; the count of one below is for this case alone.
        DialogService::script().clear();
        writePair();
        const QString damaged = c.listFile ? list() : data();
        c.damage(damaged);
        // Read after the damage, since the damaged bytes are what must survive. A folder or FIFO
        // is left out: it has no bytes to compare, and reading the FIFO could block.
        const QByteArray before = QFileInfo(damaged).isFile() ? readBytes(damaged) : QByteArray();

        start(); // must not abort, whatever the file holds
        // ASSERT, because first() on the next line needs an entry. Exactly one also means that no
        // sample data is offered on top of the refusal.
        ASSERT_EQ(DialogService::script().dialogs().size(), 1);
        const QString message = DialogService::script().dialogs().first().text;
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(damaged))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.toStdString();
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(damaged) + QStringLiteral(".bak")))
            << "the backup named is the damaged file's own: " << message.toStdString();
        // The user should read file names, not the name of an internal dataset.
        EXPECT_FALSE(message.contains(QStringLiteral("ClientDataSet"))) << message.toStdString();
        EXPECT_FALSE(form->SaveBlockedReason().isEmpty());
        EXPECT_TRUE(form->NodesInOrder().isEmpty()) << "nothing of the refused file is shown";

        // Saving stays refused, and the file stays byte for byte as it was.
        form->ActionAddGroupNode->trigger();
        form->ActionCheckpoint->trigger();
        EXPECT_FALSE(form->LastCheckpointSucceeded());
        if (QFileInfo(damaged).isFile()) {
            EXPECT_EQ(readBytes(damaged), before);
        }
        // A backup here would mean that a save had begun to replace the damaged file.
        EXPECT_FALSE(QFileInfo::exists(damaged + QStringLiteral(".bak")));
    }
}

TEST_F(DataFileStart, AnUnreadableFileIsRefusedWithItsName)
{
    // Permission bits do not keep root from reading, so the case cannot be set up for that user.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    writePair();
    // An empty permission set is mode 0000: the file is still there and can be found, but not
    // opened.
    ASSERT_TRUE(QFile::setPermissions(data(), QFileDevice::Permissions()));
    start();
    ASSERT_EQ(DialogService::script().dialogs().size(), 1);
    EXPECT_TRUE(DialogService::script().dialogs().first().text.contains(QDir::toNativeSeparators(data())));
    EXPECT_FALSE(form->SaveBlockedReason().isEmpty());
}

// 2147483647 is 2^31 - 1, the highest 32-bit signed number. One more would wrap to -2147483648, so
// adding a node has to be refused instead.
TEST_F(DataFileStart, NewIdentifiersNeverPassTheHighestOne)
{
    writeDataFile({ { 1, 0, QStringLiteral("G") }, { 2147483647, 1, QStringLiteral("E"), true } });
    start();
    // The file itself is valid; only the next new identifier is out of range.
    ASSERT_TRUE(DialogService::script().dialogs().isEmpty());
    select(QStringLiteral("G"));
    form->ActionAddSubGroupNode->trigger();
    ASSERT_FALSE(DialogService::script().dialogs().isEmpty());
    EXPECT_TRUE(DialogService::script().dialogs().last().text.contains(QStringLiteral("上限")));
    // The refused group leaves no half-made node in the tree.
    EXPECT_EQ(treeShape(), (QStringList { "G(0)", "E(1)" }));
    for (QTreeWidgetItem *node : form->NodesInOrder())
        EXPECT_GT(TFormQuillet3::NodeRecID(node), 0);
}

// The highest identifier in the data file alone is 3, so counting on from it would give 4, the
// owner that items 5 and 6 still name. The new entry must therefore get a number above 4.
TEST_F(DataFileStart, ItemsWithoutTheirEntryNeverPassToANewEntry)
{
    // A list file of a later save than its data file: items 5 and 6 belong to an entry 4 that the
    // data file does not have.
    writeDataFile({ { 1, 0, QStringLiteral("G") }, { 2, 1, QStringLiteral("E1"), true },
                    { 3, 1, QStringLiteral("E2"), true }, { 4, 1, QStringLiteral("E3"), true } },
                  QStringLiteral("Quillet3.cds"), 2);
    // The row count goes down to 3 together with the row; a count that disagrees with the rows
    // could get the file refused before the point of this test is reached.
    execSql(data(), "DELETE FROM quillet_rows WHERE RECID=4; UPDATE quillet_table SET value='3' WHERE key='rows'");
    start();
    select(QStringLiteral("G"));
    form->ActionAddEntryNode->trigger();
    EXPECT_GT(TFormQuillet3::NodeRecID(form->TreeView1->currentItem()), 4);
    EXPECT_TRUE(store->pNoListItems) << "the new entry inherits no items";
}

TEST_F(DataFileStart, MissingFilesWithBackupsAreOfferedAndTheBackupsNeverLost)
{
    writePair();
    const QByteArray data0 = readBytes(data());
    const QByteArray list0 = readBytes(list());
    // Renaming leaves each backup as the only copy, with nothing under the file's own name.
    ASSERT_TRUE(QFile::rename(data(), data() + QStringLiteral(".bak")));
    ASSERT_TRUE(QFile::rename(list(), list() + QStringLiteral(".bak")));

    // Declined (and the sample data too): a new group is saved beside the backups, which stay.
    start();
    // First the offer to restore, then, as that is declined, the question about sample data.
    ASSERT_EQ(DialogService::script().dialogs().size(), 2);
    const QString offer = DialogService::script().dialogs().first().text;
    EXPECT_TRUE(offer.contains(QDir::toNativeSeparators(data() + QStringLiteral(".bak")))) << qPrintable(offer);
    EXPECT_TRUE(offer.contains(QDir::toNativeSeparators(list() + QStringLiteral(".bak")))) << qPrintable(offer);
    EXPECT_EQ(DialogService::script().dialogs().at(1).text, QStringLiteral("サンプルデータを表示しますか？"));
    form->ActionAddGroupNode->trigger();
    form->ActionCheckpoint->trigger();
    ASSERT_TRUE(QFileInfo::exists(data()));
    EXPECT_TRUE(QFileInfo::exists(list())) << "the save leaves a whole pair, the unchanged list file too";
    // There was no current file to back up, so this save has no reason to replace the backups,
    // which still hold the user's only old data.
    EXPECT_EQ(readBytes(data() + QStringLiteral(".bak")), data0);
    EXPECT_EQ(readBytes(list() + QStringLiteral(".bak")), list0);

    // The next start finds that pair and offers nothing; nor does it offer the old list's backup
    // alone beside the new data file, which would pair the new entries with another save's items.
    for (const bool listGone : { false, true }) {
        // The second pass removes the list file but leaves its backup, the tempting case: a backup
        // is there for a file that is missing.
        if (listGone)
            QFile::remove(list());
        DialogService::script().clear();
        start();
        // gtest evaluates the streamed message only when the check fails, so first() is not called
        // on an empty list.
        EXPECT_TRUE(DialogService::script().dialogs().isEmpty())
            << "list gone: " << listGone << ": " << qPrintable(DialogService::script().dialogs().first().text);
        EXPECT_EQ(treeShape().size(), 1);
    }

    // Accepted: the backups come back as the files, and the tree is the user's again.
    QFile::remove(data());
    QFile::remove(list());
    DialogService::script().clear();
    DialogService::script().queueAnswer(mrYes);
    start();
    // One dialog only: after a restore there is no question about sample data.
    EXPECT_EQ(DialogService::script().dialogs().size(), 1);
    EXPECT_EQ(readBytes(data()), data0);
    EXPECT_EQ(readBytes(list()), list0);
    // The backup is copied and not moved, so it is still there after the restore.
    EXPECT_EQ(readBytes(data() + QStringLiteral(".bak")), data0);
    EXPECT_EQ(treeShape(), (QStringList { "G(0)", "E1(1)", "E2(1)" }));
}

// Goes through the three answers in turn: cancel keeps both sides as they are, yes drops the
// changes in memory, no replaces the files on disk.
TEST_F(DataFileStart, FilesAnotherCopySavedMeanwhileAreOverwrittenOnlyOnTheUsersWord)
{
    writePair();
    start();
    // Another copy of the program saves the same folder first.
    QProcess other;
    // A separate process saves while this form is open, so the files on disk are no longer those
    // the form loaded.
    other.start(QString::fromUtf8(SAVE_LOOP_PATH), { QStringLiteral("--once"), tmp.path() });
    ASSERT_TRUE(other.waitForFinished(30000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    // The other copy's bytes, against which both the cancelled save and the reload are checked.
    const QByteArray theirs = readBytes(data());

    changeBoth(QStringLiteral("mine"));
    DialogService::script().clear();
    DialogService::script().queueAnswer(mrCancel);
    form->ActionCheckpoint->trigger();
    ASSERT_EQ(DialogService::script().dialogs().size(), 1);
    const ShownDialog question = DialogService::script().dialogs().first();
    EXPECT_EQ(question.buttons, mbYes | mbNo | mbCancel);
    EXPECT_TRUE(question.text.contains(QDir::toNativeSeparators(data()))) << qPrintable(question.text);
    EXPECT_EQ(readBytes(data()), theirs);
    EXPECT_TRUE(store->GetModifyFlag(0)) << "the changes are kept";

    // "はい": the files on disk are loaded again.
    DialogService::script().clear();
    DialogService::script().queueAnswer(mrYes);
    form->ActionCheckpoint->trigger();
    EXPECT_EQ(readBytes(data()), theirs);
    // The other copy's titles have replaced "mine", and with the reload there is nothing left to
    // save.
    EXPECT_EQ(treeShape(), (QStringList { "gen 1(0)", "gen 1(1)", "gen 1(1)" }));
    EXPECT_FALSE(store->GetModifyFlag(0));

    // The real box, as the user sees it: "いいえ" overwrites the other copy's save.
    other.start(QString::fromUtf8(SAVE_LOOP_PATH), { QStringLiteral("--once"), tmp.path() });
    // The reload brought form and files together again, so another foreign save is needed to raise
    // the question once more.
    ASSERT_TRUE(other.waitForFinished(30000));
    form->TreeView1->setCurrentItem(form->TreeView1->topLevelItem(0));
    store->ClientDataSet1->Edit();
    store->ClientDataSet1TITLE->SetAsString(QStringLiteral("mine"));
    store->ClientDataSet1->Post();
    // From here real message boxes appear. The box holds up the checkpoint call until it is
    // closed, so the answer has to come from a timer started before.
    DialogService::script().setScripted(false);
    QStringList captions;
    // Looks for the box every 10 ms until it is the active modal window. The function refers to
    // itself and to captions by reference, which holds because both outlive the checkpoint call.
    std::function<void()> answer = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, answer);
            return;
        }
        for (QAbstractButton *button : box->buttons()) {
            captions << button->text();
            // The click is put off until the event loop runs again, so the box stays open while
            // the loop collects the remaining captions.
            if (button->text() == QStringLiteral("いいえ"))
                QTimer::singleShot(0, button, &QAbstractButton::click);
        }
    };
    QTimer::singleShot(10, answer);
    form->ActionCheckpoint->trigger();
    // Back to recorded dialogs before start(), where a real box would wait for an answer nobody
    // gives.
    DialogService::script().setScripted(true);
    // The order of buttons in a box depends on the platform style. Sorted by code point, hiragana
    // い (U+3044) and は (U+306F) come before katakana キ (U+30AD).
    captions.sort();
    EXPECT_EQ(captions, (QStringList { "いいえ", "はい", "キャンセル" }));
    EXPECT_TRUE(form->LastCheckpointSucceeded());
    // Loads the files afresh, so the title found below comes from the disk and not from memory.
    start();
    EXPECT_TRUE(nodeByTitle(QStringLiteral("mine"))) << "the overwrite was saved";
}

// No pending-save record is written here, unlike in the read-only test below. Without it the
// temporary files count for nothing, and the start removes them and keeps the old pair.
TEST_F(DataFileStart, AnInterruptedSaveIsUndoneAtTheNextStart)
{
    writePair();
    const QByteArray data0 = readBytes(data());
    const QByteArray list0 = readBytes(list());
    // What a save leaves when it dies before its commit point: temporary files and new backups.
    ASSERT_TRUE(QFile::copy(data(), path(QStringLiteral("Quillet3Temp.cds"))));
    ASSERT_TRUE(QFile::copy(list(), path(QStringLiteral("Quillet3TempList.cds"))));
    ASSERT_TRUE(QFile::copy(list(), path(QStringLiteral("Quillet3List.cds.bak.new"))));
    start();
    EXPECT_TRUE(DialogService::script().dialogs().isEmpty());
    EXPECT_EQ(readBytes(data()), data0);
    EXPECT_EQ(readBytes(list()), list0);
    // The exact list of names shows that neither a temporary file nor a new backup is left behind.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), (QStringList { "Quillet3.cds", "Quillet3List.cds" }));
}

TEST_F(DataFileStart, EveryFileWrittenIsTheUsersAloneWhateverTheUmask)
{
    // A mask of 0 takes no bits away, so a file created with the usual 0666 would stay open to
    // all. The 0600 found below must then come from the program itself.
    const mode_t saved = ::umask(0);
    writePair();
    // A data file that others may read, as a copy from elsewhere might be.
    ASSERT_EQ(::chmod(QFile::encodeName(data()).constData(), 0644), 0);
    start();
    select(QStringLiteral("E1"));
    store->ClientDataSet2->Edit();
    store->ClientDataSet2CHECK->SetAsBoolean(true);
    store->ClientDataSet2->Post();
    form->ActionCheckpoint->trigger(); // the list file only: the data file's backup is made of the 0644 file
    ASSERT_TRUE(form->LastCheckpointSucceeded());
    // The backup does not inherit the 0644 of the file it was made from.
    EXPECT_EQ(modeOf(data() + QStringLiteral(".bak")), 0600u);
    EXPECT_EQ(modeOf(list()), 0600u);
    EXPECT_EQ(modeOf(list() + QStringLiteral(".bak")), 0600u);
    // The second save changes both tables, so the data file is written by the program as well.
    changeBoth(QStringLiteral("second"));
    form->ActionCheckpoint->trigger();
    ASSERT_TRUE(form->LastCheckpointSucceeded());
    form->ActionSaveBaseSettings->trigger();
    ::umask(saved);
    // Permissions are fixed when a file is created or changed, so putting the mask back first does
    // not affect them.
    for (const QString &name : QDir(tmp.path()).entryList(QDir::Files))
        EXPECT_EQ(modeOf(path(name)), 0600u) << name.toStdString();
    // Makes sure that the settings file was among the names checked by the loop.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Quillet3.usi"))));
}

// A save that passed its commit point in a folder that then became read-only: the start shows what
// it saved and says why it cannot finish it, instead of an empty tree.
TEST_F(DataFileStart, ASaveThatCannotBeFinishedIsShownAndSaysWhy)
{
    // A separate small file system can be made read-only as a whole, which stops root too, while
    // mode bits on a folder would not.
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << disk.why().toStdString();
    // The slash at the end is needed because file names are appended directly.
    const QString folder = disk.path() + QLatin1Char('/');
    context.appFolder = disk.path();
    writeDataFile({ { 1, 0, QStringLiteral("old") } });
    ASSERT_TRUE(QFile::copy(data(), folder + QStringLiteral("Quillet3.cds")));
    ASSERT_TRUE(QFile::copy(list(), folder + QStringLiteral("Quillet3List.cds")));
    // The pair in the temporary folder is written again with a new title. The small disk thus gets
    // "old" under the final names and "saved" under the temporary ones.
    writeDataFile({ { 1, 0, QStringLiteral("saved") } });
    ASSERT_TRUE(QFile::copy(data(), folder + QStringLiteral("Quillet3Temp.cds")));
    ASSERT_TRUE(QFile::copy(list(), folder + QStringLiteral("Quillet3TempList.cds")));
    // The record marks the save as past its commit point, so the start has to finish it and not
    // undo it. It must be written while the folder still takes files.
    ASSERT_TRUE(writePendingSaveRecord(folder));
    // The result is kept and asserted only at the end, so that the application folder is set back
    // first even when the change fails.
    const bool readOnly = disk.makeReadOnly();
    if (readOnly) {
        start();
        ASSERT_EQ(DialogService::script().dialogs().size(), 1);
        const QString text = DialogService::script().dialogs().first().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("保存を完了できません。"))) << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("前回保存した内容を表示しています。"))) << qPrintable(text);
        // Shows that the tree was read from the temporary files, since the final names still hold
        // "old".
        EXPECT_EQ(treeShape(), QStringList { "saved(0)" });

        form->ActionAddGroupNode->trigger();
        DialogService::script().clear();
        form->ActionCheckpoint->trigger();
        EXPECT_FALSE(form->LastCheckpointSucceeded());
        ASSERT_EQ(DialogService::script().dialogs().size(), 1);
        // A later save gives the same reason as the start did.
        EXPECT_EQ(DialogService::script().dialogs().first().text, text);
        // The form goes while its folder is still mounted.
        form.reset();
    }
    context.appFolder = tmp.path();
    ASSERT_TRUE(readOnly) << "the folder could not be made read-only: " << disk.why().toStdString();
}

// A small file system of its own, filled up to a given number of free bytes before each save.
TEST_F(DataFileStart, AFullDiskLeavesTheOldPairAndSaysSo)
{
    SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << disk.why().toStdString();
    const QString folder = disk.path();
    context.appFolder = folder;
    const auto file = [&](const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); };

    // Entries with items and text, so that each file takes a few tens of KiB.
    QList<NodeRow> rows { { 1, 0, QStringLiteral("G") } };
    // 119 entries and the group make 120 rows; with three items for each entry the list file holds
    // 357.
    for (int i = 2; i <= 120; ++i)
        rows.append({ i, 1, QStringLiteral("gen 0 entry %1").arg(i), true });
    writeDataFile(rows, QStringLiteral("Quillet3.cds"), 3);
    for (const char *name : { "Quillet3.cds", "Quillet3List.cds" })
        ASSERT_TRUE(QFile::copy(path(QLatin1String(name)), file(name)));
    const QByteArray data0 = readBytes(file("Quillet3.cds"));
    const QByteArray list0 = readBytes(file("Quillet3List.cds"));

    int failed = 0, saved = 0;
    // From no free space up to 256 KiB, so that the save runs out at different points of its work,
    // or not at all.
    for (qint64 free : { 0, 4096, 8192, 16384, 24576, 32768, 49152, 65536, 98304, 131072, 262144 }) {
        SCOPED_TRACE(free);
        // Back to the old pair and no backups, then fill the disk up to the free bytes wanted.
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            QFile::remove(folder + QLatin1Char('/') + name);
        for (const char *name : { "Quillet3.cds", "Quillet3List.cds" }) {
            // Closed at the end of each pass, so both files are complete on disk before start()
            // reads them.
            QFile out(file(name));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(QByteArrayView(name) == "Quillet3.cds" ? data0 : list0);
        }
        DialogService::script().clear();
        start();
        ASSERT_TRUE(DialogService::script().dialogs().isEmpty());
        // Changes every node and every item, so that both files have to be written in full and
        // differ from the old pair.
        for (QTreeWidgetItem *node : form->NodesInOrder()) {
            form->TreeView1->setCurrentItem(node);
            store->ClientDataSet1->Edit();
            store->ClientDataSet1TITLE->SetAsString(QStringLiteral("gen 1"));
            store->ClientDataSet1->Post();
            for (store->ClientDataSet2->First(); !store->ClientDataSet2->Eof(); store->ClientDataSet2->Next()) {
                store->ClientDataSet2->Edit();
                store->ClientDataSet2ITEMNAME->SetAsString(QStringLiteral("gen 1"));
                store->ClientDataSet2->Post();
            }
        }
        {
            // The block around the filler closes it before the save begins.
            QFile filler(file("filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            // The free space is asked for anew after each 4096-byte block, and the flush makes
            // that block count. The loop ends when no more than the wanted bytes are free or when
            // a write falls short because the disk is full.
            while (QStorageInfo(folder).bytesAvailable() > free && filler.write(block) == block.size())
                filler.flush();
        }

        form->ActionCheckpoint->trigger();
        // Removed before the checks: the folder listing below allows two names only, and the next
        // start should not meet a full disk.
        QFile::remove(file("filler"));
        // Either outcome is allowed for a given size, but nothing in between: both files new with
        // both backups old, or the old pair alone.
        if (form->LastCheckpointSucceeded()) {
            ++saved;
            EXPECT_NE(readBytes(file("Quillet3.cds")), data0);
            EXPECT_NE(readBytes(file("Quillet3List.cds")), list0);
            EXPECT_EQ(readBytes(file("Quillet3.cds.bak")), data0);
            EXPECT_EQ(readBytes(file("Quillet3List.cds.bak")), list0);
        } else {
            ++failed;
            ASSERT_FALSE(DialogService::script().dialogs().isEmpty());
            EXPECT_TRUE(DialogService::script().dialogs().last().text.contains(QStringLiteral("保存できませんでした")));
            EXPECT_EQ(readBytes(file("Quillet3.cds")), data0) << "the old pair stays";
            EXPECT_EQ(readBytes(file("Quillet3List.cds")), list0);
            EXPECT_TRUE(store->GetModifyFlag(1) && store->GetModifyFlag(2)) << "the changes are kept";
            EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList { "Quillet3.cds", "Quillet3List.cds" }))
                << "no temporary file or backup is left";
        }
        // Whatever happened, the next start reads one whole save.
        form.reset();
        DialogService::script().clear();
        start();
        EXPECT_TRUE(DialogService::script().dialogs().isEmpty());
    }
    form.reset();
    // Without both outcomes the sizes would have tested only one branch.
    EXPECT_GT(failed, 0) << "some free sizes are too small for the save";
    EXPECT_GT(saved, 0) << "and some large enough";
}
