// The import's replacing of the table pair without any window: a pair the program then fails to
// load is put back by the old one, byte for byte, and a file that was not there before goes again.

#include "QuilletError.h"
#include "SevenZip.h"
#include "SyncPackage.h"
#include "UnitDataModuleQuillet3.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A pair of one group titled title: the data file and the list file in folder.
void writePair(const QString &folder, const QString &title)
{
    TDataModuleQuillet3 dm;
    dm.ClientDataSet2->CreateDataSet();
    dm.ClientDataSet1->CreateDataSet();
    dm.ClientDataSet1->Insert();
    dm.ClientDataSet1RECID->SetAsInteger(1);
    dm.ClientDataSet1LEV->SetAsInteger(0);
    dm.ClientDataSet1ABSIDX->SetAsInteger(0);
    dm.ClientDataSet1TYPEENTRY->SetAsBoolean(false);
    dm.ClientDataSet1TITLE->SetAsString(title);
    dm.ClientDataSet1->Post();
    dm.ClientDataSet2->SaveToFile(folder + QStringLiteral("Quillet3List.cds"));
    dm.ClientDataSet1->SaveToFile(folder + QStringLiteral("Quillet3.cds"));
}

} // namespace

TEST(SyncPackageReplace, APairTheProgramFailsToLoadIsReplacedByTheOldOneAgain)
{
    struct Case
    {
        const char *what;
        bool hadList; // the data folder held a list file before the import
        bool loads; // the program loads the new pair
        bool oldLoads; // the program loads the old pair again
    };
    for (const Case &c : {Case {"taken in", true, true, true}, Case {"refused after the commit", true, false, true},
             Case {"refused, no list file before", false, false, true},
             Case {"refused, and the old pair fails too", true, false, false}}) {
        SCOPED_TRACE(c.what);
        ArchiverLibrary::ResetLibraries();
        QTemporaryDir tmp;
        const QString data = tmp.path() + QStringLiteral("/data/");
        const QString other = tmp.path() + QStringLiteral("/other/");
        QDir().mkpath(data);
        QDir().mkpath(other);
        writePair(other, QStringLiteral("new"));
        const SyncPackage source(TableFiles(other, QStringLiteral("Quillet3.cds")));
        source.make(QStringLiteral("pw"), nullptr);
        writePair(data, QStringLiteral("old"));
        if (!c.hadList)
            QFile::remove(data + QStringLiteral("Quillet3List.cds"));
        const SyncPackage package(TableFiles(data, QStringLiteral("Quillet3.cds")));
        ASSERT_TRUE(SyncPackage::copyPrivate(source.packagePath(), package.packagePath()));
        const QByteArray oldData = readBytes(package.files().data());
        const QByteArray oldList = readBytes(package.files().list());

        int loads = 0;
        const auto replace = [&] {
            package.replaceData([&] { return package.unpack(QStringLiteral("pw"), nullptr); },
                [&] {
                    ++loads;
                    // As the window says it: the cause, then what became of the files.
                    if (loads == 1 ? !c.loads : !c.oldLoads)
                        throw QuilletError(QStringLiteral("refused\nこの実行中はデータを保存しません。"));
                });
        };
        QStringList left {QStringLiteral("Quillet3.cds"), QStringLiteral("Quillet3data.zip")};
        if (c.loads) {
            replace();
            EXPECT_EQ(loads, 1);
            EXPECT_EQ(readBytes(package.files().data()), readBytes(source.files().data()));
            EXPECT_EQ(readBytes(package.files().list()), readBytes(source.files().list()));
            EXPECT_EQ(readBytes(data + QStringLiteral("Quillet3.cds.sav")), oldData);
            EXPECT_EQ(readBytes(data + QStringLiteral("Quillet3List.cds.sav")), oldList);
            left << QStringLiteral("Quillet3.cds.sav") << QStringLiteral("Quillet3List.cds")
                 << QStringLiteral("Quillet3List.cds.sav");
        } else {
            try {
                replace();
                ADD_FAILURE() << "the load's failure did not go on";
            } catch (const QuilletError &e) {
                // Once the old pair is back, only the cause is still true.
                EXPECT_EQ(e.message().toStdString(),
                    (c.oldLoads ? QStringLiteral("同期データを読み込めません。元のデータに戻しました。\nrefused")
                                : QStringLiteral("refused\nこの実行中はデータを保存しません。"))
                        .toStdString());
            }
            EXPECT_EQ(loads, 2); // the old pair is loaded again
            EXPECT_EQ(readBytes(package.files().data()), oldData);
            if (c.hadList) {
                EXPECT_EQ(readBytes(package.files().list()), oldList);
                left << QStringLiteral("Quillet3List.cds");
            }
        }
        left.sort();
        EXPECT_EQ(
            QDir(data).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), left);
    }
}

// A data file named without an extension, in a folder whose name has a dot: the backups of an
// import stay beside the files they keep.
TEST(SyncPackageReplace, BackupsOfADataFileWithoutAnExtensionStayInItsFolder)
{
    ArchiverLibrary::ResetLibraries();
    QTemporaryDir tmp;
    const QString data = tmp.path() + QStringLiteral("/my.data/");
    const QString other = tmp.path() + QStringLiteral("/other/");
    QDir().mkpath(data);
    QDir().mkpath(other);
    for (const auto &[folder, title] : {std::pair {other, "new"}, std::pair {data, "old"}}) {
        writePair(folder, QString::fromLatin1(title));
        ASSERT_TRUE(QFile::rename(folder + QStringLiteral("Quillet3.cds"), folder + QStringLiteral("Quillet3")));
    }
    const SyncPackage source(TableFiles(other, QStringLiteral("Quillet3")));
    source.make(QStringLiteral("pw"), nullptr);
    const SyncPackage package(TableFiles(data, QStringLiteral("Quillet3")));
    ASSERT_TRUE(SyncPackage::copyPrivate(source.packagePath(), package.packagePath()));
    const QByteArray oldData = readBytes(data + QStringLiteral("Quillet3"));
    package.replaceData([&] { return package.unpack(QStringLiteral("pw"), nullptr); }, [] {});
    EXPECT_EQ(readBytes(data + QStringLiteral("Quillet3")), readBytes(other + QStringLiteral("Quillet3")));
    EXPECT_EQ(readBytes(data + QStringLiteral("Quillet3.cds.sav")), oldData);
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("Quillet3List.cds.sav")));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}
