// Table files: one SQLite database per table. Layout, version 1:
//   quillet_table(key, value)        format = "Quillet table", version, name, rows
//   quillet_fields(position, name, type, size)   the stored fields in order
//   quillet_rows("FIELD", ...)       one column per stored field, rows in insertion order
// Calculated fields are not stored.

#include "AnsiCodePage.h"
#include "DurableFile.h"
#include "QuilletError.h"
#include "TClientDataSet.h"
#include "TableFileIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <limits>
#include <sodium.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

using TableFileIo::Descriptor;
using TableFileIo::identityOf;
using TableFileIo::native;

// Stored under the key "version" and compared on load: 1 up to this number is read, a higher one
// is refused as a newer format, and a missing one or one below 1 counts as damage. The reading
// code knows a single layout, so raising the number also means teaching loadFromFile to tell the
// old layout from the new.
constexpr int kFormatVersion = 1;
// A connection lives inside one load or save on one thread, so it needs no locking of its own; in
// SQLite's default serialised mode every value read or bound takes and releases a mutex.
constexpr int kOneThread = SQLITE_OPEN_NOMUTEX;
const char *const kFormatName = "Quillet table";


// These words are stored in quillet_fields and compared exactly on load, so changing one makes
// every existing table file with such a field fail the field check.
const char *typeName(TFieldType type)
{
    switch (type) {
    case TFieldType::ftInteger:
        return "integer";
    case TFieldType::ftBoolean:
        return "boolean";
    case TFieldType::ftString:
        return "string";
    case TFieldType::ftMemo:
        return "memo";
    }
    return "?";
}

// Field names go into the SQL text because an identifier cannot be bound as a parameter. An
// embedded quote is doubled: A"B becomes "A""B".
QString quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Closes the database on every path out.
class Database
{
public:
    Database() = default;
    // Statements on a database that someone else opened and closes (an image in memory).
    explicit Database(sqlite3 *borrowed)
        : db(borrowed)
        , owned(false)
    {
    }
    ~Database()
    {
        for (sqlite3_stmt *s : statements)
            sqlite3_finalize(s);
        if (db && owned)
            sqlite3_close_v2(db);
    }
    sqlite3_stmt *prepare(const QByteArray &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return nullptr;
        statements.push_back(stmt);
        return stmt;
    }
    QString error() const { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"); }
    bool exec(const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    sqlite3 *db = nullptr;
    bool owned = true;
    std::vector<sqlite3_stmt *> statements;
};

// The text is fetched before its length because sqlite3_column_text may convert the value, and the
// byte count must be that of the converted form. The result is a copy, as SQLite's pointer lasts
// only until the next step. NULL gives an empty string.
QString columnText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

// A file cut short: SQLite would read the missing pages as empty and could return fewer rows
// without an error, so compare the size the header declares with the file's size.
bool looksTruncated(const QString &fileName, QString &why)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // False with a filled "why" means the check could not be made, not that the file is whole.
        // The caller must look at "why" after a false result.
        why = file.errorString();
        return false;
    }
    const QByteArray header = file.read(100);
    // The length 16 is given explicitly so that the zero byte ending SQLite's signature is
    // compared as well.
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16))) {
        why = QStringLiteral("not a table file");
        return false;
    }
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    // SQLite header numbers are big-endian. A page size of 65536 does not fit the 16-bit field and
    // is stored as 1.
    quint32 pageSize = qFromBigEndian<quint16>(h + 16);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pageCount = qFromBigEndian<quint32>(h + 28);
    const quint32 changeCounter = qFromBigEndian<quint32>(h + 24);
    const quint32 validFor = qFromBigEndian<quint32>(h + 92);
    // The page count is valid only if it is not zero and the change counter matches the "valid
    // for" number; otherwise the size check is skipped. Example: 10 pages of 4096 bytes declare
    // 40960, so a file of 36864 bytes is cut short. The product is taken in 64 bits because large
    // files exceed 32.
    if (pageCount > 0 && changeCounter == validFor)
        return static_cast<qint64>(pageSize) * pageCount > file.size();
    return false;
}

// Fresh files of ours, renamed into place only once complete and flushed, need no journal.
const char *const kPrivateFilePragmas = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;";

std::vector<const TField *> storedFields(const std::vector<std::unique_ptr<TField>> &fields)
{
    std::vector<const TField *> stored;
    for (const auto &field : fields) {
        if (!field->Calculated())
            stored.push_back(field.get());
    }
    return stored;
}

// Binds the row's stored values to the parameters from firstColumn on, in field order; text that
// still waits as UTF-8 is bound as it is, the bytes kept until the statement is reset.
template<typename Store>
void bindCells(sqlite3_stmt *stmt, const std::vector<const TField *> &stored, const Store &rows, size_t row,
               int firstColumn)
{
    for (size_t i = 0; i < stored.size(); ++i) {
        const int column = firstColumn + static_cast<int>(i);
        const auto field = static_cast<size_t>(stored[i]->Index());
        if (const std::optional<QByteArrayView> text = rows.waiting(row, field)) {
            sqlite3_bind_text(stmt, column, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
            continue;
        }
        const TCell cell = rows.cell(row, field);
        if (const auto *v = std::get_if<qint32>(&cell)) {
            sqlite3_bind_int(stmt, column, *v);
        } else if (const auto *b = std::get_if<bool>(&cell)) {
            sqlite3_bind_int(stmt, column, *b ? 1 : 0);
        } else if (const auto *s = std::get_if<QString>(&cell)) {
            QByteArray utf8 = s->toUtf8();
            sqlite3_bind_text(stmt, column, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
            sodium_memzero(utf8.data(), static_cast<size_t>(utf8.size())); // SQLite keeps its own copy
        } else {
            sqlite3_bind_null(stmt, column);
        }
    }
}

// Copies the whole of one open file into another; 0 or an errno. Plain reads and writes, which the
// crash tests' record of a save's calls sees like every other write of it.
int copyAll(int from, int to)
{
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno != EINTR)
                return errno;
            if (w == 0)
                return EIO; // no progress: never a loop without end
            done += std::max<ssize_t>(w, 0);
        }
    }
}

} // namespace

void TClientDataSet::SaveToFile(const QString &fileName) const
{
    saveToFile(fileName, QString());
}

void TClientDataSet::SaveToFile(const QString &fileName, const QString &current) const
{
    saveToFile(fileName, current);
}

void TClientDataSet::SaveToFile(const QString &fileName, const QString &current, const QString &spare) const
{
    saveToFile(fileName, current, spare);
}

void TClientDataSet::SavedAsCurrent()
{
    const WrittenFile written = std::exchange(m_lastWrite, WrittenFile {});
    if (!written.file.valid())
        return;
    if (written.changes != m_changes) {
        m_currentFile = {}; // the rows are no longer the ones in the file
        forgetEarlierFiles();
        return;
    }
    // The rowids the written file gave the rows: a whole file numbers them from 1 in storage
    // order, a file written with the changes keeps the old numbers and adds the new rows after.
    // Those keep what the save wrote and removed, for a later save into the file current until now.
    qint64 next = written.incremental ? written.firstNewRow : 1;
    std::vector<qint64> removed;
    for (RowInfo &row : m_rows.info) {
        const bool wrote = row.changed || row.fileRow == 0;
        if (!row.alive) {
            if (row.fileRow > 0)
                removed.push_back(row.fileRow);
            row.fileRow = 0;
        } else if (!written.incremental || row.fileRow == 0) {
            row.fileRow = next++;
        }
        row.writtenIn = written.incremental && row.alive ? static_cast<quint8>((row.writtenIn << 1 | wrote) & 3) : 0;
        row.changed = false;
    }
    if (written.incremental) {
        m_earlier[1] = std::move(m_earlier[0]);
        m_earlier[0] = EarlierFile {m_currentFile, m_highestRow, std::move(removed)};
    } else {
        forgetEarlierFiles();
    }
    m_highestRow = std::max(written.incremental ? m_highestRow : 0, next - 1);
    m_currentFile = written.file;
}

void TClientDataSet::forgetEarlierFiles()
{
    m_earlier[0] = {};
    m_earlier[1] = {};
}

void TClientDataSet::saveToFile(const QString &fileName, const QString &current, const QString &spare) const
{
    const auto fail = [&](const QString &why) {
        QFile::remove(fileName);
        return QuilletError(QStringLiteral("ファイル「%1」に書き込めません（%2）。").arg(native(fileName), why));
    };

    // A fresh file: readable by the user only, and no leftovers of an earlier attempt. It stays
    // open until SQLite has written it, to be flushed by DurableFile's rule.
    m_lastWrite = {};
    QFile::remove(fileName + QStringLiteral("-journal"));
    // The spare, when it holds an earlier save of these rows, is brought up to date instead of a copy
    // made of current; in whatever state a failure leaves it, it is then replaced like any file.
    Descriptor file;
    bool incremental = false;
    if (!current.isEmpty() && !spare.isEmpty()) {
        const qint64 highestRow = lastRowIfChangesOnly(2);
        if (highestRow >= 0 && takeSpare(spare, fileName, file.fd)) {
            Database d;
            incremental = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &d.db,
                              SQLITE_OPEN_READWRITE | kOneThread, nullptr)
                    == SQLITE_OK
                && writeChangesInto(d.db, highestRow, 2);
        }
        if (!incremental && file.fd >= 0)
            ::close(std::exchange(file.fd, -1));
    }
    if (!incremental) {
        file.fd = DurableFile::openNewPrivate(fileName);
        if (file.fd < 0)
            throw QuilletError(QStringLiteral("ファイル「%1」を作成できません（%2）。")
                                   .arg(native(fileName), QString::fromLocal8Bit(std::strerror(errno))));
        incremental = !current.isEmpty() && writeChanges(current, fileName, file.fd);
    }
    m_lastSaveIncremental = incremental;
    if (!incremental) {
        if (::ftruncate(file.fd, 0) != 0)
            throw fail(QString::fromLocal8Bit(std::strerror(errno)));
        Database d;
        if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &d.db, SQLITE_OPEN_READWRITE | kOneThread,
                            nullptr)
            != SQLITE_OK)
            throw fail(d.error());
        writeTables(d.db, fail);
    }
    if (const int error = DurableFile::flush(file.fd))
        throw fail(QStringLiteral("ファイル「%1」をディスクに書き込めません（%2）。")
                       .arg(native(fileName), QString::fromLocal8Bit(std::strerror(error))));
    m_lastWrite.file = identityOf<FileIdentity>(file.fd);
    m_lastWrite.incremental = incremental;
    m_lastWrite.changes = m_changes;
}

void TClientDataSet::writeTables(sqlite3 *db, const std::function<QuilletError(const QString &)> &fail) const
{
    const std::vector<const TField *> stored = storedFields(m_fields);
    size_t rowCount = 0;
    for (const RowInfo &row : m_rows.info)
        rowCount += row.alive ? 1 : 0;
    {
        Database d(db);
        // The file is new and is renamed into place only once complete and flushed, so it needs
        // no journal of its own.
        if (!d.exec(kPrivateFilePragmas) || !d.exec("BEGIN"))
            throw fail(d.error());

        QByteArray create = "CREATE TABLE quillet_rows(";
        QByteArray insert = "INSERT INTO quillet_rows VALUES(";
        for (size_t i = 0; i < stored.size(); ++i) {
            const TField *f = stored[i];
            create += (i ? ", " : "") + quoted(f->FieldName()).toUtf8()
                + (f->DataType() == TFieldType::ftInteger || f->DataType() == TFieldType::ftBoolean ? " INTEGER"
                                                                                                     : " TEXT");
            insert += i ? ",?" : "?";
        }
        create += ")";
        insert += ")";
        if (!d.exec("CREATE TABLE quillet_table(key TEXT PRIMARY KEY, value TEXT)")
            || !d.exec("CREATE TABLE quillet_fields(position INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                       "type TEXT NOT NULL, size INTEGER NOT NULL)")
            || !d.exec(create.constData()))
            throw fail(d.error());

        sqlite3_stmt *meta = d.prepare("INSERT INTO quillet_table VALUES(?,?)");
        sqlite3_stmt *fields = d.prepare("INSERT INTO quillet_fields VALUES(?,?,?,?)");
        sqlite3_stmt *rows = d.prepare(insert);
        if (!meta || !fields || !rows)
            throw fail(d.error());

        const QList<QPair<QByteArray, QByteArray>> metaValues {
            { "format", kFormatName },
            { "version", QByteArray::number(kFormatVersion) },
            { "name", m_name.toUtf8() },
            { "rows", QByteArray::number(static_cast<qulonglong>(rowCount)) },
        };
        for (const auto &[key, value] : metaValues) {
            sqlite3_bind_text(meta, 1, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(meta, 2, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(meta) != SQLITE_DONE)
                throw fail(d.error());
            sqlite3_reset(meta);
        }
        for (size_t i = 0; i < stored.size(); ++i) {
            const QByteArray name = stored[i]->FieldName().toUtf8();
            sqlite3_bind_int(fields, 1, static_cast<int>(i));
            sqlite3_bind_text(fields, 2, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(fields, 3, typeName(stored[i]->DataType()), -1, SQLITE_STATIC);
            sqlite3_bind_int(fields, 4, stored[i]->Size());
            if (sqlite3_step(fields) != SQLITE_DONE)
                throw fail(d.error());
            sqlite3_reset(fields);
        }

        for (size_t row = 0; row < m_rows.size(); ++row) {
            if (!m_rows.info[row].alive)
                continue;
            bindCells(rows, stored, m_rows, row, 1);
            if (sqlite3_step(rows) != SQLITE_DONE)
                throw fail(d.error());
            sqlite3_reset(rows);
        }
        if (!d.exec("COMMIT"))
            throw fail(d.error());
    }
}

// Makes the new file a copy of current, the file the rows were read from, and writes into it only
// what changed since. False, with the new file in any state, when that is not worth it or not
// possible: current is not that file any more, the copy fails, SQLite refuses; the caller then
// writes the file whole.
bool TClientDataSet::writeChanges(const QString &current, const QString &fileName, int fd) const
{
    const qint64 highestRow = lastRowIfChangesOnly();
    if (highestRow < 0)
        return false;

    {
        Descriptor source {::open(QFile::encodeName(current).constData(), O_RDONLY | O_CLOEXEC)};
        if (source.fd < 0 || identityOf<FileIdentity>(source.fd) != m_currentFile || copyAll(source.fd, fd) != 0)
            return false;
    }

    Database d;
    if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &d.db, SQLITE_OPEN_READWRITE | kOneThread, nullptr)
        != SQLITE_OK)
        return false;
    return writeChangesInto(d.db, highestRow);
}

// Takes spare as the new file fileName when it is the file saved two saves back (m_earlier[1]) as it
// was written: a regular file, unchanged since, with no other name (not a backup as well).
bool TClientDataSet::takeSpare(const QString &spare, const QString &fileName, int &fd) const
{
    const QByteArray from = QFile::encodeName(spare);
    Descriptor taken {::open(from.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    struct stat st;
    if (taken.fd < 0 || ::fstat(taken.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1
        || identityOf<FileIdentity>(st) != m_earlier[1].file
        || ::rename(from.constData(), QFile::encodeName(fileName).constData()) != 0)
        return false;
    fd = std::exchange(taken.fd, -1);
    return true;
}

// The highest rowid given so far when a save of only the changes into the current file (back 0)
// or into the file saved two saves back (back 2) is possible and worth it; -1 otherwise.
qint64 TClientDataSet::lastRowIfChangesOnly(int back) const
{
    if (!m_currentFile.valid() || (back == 2 && !m_earlier[1].file.valid()))
        return -1;
    const quint8 since = back == 2 ? 3 : 0;
    qint64 changes = 0;
    qint64 inFile = 0;
    qint64 highestRow = m_highestRow;
    for (const RowInfo &row : m_rows.info) {
        if (row.fileRow > 0) {
            ++inFile;
            highestRow = std::max(highestRow, row.fileRow);
        }
        if (row.alive ? (row.changed || row.fileRow == 0 || (row.writtenIn & since)) : row.fileRow > 0)
            ++changes;
    }
    if (back == 2)
        changes += static_cast<qint64>(m_earlier[0].removedAfter.size() + m_earlier[1].removedAfter.size());
    // Past a quarter of the rows, writing them all is as quick and leaves no free pages behind.
    return changes * 4 > inFile ? -1 : highestRow;
}

bool TClientDataSet::writeChangesInto(sqlite3 *db, qint64 highestRow, int back) const
{
    const std::vector<const TField *> stored = storedFields(m_fields);
    QByteArray update = "UPDATE quillet_rows SET ";
    QByteArray insert = "INSERT INTO quillet_rows(rowid";
    QByteArray values = "?";
    for (size_t i = 0; i < stored.size(); ++i) {
        const QByteArray name = quoted(stored[i]->FieldName()).toUtf8();
        update += (i ? ", " : "") + name + "=?";
        insert += ", " + name;
        values += ",?";
    }
    update += " WHERE rowid=?";
    insert += ") VALUES(" + values + ")";
    const int rowidColumn = static_cast<int>(stored.size()) + 1;

    Database d(db);
    if (!d.exec(kPrivateFilePragmas) || !d.exec("BEGIN"))
        return false;
    sqlite3_stmt *remove = d.prepare("DELETE FROM quillet_rows WHERE rowid=?");
    sqlite3_stmt *change = d.prepare(update);
    sqlite3_stmt *add = d.prepare(insert);
    sqlite3_stmt *count = d.prepare("UPDATE quillet_table SET value=? WHERE key='rows'");
    if (!remove || !change || !add || !count)
        return false;
    const auto run = [](sqlite3_stmt *stmt) {
        const bool done = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_reset(stmt);
        return done;
    };
    // What the file holds: the rows as the current file has them, or as the file saved two saves
    // back has them, without the rows added since (rowids are never given twice, so theirs lie above
    // its highest) and with the ones removed since. Each row is found by its rowid, which the load
    // saw strictly rising: every lookup must hit exactly one row, or the file is not what it seems
    // (a damaged index page) and is written whole instead.
    const quint8 since = back == 2 ? 3 : 0;
    const qint64 highestInFile = back == 2 ? m_earlier[1].highestRow : highestRow;
    const auto removeRow = [&](qint64 fileRow) {
        if (fileRow > highestInFile)
            return true; // added and removed since the file was saved
        sqlite3_bind_int64(remove, 1, fileRow);
        return run(remove) && sqlite3_changes(d.db) == 1;
    };
    if (back == 2) {
        for (const EarlierFile &earlier : m_earlier) {
            for (const qint64 fileRow : earlier.removedAfter) {
                if (!removeRow(fileRow))
                    return false;
            }
        }
    }
    qint64 nextRow = highestRow + 1;
    qint64 alive = 0;
    for (size_t handle = 0; handle < m_rows.size(); ++handle) {
        const RowInfo &row = m_rows.info[handle];
        alive += row.alive ? 1 : 0;
        if (!row.alive) {
            if (row.fileRow > 0 && !removeRow(row.fileRow))
                return false;
        } else if (row.fileRow == 0 || row.fileRow > highestInFile) {
            sqlite3_bind_int64(add, 1, row.fileRow == 0 ? nextRow++ : row.fileRow);
            bindCells(add, stored, m_rows, handle, 2);
            if (!run(add))
                return false;
        } else if (row.changed || (row.writtenIn & since)) {
            bindCells(change, stored, m_rows, handle, 1);
            sqlite3_bind_int64(change, rowidColumn, row.fileRow);
            if (!run(change) || sqlite3_changes(d.db) != 1)
                return false;
        }
    }
    const QByteArray rows = QByteArray::number(alive);
    sqlite3_bind_text(count, 1, rows.constData(), static_cast<int>(rows.size()), SQLITE_TRANSIENT);
    if (!run(count) || sqlite3_changes(d.db) != 1 || !d.exec("COMMIT"))
        return false;
    m_lastWrite.firstNewRow = highestRow + 1;
    return true;
}

void TClientDataSet::LoadFromFile(const QString &fileName)
{
    // Whatever the file holds, only QuilletError leaves: a file that asks for more memory than
    // there is is refused like a damaged one.
    try {
        loadFromFile(fileName);
    } catch (const QuilletError &) {
        // Passed on unchanged, so the precise message is not wrapped in the general one below.
        throw;
    } catch (const std::exception &e) {
        throw QuilletError(QStringLiteral("ファイル「%1」を読み込めません（%2）。")
                               .arg(native(fileName), QString::fromLocal8Bit(e.what())));
    }
}

void TClientDataSet::loadFromFile(const QString &fileName)
{
    const auto damaged = [&](const QString &why) {
        return QuilletError(QStringLiteral("ファイル「%1」は壊れているため読み込めません（%2）。").arg(native(fileName), why));
    };
    const auto notTable = [&]() {
        return QuilletError(QStringLiteral("ファイル「%1」は%2のテーブルファイルではありません。").arg(native(fileName), DisplayName()));
    };

    // What stands under the name: a folder or a pipe is said to be one, and a pipe is never opened
    // (opening it would wait for a writer).
    struct stat st;
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0) {
        if (errno == ENOENT)
            throw QuilletError(QStringLiteral("ファイル「%1」がありません。").arg(native(fileName)));
        throw QuilletError(QStringLiteral("ファイル「%1」を開けません（%2）。")
                               .arg(native(fileName), QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (S_ISDIR(st.st_mode))
        throw QuilletError(QStringLiteral("「%1」はフォルダのため、テーブルファイルとして読み込めません。").arg(native(fileName)));
    if (S_ISFIFO(st.st_mode))
        throw QuilletError(QStringLiteral("「%1」は名前付きパイプ（FIFO）のため、テーブルファイルとして読み込めません。").arg(native(fileName)));
    if (!S_ISREG(st.st_mode))
        throw QuilletError(QStringLiteral("「%1」は通常のファイルではないため、テーブルファイルとして読み込めません。").arg(native(fileName)));

    QString why;
    if (looksTruncated(fileName, why))
        throw damaged(QStringLiteral("ファイルが途中で切れています"));
    if (!why.isEmpty()) {
        if (why == QLatin1String("not a table file"))
            throw notTable();
        throw QuilletError(QStringLiteral("ファイル「%1」を開けません（%2）。").arg(native(fileName), why));
    }

    Database opened;
    if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &opened.db, SQLITE_OPEN_READONLY | kOneThread,
                        nullptr)
        != SQLITE_OK)
        throw QuilletError(QStringLiteral("ファイル「%1」を開けません（%2）。").arg(native(fileName), opened.error()));
    readTables(opened.db, fileName, static_cast<qint64>(st.st_size), identityOf<FileIdentity>(st));
}

void TClientDataSet::readTables(sqlite3 *db, const QString &fileName, qint64 fileSize, const FileIdentity &source)
{
    const auto damaged = [&](const QString &why) {
        return QuilletError(QStringLiteral("ファイル「%1」は壊れているため読み込めません（%2）。").arg(native(fileName), why));
    };
    const auto notTable = [&]() {
        return QuilletError(QStringLiteral("ファイル「%1」は%2のテーブルファイルではありません。").arg(native(fileName), DisplayName()));
    };
    Database d(db);

    // What kind of file this is.
    sqlite3_stmt *meta = d.prepare("SELECT key, value FROM quillet_table");
    if (!meta) {
        const int code = sqlite3_errcode(d.db);
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
            throw damaged(d.error());
        throw notTable();
    }
    QHash<QString, QString> values;
    int rc;
    while ((rc = sqlite3_step(meta)) == SQLITE_ROW)
        values.insert(columnText(meta, 0), columnText(meta, 1));
    if (rc != SQLITE_DONE)
        throw damaged(d.error());
    if (values.value(QStringLiteral("format")) != QLatin1String(kFormatName))
        throw notTable();
    bool ok = false;
    const int version = values.value(QStringLiteral("version")).toInt(&ok);
    if (!ok || version < 1)
        throw damaged(QStringLiteral("形式の版がありません"));
    if (version > kFormatVersion)
        throw QuilletError(QStringLiteral("ファイル「%1」はこのプログラムより新しい形式（版 %2）で書かれているため読み込めません。")
                               .arg(native(fileName))
                               .arg(version));
    const qlonglong expectedRows = values.value(QStringLiteral("rows")).toLongLong(&ok);
    if (!ok || expectedRows < 0)
        throw damaged(QStringLiteral("行数の記録がありません"));

    // The stored fields must be exactly this table's.
    std::vector<const TField *> stored;
    for (const auto &field : m_fields) {
        if (!field->Calculated())
            stored.push_back(field.get());
    }
    // Every stored row takes at least a few bytes per field on disk: a row count the file cannot
    // hold is a damaged count, not a request for memory.
    const qlonglong minRowBytes = static_cast<qlonglong>(stored.size()) + 4;
    if (expectedRows > std::numeric_limits<int>::max() || expectedRows > fileSize / minRowBytes)
        throw damaged(QStringLiteral("記録された行数 %1 はファイルの大きさと合いません").arg(expectedRows));

    sqlite3_stmt *fieldList = d.prepare("SELECT name, type, size FROM quillet_fields ORDER BY position");
    if (!fieldList)
        throw damaged(d.error());
    bool same = true;
    size_t n = 0;
    while ((rc = sqlite3_step(fieldList)) == SQLITE_ROW) {
        const QString name = columnText(fieldList, 0);
        const QString type = columnText(fieldList, 1);
        const sqlite3_int64 size = sqlite3_column_int64(fieldList, 2);
        if (n >= stored.size() || name.compare(stored[n]->FieldName(), Qt::CaseInsensitive) != 0
            || type != QLatin1String(typeName(stored[n]->DataType())) || size != stored[n]->Size())
            same = false;
        ++n;
    }
    if (rc != SQLITE_DONE)
        throw damaged(d.error());
    if (!same || n != stored.size())
        throw QuilletError(QStringLiteral("ファイル「%1」は項目構成が%2のテーブルと異なるため読み込めません。")
                               .arg(native(fileName), DisplayName()));

    // The rows, read completely before anything of the open table is replaced. Every value must be
    // one the field can hold as it is: nothing is narrowed, cut or replaced on the way in.
    QByteArray select = "SELECT rowid";
    for (size_t i = 0; i < stored.size(); ++i)
        select += "," + quoted(stored[i]->FieldName()).toUtf8();
    select += " FROM quillet_rows ORDER BY rowid";
    sqlite3_stmt *rowQuery = d.prepare(select);
    if (!rowQuery)
        throw damaged(d.error());

    RowStore rows;
    rows.reset(m_fields.size());
    rows.info.reserve(static_cast<size_t>(expectedRows));
    for (std::vector<Slot> &column : rows.columns)
        column.reserve(static_cast<size_t>(expectedRows));
    // The text waits as the file's UTF-8 in one buffer (see RowStore); the reservation is only
    // address space until it is written.
    rows.bytes.reserve(static_cast<qsizetype>(fileSize));
    // A later save writes only the changes into a copy of this file, finding each row by its rowid,
    // only when the rowids rise strictly from 1: a damaged file that still loads can hold two rows
    // under one rowid, and a lookup then hits one of them, perhaps not the one the table means.
    bool rowidsRise = true;
    qint64 highestRow = 0;
    while ((rc = sqlite3_step(rowQuery)) == SQLITE_ROW) {
        if (static_cast<qlonglong>(rows.size()) >= expectedRows)
            throw damaged(QStringLiteral("記録された行数 %1 より多くの行があります").arg(expectedRows));
        const qlonglong rowNo = static_cast<qlonglong>(rows.size()) + 1;
        const auto bad = [&](const TField *f, const QString &what) {
            return damaged(QStringLiteral("%1 行目の項目 %2 %3").arg(rowNo).arg(f->FieldName(), what));
        };
        const size_t row = rows.size();
        rows.appendRow();
        const qint64 rowid = sqlite3_column_int64(rowQuery, 0);
        rowidsRise = rowidsRise && rowid > highestRow;
        highestRow = std::max(highestRow, rowid);
        rows.info[row] = RowInfo {rowid, true, false};
        for (size_t i = 0; i < stored.size(); ++i) {
            const int column = static_cast<int>(i) + 1;
            const TField *f = stored[i];
            Slot &slot = rows.columns[static_cast<size_t>(f->Index())][row];
            const int type = sqlite3_column_type(rowQuery, column);
            if (type == SQLITE_NULL)
                continue;
            switch (f->DataType()) {
            case TFieldType::ftInteger:
            case TFieldType::ftBoolean: {
                if (type != SQLITE_INTEGER)
                    throw bad(f, QStringLiteral("に整数でない値があります"));
                const sqlite3_int64 v = sqlite3_column_int64(rowQuery, column);
                if (f->DataType() == TFieldType::ftBoolean) {
                    if (v != 0 && v != 1)
                        throw bad(f, QStringLiteral("の値 %1 は真偽値ではありません").arg(v));
                    slot = Slot::of(Slot::Boolean, static_cast<quint32>(v));
                } else {
                    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
                        throw bad(f, QStringLiteral("の値 %1 は範囲外です").arg(v));
                    slot = Slot::of(Slot::Integer, static_cast<quint32>(static_cast<qint32>(v)));
                }
                break;
            }
            case TFieldType::ftString:
            case TFieldType::ftMemo: {
                if (type != SQLITE_TEXT)
                    throw bad(f, QStringLiteral("に文字列でない値があります"));
                const auto *chars = reinterpret_cast<const char *>(sqlite3_column_text(rowQuery, column));
                const QByteArrayView bytes(chars, sqlite3_column_bytes(rowQuery, column));
                if (!bytes.isValidUtf8())
                    throw bad(f, QStringLiteral("の文字列が UTF-8 ではありません"));
                // No character takes more bytes in the ANSI code page than in UTF-8, so only a text
                // longer in UTF-8 than the capacity needs to be measured.
                if (f->DataType() == TFieldType::ftString && bytes.size() > f->Size()
                    && AnsiCodePage::byteLength(QString::fromUtf8(bytes)) > f->Size())
                    throw bad(f, QStringLiteral("の文字列が長さの上限 %1 バイトを超えています").arg(f->Size()));
                // Past what a slot can point at, the text is kept decoded.
                if (bytes.size() > static_cast<qsizetype>(Slot::kMaxWaiting)
                    || rows.bytes.size() + bytes.size() > std::numeric_limits<quint32>::max()) {
                    rows.set(row, static_cast<size_t>(f->Index()), QString::fromUtf8(bytes));
                    break;
                }
                slot = Slot::of(Slot::Waiting, static_cast<quint32>(rows.bytes.size()),
                                static_cast<quint32>(bytes.size()));
                rows.bytes.append(bytes);
                break;
            }
            }
        }
    }
    if (rc != SQLITE_DONE)
        throw damaged(d.error());
    if (static_cast<qlonglong>(rows.size()) != expectedRows)
        throw damaged(QStringLiteral("記録された行数 %1 と実際の行数 %2 が一致しません").arg(expectedRows).arg(rows.size()));

    // Fitted to its size: the program's realloc (WipingFree.cpp) wipes what a move leaves behind, so
    // the text of a sealed file stays nowhere else.
    rows.bytes.squeeze();
    resetRows(std::move(rows));
    if (rowidsRise) {
        m_currentFile = source;
        m_highestRow = highestRow;
    }
    openCursor();
}
