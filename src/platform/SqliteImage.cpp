#include "SqliteImage.h"

#include "QuilletError.h"
#include "SqliteMemory.h"

#include <QDir>
#include <QtEndian>

#include <cstring>
#include <sodium.h>
#include <sqlite3.h>

namespace {

// SQLite's in-memory file system: its databases are one buffer, which serialises without a copy
// and can be wiped in place.
const char *const kMemoryVfs = "memdb";

QString sqliteError(sqlite3 *db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

sqlite3 *openMemory()
{
    SqliteMemory::install(); // links the wiping allocator into every program that has images
    sqlite3 *db = nullptr;
    // A name without a leading "/" keeps the database private to this connection.
    if (sqlite3_open_v2(
            "quillet-image", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, kMemoryVfs)
        != SQLITE_OK) {
        const QString why = sqliteError(db);
        sqlite3_close_v2(db);
        throw QuilletError(QStringLiteral("メモリ上のデータベースを作れません（%1）。").arg(why));
    }
    return db;
}

// Fewer bytes than the header's page count asks for: SQLite would read the missing pages as empty
// and could return fewer rows without an error, as from a file cut short.
bool looksCut(QByteArrayView image)
{
    const auto *h = reinterpret_cast<const uchar *>(image.data());
    quint32 pageSize = qFromBigEndian<quint16>(h + 16);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pageCount = qFromBigEndian<quint32>(h + 28);
    const bool countValid = qFromBigEndian<quint32>(h + 24) == qFromBigEndian<quint32>(h + 92);
    return pageCount > 0 && countValid && qint64(pageSize) * pageCount > image.size();
}

} // namespace

SqliteImage::SqliteImage()
    : m_db(openMemory())
{
}

SqliteImage::SqliteImage(QByteArrayView image, const QString &fileName)
    : m_db(openMemory())
{
    const auto fail = [&](const QString &why) {
        sqlite3_close_v2(std::exchange(m_db, nullptr));
        return QuilletError(
            QStringLiteral("ファイル「%1」を読み込めません（%2）。").arg(QDir::toNativeSeparators(fileName), why));
    };
    if (image.isEmpty())
        return;
    if (image.size() < 100 || std::memcmp(image.data(), "SQLite format 3", 16) != 0)
        throw fail(QStringLiteral("テーブルファイルの形式ではありません"));
    if (looksCut(image))
        throw fail(QStringLiteral("データが途中で切れています"));
    // SQLite takes memory of its own allocator, grows it as the database grows and frees it on close.
    auto *copy = static_cast<unsigned char *>(sqlite3_malloc64(static_cast<sqlite3_uint64>(image.size())));
    if (!copy)
        throw fail(QStringLiteral("メモリが足りません"));
    std::memcpy(copy, image.data(), static_cast<size_t>(image.size()));
    // A file in WAL form is read in memory as the file it is without its log, as SQLite reads it
    // from disk when there is none: the memory file system has no log to read.
    for (const size_t version : {18, 19}) { // the write and the read version
        if (copy[version] == 2)
            copy[version] = 1;
    }
    const int rc = sqlite3_deserialize(
        m_db, "main", copy, image.size(), image.size(), SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK) // the copy is freed by SQLite, also on failure
        throw fail(sqliteError(m_db));
}

SqliteImage::~SqliteImage()
{
    if (!m_db)
        return;
    wipePages();
    sqlite3_close_v2(m_db);
}

void SqliteImage::wipePages()
{
    sqlite3_int64 size = 0;
    // The database's own buffer, not a copy.
    if (unsigned char *pages = sqlite3_serialize(m_db, "main", &size, SQLITE_SERIALIZE_NOCOPY))
        sodium_memzero(pages, static_cast<size_t>(size));
}

QByteArray SqliteImage::image() const
{
    return imageOf(m_db);
}

QByteArray SqliteImage::imageOf(sqlite3 *db, const char *schema)
{
    sqlite3_int64 size = 0;
    // Without a copy first: an empty database has no buffer yet, and a copy would be freed unwiped.
    if (const unsigned char *pages = sqlite3_serialize(db, schema, &size, SQLITE_SERIALIZE_NOCOPY))
        return QByteArray(reinterpret_cast<const char *>(pages), static_cast<qsizetype>(size));
    unsigned char *copy = sqlite3_serialize(db, schema, &size, 0);
    if (!copy) {
        // An empty memory database serialises to nothing; anything else failed.
        if (size == 0 && sqlite3_errcode(db) == SQLITE_OK)
            return QByteArray();
        throw QuilletError(QStringLiteral("データベースの内容を取り出せません（%1）。").arg(sqliteError(db)));
    }
    QByteArray result(reinterpret_cast<const char *>(copy), static_cast<qsizetype>(size));
    sodium_memzero(copy, static_cast<size_t>(size));
    sqlite3_free(copy);
    return result;
}
