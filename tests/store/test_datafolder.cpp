// Two copies of the program on one data folder, and table files that are links: a save waits for
// the other copy's save and is then told, a file the other copy saved is never overwritten without
// the user's word, and a link's target is what a save replaces. And the spares: the backups the
// saves replace, which the later saves of a run write only the changes into.

#include "DataFolderFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

namespace {

QString saveLoop()
{
    return QString::fromUtf8(SAVE_LOOP_PATH);
}

} // namespace

class TwoCopies : public DataFolderTest
{
protected:
    TDataModuleQuillet3 store;
    std::unique_ptr<DataFiles> files;

    void SetUp() override
    {
        writeGeneration(folder(), 1);
        files = std::make_unique<DataFiles>(store, TableFiles(folder(), QStringLiteral("Quillet3.cds")));
        files->recover();
        files->load(files->tableFiles().list(), files->tableFiles().data());
    }

    DataFiles::SaveResult save() { return files->save(true, true); }
};

TEST_F(TwoCopies, ASaveWaitsForTheOtherCopysSaveThenSaysSo)
{
    QProcess other;
    other.start(saveLoop(), {QStringLiteral("--hold"), tmp.path()});
    ASSERT_TRUE(other.waitForReadyRead(30000));
    ASSERT_EQ(other.readLine().trimmed(), "held");

    setGeneration(store, 2);
    try {
        save();
        ADD_FAILURE() << "saved while the other copy held the folder";
    } catch (const QuilletError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("他の Quillet がデータファイル"))) << qPrintable(e.message());
    }
    EXPECT_EQ(
        QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), (QStringList {"Quillet3.cds", "Quillet3List.cds"}));

    other.closeWriteChannel(); // the other copy's save ends
    ASSERT_TRUE(other.waitForFinished(30000));
    EXPECT_EQ(startAndLook(), 1);
    EXPECT_EQ(save(), DataFiles::SaveResult::Saved);
    EXPECT_EQ(startAndLook(), 2);
}

TEST_F(TwoCopies, AFileTheOtherCopySavedIsOverwrittenOnlyOnTheUsersWord)
{
    // The other copy loads the same pair, hands out the same identifiers and saves first.
    QProcess other;
    other.start(saveLoop(), {QStringLiteral("--once"), tmp.path()});
    ASSERT_TRUE(other.waitForFinished(30000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    ASSERT_EQ(startAndLook(), 2);
    setGeneration(store, 3);

    // Without anyone to ask, the save is refused.
    EXPECT_THROW(save(), QuilletError);
    EXPECT_EQ(startAndLook(), 2);

    struct Case
    {
        DataFiles::DiskChange answer;
        DataFiles::SaveResult result;
        int onDisk;
    };
    for (const Case &c : {Case {DataFiles::DiskChange::Cancel, DataFiles::SaveResult::Cancelled, 2},
             Case {DataFiles::DiskChange::Reload, DataFiles::SaveResult::Reload, 2},
             Case {DataFiles::DiskChange::Overwrite, DataFiles::SaveResult::Saved, 3}}) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        QStringList asked;
        files->setChangeQuestion([&](const QStringList &changed) {
            asked = changed;
            return c.answer;
        });
        EXPECT_EQ(save(), c.result);
        EXPECT_EQ(asked, (QStringList {files->tableFiles().list(), files->tableFiles().data()}));
        EXPECT_EQ(startAndLook(), c.onDisk);
    }

    // Its own save is no change on disk: the next one asks nothing.
    files->setChangeQuestion([](const QStringList &) {
        ADD_FAILURE() << "asked after its own save";
        return DataFiles::DiskChange::Cancel;
    });
    setGeneration(store, 4);
    EXPECT_EQ(save(), DataFiles::SaveResult::Saved);
    EXPECT_EQ(startAndLook(), 4);
}

class LinkedFiles : public DataFolderTest
{
protected:
    QString elsewhere() const { return path(QStringLiteral("elsewhere/")); }
    QString link(const QString &name) const { return folder() + name; }
};

TEST_F(LinkedFiles, ASaveReplacesTheLinksTargetsAndKeepsTheLinks)
{
    // Both files linked into another folder (a synced one), or the data file only.
    for (const bool listLinked : {true, false}) {
        SCOPED_TRACE(listLinked ? "both linked" : "the data file linked");
        QDir(elsewhere()).removeRecursively();
        QDir().mkpath(elsewhere());
        QFile::remove(link(QStringLiteral("Quillet3.cds")));
        QFile::remove(link(QStringLiteral("Quillet3List.cds")));
        QFile::remove(link(QStringLiteral("Quillet3List.cds.bak")));
        writeGeneration(elsewhere(), 1);
        ASSERT_TRUE(QFile::link(elsewhere() + QStringLiteral("Quillet3.cds"), link(QStringLiteral("Quillet3.cds"))));
        if (listLinked)
            ASSERT_TRUE(QFile::link(
                elsewhere() + QStringLiteral("Quillet3List.cds"), link(QStringLiteral("Quillet3List.cds"))));
        else
            ASSERT_TRUE(QFile::rename(
                elsewhere() + QStringLiteral("Quillet3List.cds"), link(QStringLiteral("Quillet3List.cds"))));

        for (int gen = 2; gen <= 3; ++gen) {
            TDataModuleQuillet3 store;
            DataFiles files(store, TableFiles(folder(), QStringLiteral("Quillet3.cds")));
            files.recover();
            files.load(files.tableFiles().list(), files.tableFiles().data());
            ASSERT_EQ(generationOf(store), gen - 1);
            setGeneration(store, gen);
            ASSERT_EQ(files.save(true, true), DataFiles::SaveResult::Saved);
        }
        EXPECT_TRUE(QFileInfo(link(QStringLiteral("Quillet3.cds"))).isSymLink());
        EXPECT_EQ(QFileInfo(link(QStringLiteral("Quillet3List.cds"))).isSymLink(), listLinked);
        EXPECT_EQ(startAndLook(), 3);
        const QStringList inTarget = QDir(elsewhere()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(inTarget,
            listLinked ? (QStringList {"Quillet3.cds", "Quillet3.cds.bak", "Quillet3List.cds", "Quillet3List.cds.bak"})
                       : (QStringList {"Quillet3.cds", "Quillet3.cds.bak"}));
        const QStringList here = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(here,
            listLinked ? (QStringList {"Quillet3.cds", "Quillet3List.cds"})
                       : (QStringList {"Quillet3.cds", "Quillet3List.cds", "Quillet3List.cds.bak"}));
        // The backups are the pair before the last save.
        TDataModuleQuillet3 backup;
        DataFiles backups(backup, TableFiles(folder(), QStringLiteral("Quillet3.cds")));
        backups.load((listLinked ? elsewhere() : folder()) + QStringLiteral("Quillet3List.cds.bak"),
            elsewhere() + QStringLiteral("Quillet3.cds.bak"));
        EXPECT_EQ(generationOf(backup), 2);
    }
}

TEST_F(TwoCopies, AStartRemovesWhatKilledSavesAndImportsLeftAndNothingElse)
{
    QDir().mkpath(path(QStringLiteral(".quillet-sync-a1B2c3")));
    QFile::copy(files->tableFiles().data(), path(QStringLiteral(".quillet-sync-a1B2c3/Quillet3.cds")));
    QDir().mkpath(path(QStringLiteral(".quillet-sync-of-the-user")));
    QFile::copy(files->tableFiles().data(), files->tableFiles().tempData());
    QFile::copy(files->tableFiles().list(), files->tableFiles().importList());
    QFile::copy(files->tableFiles().data(), files->tableFiles().spareData());
    EXPECT_EQ(startAndLook(), 1);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        (QStringList {".quillet-sync-of-the-user", "Quillet3.cds", "Quillet3List.cds"}));
}

// While this process replaces the pair (an import holds the folder, and its waiting loop runs a
// request to end the program), a save is refused and leaves the folder as it is.
TEST_F(TwoCopies, ASaveDuringThisProcesssOwnImportIsRefused)
{
    const FileLock importing = files->tableFiles().lock();
    setGeneration(store, 2);
    try {
        save();
        ADD_FAILURE() << "saved in the middle of the import";
    } catch (const QuilletError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("同期データの取り込み中のため、データを保存できません。"));
    }
    EXPECT_EQ(startAndLook(), 1);
}

using SpareFiles = TwoCopies;

// Plain saves keep the backup they replace as the spare; from the third save of a run on, the save
// renames the spare into place with only the changes written into it, and the pair and its backups
// are what they would be without it. A load, as at a start or a reload, removes the spares.
TEST_F(SpareFiles, TheThirdSaveOfARunWritesOnlyTheChangesIntoTheReplacedBackup)
{
    const TableFiles &names = files->tableFiles();
    const auto inode = [](const QString &file) -> quint64 {
        struct stat st;
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
    };
    TClientDataSet *entries = store.ClientDataSet1;
    for (int round = 2; round <= 5; ++round) {
        entries->Last();
        entries->Edit();
        store.ClientDataSet1TITLE->SetAsString(QStringLiteral("gen %1").arg(round));
        entries->Post();
        const quint64 spare = inode(names.spareData());
        EXPECT_EQ(spare != 0, round >= 4) << round << ": the first two saves of a run have no spare";
        ASSERT_EQ(files->save(false, true), DataFiles::SaveResult::Saved);
        EXPECT_TRUE(entries->LastSaveWroteChangesOnly()) << round;
        if (spare != 0) {
            EXPECT_EQ(inode(names.data()), spare) << round << ": the spare is the new file";
        }
        EXPECT_EQ(inode(names.spareData()) != 0, round >= 3) << round;
        EXPECT_FALSE(QFileInfo::exists(names.spareList())) << "the list table was not saved";

        TDataModuleQuillet3 reader;
        reader.ClientDataSet1->LoadFromFile(names.data());
        reader.ClientDataSet1->Last();
        EXPECT_EQ(reader.ClientDataSet1TITLE->AsString(), QStringLiteral("gen %1").arg(round));
        reader.ClientDataSet1->LoadFromFile(names.backupOf(names.data()));
        reader.ClientDataSet1->Last();
        EXPECT_EQ(reader.ClientDataSet1TITLE->AsString(), QStringLiteral("gen %1").arg(round == 2 ? 1 : round - 1))
            << "the backup is the file before the save";
    }
    files->load(names.list(), names.data());
    EXPECT_FALSE(QFileInfo::exists(names.spareData())) << "a load removes the spares";
}
