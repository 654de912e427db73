// Sealed data files: a pair saved while the store holds a key is sealed on disk, opens again only
// with the password's key, keeps no form of the startup password, and switches between sealed and
// plain as one save.

#include "DataFolderFixture.h"
#include "DataSealing.h"
#include "SealedFile.h"

#include <QDir>
#include <QFile>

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
