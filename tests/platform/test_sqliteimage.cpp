// SQLite databases in memory, made from and turned into the bytes of their files: an image is
// exactly a file's content, so a table file, its image and a sealed image are one thing.

#include "ProcessMemory.h"
#include "QuilletError.h"
#include "SealedFile.h"
#include "SqliteImage.h"
#include "SqliteMemory.h"
#include "TClientDataSet.h"
#include "TempDir.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

void exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

QStringList column(sqlite3 *db, const char *sql)
{
    QStringList out;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return {QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db))};
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return out;
}

// A table of two fields, the way the record store defines its tables.
void defineTable(TClientDataSet &table)
{
    TFieldDef id;
    id.Name = QStringLiteral("RECID");
    id.DataType = TFieldType::ftInteger;
    table.AddField(id);
    TFieldDef title;
    title.Name = QStringLiteral("TITLE");
    title.DataType = TFieldType::ftString;
    title.Size = 80;
    table.AddField(title);
}

QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class SqliteImageTest : public TempDirTest
{
};

TEST_F(SqliteImageTest, ADatabaseWrittenInMemoryComesBackFromItsImageAndStaysWritable)
{
    QByteArray image;
    {
        SqliteImage db;
        EXPECT_TRUE(db.image().isEmpty()); // nothing written yet
        exec(db.handle(), "CREATE TABLE t(v TEXT); INSERT INTO t VALUES('ｸﾞﾙｰﾌﾟ'), ('エントリ');");
        image = db.image();
    }
    ASSERT_TRUE(image.startsWith(QByteArray("SQLite format 3\0", 16)));

    SqliteImage again(image, path("Quillet3.cds"));
    EXPECT_EQ(column(again.handle(), "SELECT v FROM t ORDER BY rowid"), (QStringList {"ｸﾞﾙｰﾌﾟ", "エントリ"}));
    // A copy: growing it leaves the image it came from as it was.
    const QByteArray before = image;
    exec(again.handle(), "CREATE TABLE big(v BLOB); INSERT INTO big VALUES(zeroblob(100000));");
    EXPECT_GT(again.image().size(), image.size() + 100000);
    EXPECT_EQ(image, before);

    // An empty image is an empty database.
    SqliteImage empty(QByteArray(), path("x"));
    EXPECT_EQ(column(empty.handle(), "SELECT count(*) FROM sqlite_master"), QStringList {"0"});
}

// The image is the file: a table file the table code wrote opens from its bytes, and an image
// written out is a file SQLite opens.
TEST_F(SqliteImageTest, AnImageIsTheContentOfATableFile)
{
    TClientDataSet table(QStringLiteral("ClientDataSet1"));
    defineTable(table);
    table.CreateDataSet();
    table.Insert();
    table.FieldByName(QStringLiteral("RECID"))->SetAsInteger(7);
    table.FieldByName(QStringLiteral("TITLE"))->SetAsString(QStringLiteral("銀行"));
    table.Post();
    table.SaveToFile(path("Quillet3.cds"));

    const QByteArray sealed = [&] {
        SealingKey key = SealingKey::generate(QStringLiteral("pass"), {1, 8192});
        SealingKey opened;
        const QByteArray s = SealedFile::seal(readAll(path("Quillet3.cds")), key);
        SqliteImage db(SealedFile::open(s, QStringLiteral("pass"), opened, path("Quillet3.cds")), path("Quillet3.cds"));
        EXPECT_EQ(column(db.handle(), "SELECT \"TITLE\" FROM quillet_rows"), QStringList {"銀行"});
        EXPECT_EQ(
            column(db.handle(), "SELECT value FROM quillet_table WHERE key = 'format'"), QStringList {"Quillet table"});
        exec(db.handle(), "UPDATE quillet_rows SET \"TITLE\" = '証券'");
        return db.image();
    }();

    QFile out(path("copy.cds"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(sealed);
    out.close();
    TClientDataSet copy(QStringLiteral("ClientDataSet1"));
    defineTable(copy);
    copy.LoadFromFile(path("copy.cds"));
    EXPECT_EQ(copy.FieldByName(QStringLiteral("TITLE"))->AsString(), QStringLiteral("証券"));
}

TEST_F(SqliteImageTest, BytesThatAreNoDatabaseAreRefused)
{
    const QString file = path("Quillet3.cds");
    for (const QByteArray &bytes : {QByteArray("not a database"), QByteArray(200, 'x')}) {
        try {
            SqliteImage db(bytes, file);
            ADD_FAILURE() << "opened " << bytes.left(20).toStdString();
        } catch (const QuilletError &e) {
            EXPECT_EQ(e.message(),
                QStringLiteral("ファイル「%1」を読み込めません（テーブルファイルの形式ではありません）。").arg(file));
        }
    }
}

TEST_F(SqliteImageTest, AnImageCutShortIsRefused)
{
    QByteArray image;
    {
        SqliteImage db;
        exec(db.handle(), "CREATE TABLE t(v TEXT)");
        for (int i = 0; i < 50; ++i)
            exec(db.handle(), "INSERT INTO t VALUES(printf('%0500d', 1))");
        image = db.image();
    }
    ASSERT_GT(image.size(), 4096);
    try {
        SqliteImage cut(image.left(image.size() - 4096), QStringLiteral("cut.cds"));
        ADD_FAILURE() << "opened an image cut short";
    } catch (const QuilletError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ファイル「cut.cds」を読み込めません（データが途中で切れています）。"));
    }
}

TEST_F(SqliteImageTest, TheImageOfADatabaseOnDiskIsItsFile)
{
    sqlite3 *onDisk = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path("disk.db")).constData(), &onDisk), SQLITE_OK);
    exec(onDisk, "CREATE TABLE t(v); INSERT INTO t VALUES('a');");
    EXPECT_EQ(SqliteImage::imageOf(onDisk), readAll(path("disk.db")));
    sqlite3_close(onDisk);
}

// SQLite's memory is wiped as it is freed: once a database in memory that held a secret is gone,
// a search of the process's whole writable memory finds the secret nowhere, not in the freed page
// cache, the database's buffer or the statements that wrote and read it.
TEST_F(SqliteImageTest, NoCopyOfARowIsLeftInMemoryOnceTheDatabaseIsGone)
{
    ASSERT_TRUE(SqliteMemory::install());
    static const char kSecret[] = "sqlite-wipe-probe-4e1f9a"; // read-only: not searched
    const QByteArrayView secret(kSecret, sizeof kSecret - 1);
    {
        SqliteImage db;
        exec(db.handle(), "CREATE TABLE t(v TEXT)");
        sqlite3_stmt *insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db.handle(), "INSERT INTO t VALUES(?)", -1, &insert, nullptr), SQLITE_OK);
        // Enough rows for many pages, which the page cache holds apart from the database's buffer.
        exec(db.handle(), "BEGIN");
        for (int i = 0; i < 2000; ++i) {
            sqlite3_bind_text(insert, 1, kSecret, static_cast<int>(secret.size()), SQLITE_STATIC);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec(db.handle(), "COMMIT");
        QByteArray image = db.image();
        SqliteImage copy(image, QStringLiteral("probe"));
        SealedFile::wipe(image);
        EXPECT_EQ(column(copy.handle(), "SELECT count(*) FROM t WHERE v LIKE 'sqlite-wipe-%'"), QStringList {"2000"});
        EXPECT_FALSE(ProcessMemory::find(secret).isEmpty()); // the search sees the live rows
    }
    EXPECT_TRUE(ProcessMemory::find(secret).isEmpty());
}
