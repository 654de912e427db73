// Sealed data files: a pair saved while the store holds a key is sealed on disk, opens again only
// with the password's key, keeps no form of the startup password, and switches between sealed and
// plain as one save.

#include "DataFolderFixture.h"
#include "DataSealing.h"
#include "ProcessMemory.h"
#include "QuilletSettings.h"
#include "SealedFile.h"
#include "SealingSwitch.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace {

// Small parameters keep the suite fast; the files carry them, so every reader takes them too.
const SealingParameters kFast {1, 8192};
const char *const kPassword = "correct horse";

} // namespace

class Sealing : public DataFolderTest
{
protected:
    TDataModuleQuillet3 store;
    std::unique_ptr<DataFiles> files;

    void SetUp() override
    {
        writeGeneration(folder(), 1);
        files = open(store);
    }

    std::unique_ptr<DataFiles> open(TDataModuleQuillet3 &into) const
    {
        auto opened = std::make_unique<DataFiles>(into, TableFiles(folder(), QStringLiteral("Quillet3.cds")));
        opened->recover();
        opened->load(opened->tableFiles().list(), opened->tableFiles().data());
        return opened;
    }

    const TableFiles &tableFiles() const { return files->tableFiles(); }

    // Seals the pair under a new key from kPassword, with a startup password set.
    void switchOn()
    {
        store.pWakeupPass = store.pEncryptStr(QString::fromUtf8(kPassword));
        store.sealing().setKey(SealingKey::generate(QString::fromUtf8(kPassword), kFast));
        ASSERT_EQ(files->rewrite(), DataFiles::SaveResult::Saved);
    }

    // A second store on the folder, opened as a start with the password does.
    int startWithPassword(const QString &password, QString *why = nullptr) const
    {
        TDataModuleQuillet3 other;
        try {
            other.sealing().setKey(DataSealing::open(TableFiles(folder(), QStringLiteral("Quillet3.cds")), password));
            open(other);
        } catch (const QuilletError &e) {
            if (why)
                *why = e.message();
            return -2;
        }
        return generationIgnoringWakeRow(other);
    }

    static int generationIgnoringWakeRow(TDataModuleQuillet3 &s)
    {
        QSet<QString> titles;
        for (s.ClientDataSet1->First(); !s.ClientDataSet1->Eof(); s.ClientDataSet1->Next())
            titles << s.ClientDataSet1TITLE->AsString();
        const QStringList names = columnValues(s.ClientDataSet2, s.ClientDataSet2ITEMNAME);
        if (titles.size() != 1 || titles != QSet<QString>(names.begin(), names.end())
            || s.ClientDataSet1->RecordCount() != kEntries + 1)
            return -1;
        return titles.begin()->section(QLatin1Char(' '), 1).toInt();
    }

    QByteArray bytesOf(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(Sealing, ASealedPairOpensWithThePasswordAndKeepsItsRows)
{
    switchOn();
    EXPECT_TRUE(DataSealing::sealedOnDisk(tableFiles()));
    for (const char *name : {"Quillet3.cds", "Quillet3List.cds"})
        EXPECT_TRUE(SealedFile::looksSealed(bytesOf(QString::fromLatin1(name)))) << name;

    setGeneration(store, 2);
    ASSERT_EQ(files->save(true, true), DataFiles::SaveResult::Saved);
    EXPECT_EQ(startWithPassword(QString::fromUtf8(kPassword)), 2);

    // The start keeps the answer that a startup password is set.
    TDataModuleQuillet3 other;
    other.sealing().setKey(DataSealing::open(tableFiles(), QString::fromUtf8(kPassword)));
    open(other);
    EXPECT_FALSE(other.pWakeupPass.isEmpty());
}

TEST_F(Sealing, NoFormOfTheStartupPasswordIsInASealedFile)
{
    switchOn();
    const QString cipher = store.pWakeupPass;
    QByteArray image = SealedFile::open(bytesOf(QStringLiteral("Quillet3.cds")), store.sealing().key(), QString());
    EXPECT_FALSE(image.contains(cipher.toUtf8()));
    EXPECT_FALSE(image.contains(kPassword));

    // The row is there and says only that one is set; the start without the cipher text still knows.
    TDataModuleQuillet3 other;
    other.sealing().setKey(DataSealing::open(tableFiles(), QString::fromUtf8(kPassword)));
    const auto reopened = open(other);
    EXPECT_EQ(other.pWakeupPass, DataSealing::passwordNotKept());
    other.ClientDataSet1->SetFiltered(false);
    other.ClientDataSet1->First();
    EXPECT_EQ(other.ClientDataSet1RECID->AsInteger(), -1);
    EXPECT_TRUE(other.ClientDataSet1PASSWORD->AsString().isEmpty());

    // Written plain, that row needs the cipher text, which this store never had.
    other.sealing().clear();
    EXPECT_THROW(reopened->rewrite(), QuilletError);
    EXPECT_TRUE(DataSealing::sealedOnDisk(tableFiles()));
}

TEST_F(Sealing, AWrongPasswordOpensNothingAndLeavesTheFilesAsTheyAre)
{
    switchOn();
    const QByteArray data = bytesOf(QStringLiteral("Quillet3.cds"));
    const QByteArray list = bytesOf(QStringLiteral("Quillet3List.cds"));

    QString why;
    EXPECT_EQ(startWithPassword(QStringLiteral("correct horse "), &why), -2);
    EXPECT_EQ(why,
        QStringLiteral("ファイル「%1」を開けません。パスワードが正しくありません。")
            .arg(QDir::toNativeSeparators(path(QStringLiteral("Quillet3.cds")))));
    try {
        DataSealing::open(tableFiles(), QStringLiteral("wrong"));
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const SealedFileError &e) {
        EXPECT_EQ(e.kind(), SealedFileError::Kind::WrongPassword);
    }

    // Without a key, or with another password's key, the load refuses the same way.
    for (const bool withKey : {false, true}) {
        TDataModuleQuillet3 other;
        if (withKey)
            other.sealing().setKey(SealingKey::generate(QStringLiteral("other"), kFast));
        DataFiles otherFiles(other, TableFiles(folder(), QStringLiteral("Quillet3.cds")));
        try {
            otherFiles.load(otherFiles.tableFiles().list(), otherFiles.tableFiles().data());
            ADD_FAILURE() << "loaded without the key";
        } catch (const SealedFileError &e) {
            EXPECT_EQ(e.kind(), SealedFileError::Kind::WrongPassword) << qPrintable(e.message());
            EXPECT_EQ(otherFiles.failedFile(), path(QStringLiteral("Quillet3List.cds")));
        }
        EXPECT_EQ(other.ClientDataSet1->RecordCount(), 0);
    }
    EXPECT_EQ(bytesOf(QStringLiteral("Quillet3.cds")), data);
    EXPECT_EQ(bytesOf(QStringLiteral("Quillet3List.cds")), list);
}

TEST_F(Sealing, ADamagedOrCutSealedFileIsRefusedByNameAndKept)
{
    switchOn();
    struct Case
    {
        const char *file;
        std::function<void(QByteArray &)> harm;
        const char *says;
    };
    const QList<Case> cases {
        {"Quillet3List.cds", [](QByteArray &b) { b[b.size() / 2] = char(b[b.size() / 2] ^ 0x10); }, "壊れている"},
        {"Quillet3.cds", [](QByteArray &b) { b[b.size() / 2] = char(b[b.size() / 2] ^ 0x01); }, "壊れている"},
        {"Quillet3.cds", [](QByteArray &b) { b.chop(40); }, "途中で切れています"},
        {"Quillet3List.cds", [](QByteArray &b) { b.truncate(30); }, "途中で切れています"},
    };
    const QByteArray data = bytesOf(QStringLiteral("Quillet3.cds"));
    const QByteArray list = bytesOf(QStringLiteral("Quillet3List.cds"));
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.file);
        QByteArray harmed = bytesOf(name);
        c.harm(harmed);
        {
            QFile file(path(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(harmed);
        }
        TDataModuleQuillet3 other;
        // Both files are sealed under one key: the unharmed copy's header gives it.
        other.sealing().setKey(
            SealingKey::derive(QString::fromUtf8(kPassword), SealedFile::readHeader(list, QString())));
        DataFiles otherFiles(other, TableFiles(folder(), QStringLiteral("Quillet3.cds")));
        try {
            otherFiles.load(otherFiles.tableFiles().list(), otherFiles.tableFiles().data());
            ADD_FAILURE() << "loaded a harmed " << c.file;
        } catch (const QuilletError &e) {
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path(name)))) << qPrintable(e.message());
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << qPrintable(e.message());
            EXPECT_EQ(otherFiles.failedFile(), path(name));
        }
        EXPECT_EQ(bytesOf(name), harmed) << c.file;
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(name == QLatin1String("Quillet3.cds") ? data : list);
    }
}

TEST_F(Sealing, AnOlderCopyTakesASealedFileForNoTableFileAndNeverWritesIt)
{
    switchOn();
    const QString data = path(QStringLiteral("Quillet3.cds"));
    const QByteArray before = bytesOf(QStringLiteral("Quillet3.cds"));
    const QDateTime modified = QFileInfo(data).lastModified();
    TDataModuleQuillet3 older;
    try {
        older.ClientDataSet1->LoadFromFile(data);
        ADD_FAILURE() << "a plain load read a sealed file";
    } catch (const QuilletError &e) {
        EXPECT_EQ(e.message(),
            QStringLiteral("ファイル「%1」は%2のテーブルファイルではありません。")
                .arg(QDir::toNativeSeparators(data), older.ClientDataSet1->DisplayName()));
    }
    EXPECT_EQ(bytesOf(QStringLiteral("Quillet3.cds")), before);
    EXPECT_EQ(QFileInfo(data).lastModified(), modified);
}

TEST_F(Sealing, ASealedSaveOfTheChangesOnlyEqualsAWholeOne)
{
    switchOn();
    TDataModuleQuillet3 other;
    other.sealing().setKey(DataSealing::open(tableFiles(), QString::fromUtf8(kPassword)));
    other.pWakeupPass = store.pWakeupPass;
    const auto reopened = open(other);
    TClientDataSet *entries = other.ClientDataSet1;
    entries->Last();
    entries->Edit();
    other.ClientDataSet1TITLE->SetAsString(QStringLiteral("changed"));
    entries->Post();
    ASSERT_EQ(reopened->save(false, true), DataFiles::SaveResult::Saved);
    EXPECT_TRUE(entries->LastSaveWroteChangesOnly());

    // The same rows written whole, and both read back.
    const QString whole = path(QStringLiteral("whole.cds"));
    entries->SaveToSealedFile(whole, QString(), other.sealing().key());
    EXPECT_FALSE(entries->LastSaveWroteChangesOnly());
    const auto xmlOf = [&](const QString &file) {
        TDataModuleQuillet3 reader;
        reader.ClientDataSet1->LoadFromSealedFile(file, other.sealing().key());
        reader.ClientDataSet1->SaveToXmlFile(path(QStringLiteral("rows.xml")));
        QFile xml(path(QStringLiteral("rows.xml")));
        return xml.open(QIODevice::ReadOnly) ? xml.readAll() : QByteArray();
    };
    const QByteArray incremental = xmlOf(path(QStringLiteral("Quillet3.cds")));
    EXPECT_TRUE(incremental.contains("changed"));
    EXPECT_EQ(incremental, xmlOf(whole));
}

TEST_F(Sealing, SwitchingOnAndOffKeepsTheRowsAndLeavesNoCopyInTheOtherForm)
{
    // Backups of a save and of an import, plain.
    setGeneration(store, 2);
    ASSERT_EQ(files->save(true, true), DataFiles::SaveResult::Saved);
    ASSERT_EQ(files->save(true, true), DataFiles::SaveResult::Saved);
    ASSERT_TRUE(QFileInfo::exists(tableFiles().spareData())) << "a plain save keeps the backup it replaced";
    for (const char *name : {"Quillet3.cds.sav", "Quillet3List.cds.sav"})
        ASSERT_TRUE(QFile::copy(path(QStringLiteral("Quillet3.cds.bak")), path(QString::fromLatin1(name))));
    const QStringList pair {QStringLiteral("Quillet3.cds"), QStringLiteral("Quillet3List.cds")};
    const auto names = [&] { return QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); };

    switchOn();
    EXPECT_EQ(names(), pair);
    EXPECT_EQ(startWithPassword(QString::fromUtf8(kPassword)), 2);

    // A save while sealed keeps sealed backups, and no spare.
    setGeneration(store, 3);
    ASSERT_EQ(files->save(true, true), DataFiles::SaveResult::Saved);
    ASSERT_EQ(files->save(true, true), DataFiles::SaveResult::Saved);
    EXPECT_EQ(names(), (QStringList {"Quillet3.cds", "Quillet3.cds.bak", "Quillet3List.cds", "Quillet3List.cds.bak"}));
    for (const char *name : {"Quillet3.cds", "Quillet3List.cds", "Quillet3.cds.bak", "Quillet3List.cds.bak"})
        EXPECT_TRUE(DataSealing::isSealed(path(QString::fromLatin1(name)))) << name;

    // Off again: plain, the row with the password's cipher text, no sealed copy left.
    store.sealing().clear();
    ASSERT_EQ(files->rewrite(), DataFiles::SaveResult::Saved);
    EXPECT_EQ(names(), pair);
    EXPECT_FALSE(DataSealing::sealedOnDisk(tableFiles()));
    TDataModuleQuillet3 plain;
    open(plain);
    EXPECT_EQ(generationIgnoringWakeRow(plain), 3);
    EXPECT_EQ(plain.pWakeupPass, store.pEncryptStr(QString::fromUtf8(kPassword)));
}

// A switch whose rewrite fails (here: a folder where the temporary data file goes) leaves the files,
// the key and the startup password's form as they were, so that the next save seals as before.
TEST_F(Sealing, ASwitchThatFailsKeepsTheOldKeyAndTheSavesGoOn)
{
    const QString wakeCipher = store.pEncryptStr(QString::fromUtf8(kPassword));
    const std::function<void(SealingSwitch &)> switches[] = {
        [](SealingSwitch &s) { s.sealWith(QStringLiteral("another password")); },
        [&](SealingSwitch &s) { s.unseal(wakeCipher); },
    };
    int generation = 1;
    for (const auto &attempt : switches) {
        switchOn();
        const QString wakeBefore = store.pWakeupPass;
        QuilletSettings settings;
        settings.pIniFileName = path(QStringLiteral("Quillet3.usi"));
        SealingSwitch::setParameters(kFast);
        ASSERT_TRUE(QDir().mkpath(tableFiles().tempData()));
        SealingSwitch sw(store, tableFiles(), settings);
        EXPECT_THROW(attempt(sw), QuilletError);
        ASSERT_TRUE(QDir(tableFiles().tempData()).removeRecursively());

        EXPECT_TRUE(store.sealing().active());
        EXPECT_EQ(store.pWakeupPass, wakeBefore);
        EXPECT_EQ(startWithPassword(QString::fromUtf8(kPassword)), generation);
        setGeneration(store, ++generation);
        ASSERT_EQ(files->save(true, true), DataFiles::SaveResult::Saved);
        EXPECT_TRUE(DataSealing::sealedOnDisk(tableFiles()));
        EXPECT_EQ(startWithPassword(QString::fromUtf8(kPassword)), generation);
    }
}

// The lock: once the rows are dropped (after the save that a lock makes), a search of the process's
// whole writable memory finds none of their text, neither as the file's UTF-8 nor as a cell's UTF-16.
TEST_F(Sealing, DroppingTheRowsLeavesNoCopyOfThemInMemory)
{
    static const char kSecret[] = "drop-probe-login-5c2e"; // read-only: not searched
    const QString secret = QString::fromLatin1(kSecret);
    const QByteArrayView utf8(kSecret, sizeof kSecret - 1);
    const QByteArray utf16Bytes(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2);
    // The test's own copies: the needle and the string it hands to the store.
    const QList<ProcessMemory::Range> own {ProcessMemory::rangeOf(utf16Bytes),
        ProcessMemory::rangeOf(QByteArrayView(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2))};
    const auto copies = [&] { return ProcessMemory::find(utf8).size() + ProcessMemory::find(utf16Bytes, own).size(); };

    switchOn();
    TClientDataSet *entries = store.ClientDataSet1;
    entries->Last();
    entries->Edit();
    store.ClientDataSet1LOGINID->SetAsString(secret);
    entries->Post();
    ASSERT_EQ(files->save(false, true), DataFiles::SaveResult::Saved);
    files->drop();

    // Another store opens the pair, reads the row (its text decoded into a cell), saves and drops.
    {
        TDataModuleQuillet3 other;
        other.sealing().setKey(DataSealing::open(tableFiles(), QString::fromUtf8(kPassword)));
        other.pWakeupPass = store.pWakeupPass;
        const auto reopened = open(other);
        other.ClientDataSet1->Last();
        ASSERT_EQ(other.ClientDataSet1LOGINID->AsString(), secret);
        EXPECT_GT(copies(), 0); // the search sees the live rows
        other.ClientDataSet1->Edit();
        other.ClientDataSet1TITLE->SetAsString(QStringLiteral("saved at the lock"));
        other.ClientDataSet1->Post();
        ASSERT_EQ(reopened->save(false, true), DataFiles::SaveResult::Saved);
        reopened->drop();
        EXPECT_EQ(other.ClientDataSet1->RecordCount(), 0);
    }
    EXPECT_EQ(copies(), 0);
}

TEST_F(Sealing, ASaveInTheOtherFormThanTheFilesIsTheSwitch)
{
    setGeneration(store, 2);
    ASSERT_EQ(files->save(true, true), DataFiles::SaveResult::Saved); // plain backups of gen 1
    store.sealing().setKey(SealingKey::generate(QString::fromUtf8(kPassword), kFast));
    setGeneration(store, 3);
    // Only the list changed, and yet both files are written sealed and no plain backup stays.
    ASSERT_EQ(files->save(true, false), DataFiles::SaveResult::Saved);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList {"Quillet3.cds", "Quillet3List.cds"}));
    EXPECT_TRUE(DataSealing::isSealed(path(QStringLiteral("Quillet3.cds"))));
    EXPECT_TRUE(DataSealing::isSealed(path(QStringLiteral("Quillet3List.cds"))));
}

TEST_F(Sealing, ASaveWithoutTheKeyOfASealedPairIsRefusedAndWritesNothing)
{
    // As while the startup prompt has not opened the files: no key, the rows not the files'.
    switchOn();
    setGeneration(store, 2);
    ASSERT_EQ(files->save(true, true), DataFiles::SaveResult::Saved); // a sealed pair with its backups
    const QStringList before = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const QByteArray data = bytesOf(QStringLiteral("Quillet3.cds"));
    store.sealing().clear();
    store.pWakeupPass.clear();
    setGeneration(store, 3);
    EXPECT_THROW(files->save(true, true), QuilletError);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
    EXPECT_EQ(bytesOf(QStringLiteral("Quillet3.cds")), data);
}

TEST_F(Sealing, SyncCopiesArePlainForThePackageAndSealedForThePair)
{
    store.pWakeupPass = store.pEncryptStr(QString::fromUtf8(kPassword));
    ASSERT_EQ(files->save(true, true), DataFiles::SaveResult::Saved); // plain, with the password's row
    const QString plainData = path(QStringLiteral("Quillet3.cds"));
    DataSealing sealing;
    sealing.setKey(SealingKey::generate(QString::fromUtf8(kPassword), kFast));

    // A plain file taken in sealed: the row says only that a password is set.
    const QString sealedCopy = path(QStringLiteral("sealed.cds"));
    sealing.writeSealedCopy(plainData, sealedCopy);
    EXPECT_TRUE(DataSealing::isSealed(sealedCopy));
    EXPECT_EQ(
        QFileInfo(sealedCopy).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    TDataModuleQuillet3 reader;
    reader.ClientDataSet1->LoadFromSealedFile(sealedCopy, sealing.key());
    ASSERT_TRUE(reader.ClientDataSet1->Locate(QStringLiteral("RECID"), -1));
    EXPECT_TRUE(reader.ClientDataSet1PASSWORD->AsString().isEmpty());
    EXPECT_EQ(reader.ClientDataSet1->RecordCount(), kEntries + 2);
    EXPECT_THROW(sealing.writeSealedCopy(sealedCopy, path(QStringLiteral("twice.cds"))), QuilletError);

    // And back plain for a package: a plain reader takes it, with the same rows.
    const QString plainCopy = path(QStringLiteral("plain.cds"));
    sealing.writePlainCopy(sealedCopy, plainCopy);
    TDataModuleQuillet3 plainReader;
    plainReader.ClientDataSet1->LoadFromFile(plainCopy);
    EXPECT_EQ(columnValues(plainReader.ClientDataSet1, plainReader.ClientDataSet1TITLE),
        columnValues(reader.ClientDataSet1, reader.ClientDataSet1TITLE));

    // Another key opens nothing.
    DataSealing other;
    other.setKey(SealingKey::generate(QStringLiteral("other"), kFast));
    try {
        other.writePlainCopy(sealedCopy, path(QStringLiteral("other.cds")));
        ADD_FAILURE() << "another key opened the copy";
    } catch (const SealedFileError &e) {
        EXPECT_EQ(e.kind(), SealedFileError::Kind::WrongPassword);
    }
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("other.cds"))));
}
