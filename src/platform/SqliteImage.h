#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct sqlite3;

// An SQLite database held in memory, made from or turned into its image: the bytes its file would
// hold (sqlite3_serialize / sqlite3_deserialize). The table file code can then write and read a
// database as it does a file while the bytes go elsewhere, sealed for example (SealedFile.h).
//
//     SqliteImage db;                      // empty, writable
//     ... write tables through db.handle() ...
//     QByteArray image = db.image();
//
//     SqliteImage db(image, fileName);     // a copy of the image, writable
//     ... read tables through db.handle() ...
//
// The pages the database held in memory are overwritten when it goes, since an image may hold
// what should not linger in freed memory. Errors are QuilletError with a text for the user; the
// file name only names the file in the messages.
class SqliteImage
{
public:
    // An empty database in memory.
    SqliteImage();
    // A database in memory holding a copy of image; it must be empty or start like an SQLite file.
    SqliteImage(QByteArrayView image, const QString &fileName);
    ~SqliteImage();
    SqliteImage(const SqliteImage &) = delete;
    SqliteImage &operator=(const SqliteImage &) = delete;

    sqlite3 *handle() const { return m_db; }
    // The database's bytes as its file would hold them: a copy, which the caller wipes when done
    // (SealedFile::wipe). SQLite's own memory, its page cache included, is wiped as it is freed
    // (SqliteMemory.h).
    QByteArray image() const;

    // The same for any open database's schema ("main", or an attached one's name), file or memory:
    // of a file, its content as it stands.
    static QByteArray imageOf(sqlite3 *db, const char *schema = "main");

private:
    void wipePages();

    sqlite3 *m_db = nullptr;
};
