/*
 * Writes and reads the two table files directly through the SQLite C API. The public functions
 * supply a column list and a lambda that moves one row between its struct and a statement;
 * writeTable and readTable do the rest, with Db owning the connection and its statements. Column
 * order ties it together: the arrays, the parameter numbers in the writers and the result numbers
 * in the readers must change as one. SQLite errors in opening, preparing and stepping through rows
 * become exceptions.
 */
#include "BenchSqlite.h"

#include "DurableFile.h"

#include <QFile>

#include <array>
#include <stdexcept>

#include <sqlite3.h>
#include <unistd.h>

namespace {

using BenchData::EntryRow;
using BenchData::ItemRow;

// Describes one stored field. Only the string fields have a size other than 0, and it goes into
// quillet_fields without limiting the SQL column.
struct Column
{
    const char *name;
    const char *type; // as the table file records it
    int size;
};

// The stored fields of the two tables, in the record store's order.
constexpr std::array<Column, 15> kEntryColumns { {
    { "RECID", "integer", 0 },
    { "TITLE", "string", 80 },
    { "TYPEENTRY", "boolean", 0 },
    { "LOGINID", "string", 80 },
    { "SUBID", "string", 80 },
    { "PASSWORD", "string", 80 },
    { "URL", "string", 160 },
    { "EMAIL", "string", 160 },
    { "STAYONTOP", "boolean", 0 },
    { "DefaultPage", "integer", 0 },
    { "ENABLESUBID", "boolean", 0 },
    { "REMARKS", "memo", 0 },
    { "LEV", "integer", 0 },
    { "IDX", "integer", 0 },
    { "ABSIDX", "integer", 0 },
} };

// CHECK is an SQL keyword, which is one reason columnList puts the names in quotes.
constexpr std::array<Column, 7> kItemColumns { {
    { "RECID", "integer", 0 },
    { "REFRECID", "integer", 0 },
    { "SEQNO", "integer", 0 },
    { "CHECK", "boolean", 0 },
    { "STAT", "integer", 0 },
    { "ITEMNAME", "string", 80 },
    { "ITEMDESC", "memo", 0 },
} };

// Owns one connection and the statements prepared on it, so callers finalize nothing. It is opened
// without SQLite's mutex and must not be used by two threads at once.
class Db
{
public:
    Db(const QString &fileName, int flags)
    {
        if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            fail();
    }
    ~Db()
    {
        // Statements go first: sqlite3_close_v2 keeps a connection open behind the scenes while
        // unfinalized statements remain, and writeTable needs the file closed before it is synced.
        for (sqlite3_stmt *s : m_statements)
            sqlite3_finalize(s);
        sqlite3_close_v2(m_db);
    }
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    // SQLite keeps the message of the latest call on the connection, so call this right after the
    // failure. The exception copies the text before unwinding closes the connection. A null handle
    // means that SQLite could not allocate one.
    [[noreturn]] void fail() const
    {
        throw std::runtime_error(m_db ? sqlite3_errmsg(m_db) : "out of memory");
    }
    void exec(const QByteArray &sql)
    {
        if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    sqlite3_stmt *prepare(const QByteArray &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            fail();
        m_statements.push_back(stmt);
        return stmt;
    }
    // For statements that return no rows: a result row counts as a failure here, so the readers
    // call sqlite3_step themselves. The reset readies the statement for the next row but keeps its
    // bindings, so each parameter must be bound again, null included.
    void step(sqlite3_stmt *stmt)
    {
        if (sqlite3_step(stmt) != SQLITE_DONE)
            fail();
        sqlite3_reset(stmt);
    }

private:
    sqlite3 *m_db = nullptr;
    std::vector<sqlite3_stmt *> m_statements;
};

// With types, the entry columns begin "RECID" INTEGER, "TITLE" TEXT for CREATE TABLE; without
// them, the same list serves SELECT. Booleans are stored as integers, and memo fields as text like
// strings.
template<size_t N>
QByteArray columnList(const std::array<Column, N> &columns, bool withTypes)
{
    QByteArray list;
    for (size_t i = 0; i < N; ++i) {
        list += (i ? ", \"" : "\"") + QByteArray(columns[i].name) + '"';
        if (withTypes) {
            const QByteArray type(columns[i].type);
            list += (type == "integer" || type == "boolean") ? " INTEGER" : " TEXT";
        }
    }
    return list;
}

// Text is bound from a buffer that lives until the row is stepped; empty text is null.
void bindText(sqlite3_stmt *stmt, int column, const QString &text, QByteArray &buffer)
{
    if (text.isEmpty()) {
        sqlite3_bind_null(stmt, column);
        return;
    }
    buffer = text.toUtf8();
    sqlite3_bind_text(stmt, column, buffer.constData(), static_cast<int>(buffer.size()), SQLITE_STATIC);
}

// The text is fetched before its length, since the fetch may convert the value and the byte count
// must belong to the result. For null, SQLite gives a null pointer and 0 bytes, which becomes a
// null QString, so empty text written by bindText comes back empty.
QString columnText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

// Writes a table file the way the table component does; bindRow binds one row's values.
template<size_t N, typename Row, typename BindRow>
void writeTable(const QString &fileName, const char *tableName, const std::array<Column, N> &columns,
                const std::vector<Row> &rows, BindRow bindRow)
{
    // SQLite could take a journal left by an earlier file of this name for an interrupted
    // transaction and roll it back into the new file.
    QFile::remove(fileName + QStringLiteral("-journal"));
    const int fd = DurableFile::openNewPrivate(fileName);
    if (fd < 0)
        throw std::runtime_error("cannot create " + fileName.toStdString());
    ::close(fd);
    {
        // Opened without the create flag, so SQLite uses the file made above and its permissions.
        // The descriptor had to be closed before this: on POSIX systems, closing any descriptor of
        // a file drops the locks the process holds on it, SQLite's included.
        Db db(fileName, SQLITE_OPEN_READWRITE);
        // These come before BEGIN because the journal mode cannot change inside a transaction.
        // Without a journal a failed write cannot be rolled back and leaves a partial file. SQLite
        // does no syncing either, so the one sync at the end stands for all of it.
        db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;");
        // One transaction covers the tables and all rows; otherwise each INSERT would be a
        // transaction of its own.
        db.exec("BEGIN");
        db.exec("CREATE TABLE quillet_table(key TEXT PRIMARY KEY, value TEXT)");
        db.exec("CREATE TABLE quillet_fields(position INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                "type TEXT NOT NULL, size INTEGER NOT NULL)");
        db.exec("CREATE TABLE quillet_rows(" + columnList(columns, true) + ")");

        sqlite3_stmt *meta = db.prepare("INSERT INTO quillet_table VALUES(?,?)");
        // The array keeps the bytes alive while they are bound without a copy. The row count is
        // stored as decimal text, and readTable lets SQLite convert it back to a number.
        const QByteArray metaValues[][2] = {
            { "format", "Quillet table" },
            { "version", "1" },
            { "name", tableName },
            { "rows", QByteArray::number(static_cast<qulonglong>(rows.size())) },
        };
        for (const auto &kv : metaValues) {
            sqlite3_bind_text(meta, 1, kv[0].constData(), static_cast<int>(kv[0].size()), SQLITE_STATIC);
            sqlite3_bind_text(meta, 2, kv[1].constData(), static_cast<int>(kv[1].size()), SQLITE_STATIC);
            db.step(meta);
        }
        sqlite3_stmt *fields = db.prepare("INSERT INTO quillet_fields VALUES(?,?,?,?)");
        for (size_t i = 0; i < N; ++i) {
            sqlite3_bind_int(fields, 1, static_cast<int>(i));
            sqlite3_bind_text(fields, 2, columns[i].name, -1, SQLITE_STATIC);
            sqlite3_bind_text(fields, 3, columns[i].type, -1, SQLITE_STATIC);
            sqlite3_bind_int(fields, 4, columns[i].size);
            db.step(fields);
        }

        // The first placeholder is already in the text, so the loop starts at 1; the 7 item
        // columns give 7 placeholders.
        QByteArray insert = "INSERT INTO quillet_rows VALUES(?";
        for (size_t i = 1; i < N; ++i)
            insert += ",?";
        insert += ")";
        sqlite3_stmt *stmt = db.prepare(insert);
        // One buffer per column, reused from row to row. A shared buffer would be overwritten by
        // the next text while the earlier parameter still points into it.
        std::array<QByteArray, N> buffers;
        for (const Row &row : rows) {
            bindRow(stmt, row, buffers);
            db.step(stmt);
        }
        db.exec("COMMIT");
    }
    // This comes after the block so that the connection is closed and its writes have reached the
    // file.
    DurableFile::syncFile(fileName);
}

template<size_t N, typename Row, typename ReadRow>
void readTable(const QString &fileName, const std::array<Column, N> &columns, std::vector<Row> &rows,
               ReadRow readRow)
{
    rows.clear();
    Db db(fileName, SQLITE_OPEN_READONLY);
    // The row count the file records, so that the rows are allocated once, as the table does.
    sqlite3_stmt *count = db.prepare("SELECT value FROM quillet_table WHERE key = 'rows'");
    // Only a reservation: if the file has no such entry, the rows are still read, with more
    // reallocations.
    if (sqlite3_step(count) == SQLITE_ROW)
        rows.reserve(static_cast<size_t>(sqlite3_column_int64(count, 0)));
    // Naming the columns makes result positions follow the array, whatever their order in the
    // file. RECID is not declared as a primary key, so SQLite numbers the rows itself as they are
    // inserted and rowid gives the file order.
    sqlite3_stmt *stmt = db.prepare("SELECT " + columnList(columns, false) + " FROM quillet_rows ORDER BY rowid");
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        rows.push_back(readRow(stmt));
    // The loop also ends on an error, which must not pass for the end of the table. The rows read
    // until then stay in the vector.
    if (rc != SQLITE_DONE)
        db.fail();
}

} // namespace

namespace BenchSqlite {

void writeEntries(const QString &fileName, const std::vector<EntryRow> &rows)
{
    // Parameters count from 1 and buffers from 0, so parameter n uses b[n - 1]: TITLE is parameter
    // 2 with b[1]. Buffers of integer columns stay unused.
    writeTable(fileName, "ClientDataSet1", kEntryColumns, rows,
               [](sqlite3_stmt *s, const EntryRow &r, std::array<QByteArray, kEntryColumns.size()> &b) {
                   sqlite3_bind_int(s, 1, r.recId);
                   bindText(s, 2, r.title, b[1]);
                   sqlite3_bind_int(s, 3, r.typeEntry);
                   bindText(s, 4, r.loginId, b[3]);
                   bindText(s, 5, r.subId, b[4]);
                   bindText(s, 6, r.password, b[5]);
                   bindText(s, 7, r.url, b[6]);
                   bindText(s, 8, r.email, b[7]);
                   sqlite3_bind_int(s, 9, r.stayOnTop);
                   sqlite3_bind_int(s, 10, r.defaultPage);
                   sqlite3_bind_int(s, 11, r.enableSubId);
                   bindText(s, 12, r.remarks, b[11]);
                   sqlite3_bind_int(s, 13, r.lev);
                   sqlite3_bind_int(s, 14, r.idx);
                   sqlite3_bind_int(s, 15, r.absIdx);
               });
}

void writeItems(const QString &fileName, const std::vector<ItemRow> &rows)
{
    writeTable(fileName, "ClientDataSet2", kItemColumns, rows,
               [](sqlite3_stmt *s, const ItemRow &r, std::array<QByteArray, kItemColumns.size()> &b) {
                   sqlite3_bind_int(s, 1, r.recId);
                   sqlite3_bind_int(s, 2, r.refRecId);
                   sqlite3_bind_int(s, 3, r.seqNo);
                   sqlite3_bind_int(s, 4, r.check);
                   sqlite3_bind_int(s, 5, r.stat);
                   bindText(s, 6, r.itemName, b[5]);
                   bindText(s, 7, r.itemDesc, b[6]);
               });
}

void readEntries(const QString &fileName, std::vector<EntryRow> &rows)
{
    // Result columns count from 0, one less than the parameter numbers in writeEntries: TITLE is 2
    // there and 1 here.
    readTable(fileName, kEntryColumns, rows, [](sqlite3_stmt *s) {
        EntryRow r;
        r.recId = sqlite3_column_int(s, 0);
        r.title = columnText(s, 1);
        r.typeEntry = sqlite3_column_int(s, 2) != 0;
        r.loginId = columnText(s, 3);
        r.subId = columnText(s, 4);
        r.password = columnText(s, 5);
        r.url = columnText(s, 6);
        r.email = columnText(s, 7);
        r.stayOnTop = sqlite3_column_int(s, 8) != 0;
        r.defaultPage = sqlite3_column_int(s, 9);
        r.enableSubId = sqlite3_column_int(s, 10) != 0;
        r.remarks = columnText(s, 11);
        r.lev = sqlite3_column_int(s, 12);
        r.idx = sqlite3_column_int(s, 13);
        r.absIdx = sqlite3_column_int(s, 14);
        return r;
    });
}

void readItems(const QString &fileName, std::vector<ItemRow> &rows)
{
    readTable(fileName, kItemColumns, rows, [](sqlite3_stmt *s) {
        ItemRow r;
        r.recId = sqlite3_column_int(s, 0);
        r.refRecId = sqlite3_column_int(s, 1);
        r.seqNo = sqlite3_column_int(s, 2);
        r.check = sqlite3_column_int(s, 3) != 0;
        r.stat = sqlite3_column_int(s, 4);
        r.itemName = columnText(s, 5);
        r.itemDesc = columnText(s, 6);
        return r;
    });
}

} // namespace BenchSqlite
