// Table files: one SQLite database per table. Layout, version 1:
//   quillet_table(key, value)        format = "Quillet table", version, name, rows
//   quillet_fields(position, name, type, size)   the stored fields in order
//   quillet_rows("FIELD", ...)       one column per stored field, rows in insertion order
// Calculated fields are not stored.

#include "AnsiCodePage.h"
#include "DurableFile.h"
#include "QuilletError.h"
#include "TClientDataSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <limits>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFormatVersion = 1;
// A connection lives inside one load or save on one thread, so it needs no locking of its own; in
// SQLite's default serialised mode every value read or bound takes and releases a mutex.
constexpr int kOneThread = SQLITE_OPEN_NOMUTEX;
const char *const kFormatName = "Quillet table";

QString native(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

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
    ~Database()
    {
        for (sqlite3_stmt *s : statements)
            sqlite3_finalize(s);
        if (db)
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
    std::vector<sqlite3_stmt *> statements;
};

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
        why = file.errorString();
        return false;
    }
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16))) {
        why = QStringLiteral("not a table file");
        return false;
    }
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    quint32 pageSize = qFromBigEndian<quint16>(h + 16);
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pageCount = qFromBigEndian<quint32>(h + 28);
    const quint32 changeCounter = qFromBigEndian<quint32>(h + 24);
    const quint32 validFor = qFromBigEndian<quint32>(h + 92);
    if (pageCount > 0 && changeCounter == validFor)
        return static_cast<qint64>(pageSize) * pageCount > file.size();
    return false;
}

} // namespace

void TClientDataSet::SaveToFile(const QString &fileName) const
{
    const auto fail = [&](const QString &why) {
        QFile::remove(fileName);
        return QuilletError(QStringLiteral("ファイル「%1」に書き込めません（%2）。").arg(native(fileName), why));
    };

    // A fresh file: readable by the user only, and no leftovers of an earlier attempt. It stays
    // open until SQLite has written it, to be flushed by DurableFile's rule.
    QFile::remove(fileName + QStringLiteral("-journal"));
    struct Descriptor
    {
        int fd;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } file {DurableFile::openNewPrivate(fileName)};
    if (file.fd < 0)
        throw QuilletError(QStringLiteral("ファイル「%1」を作成できません（%2）。")
                               .arg(native(fileName), QString::fromLocal8Bit(std::strerror(errno))));

    std::vector<const TField *> stored;
    for (const auto &field : m_fields) {
        if (!field->Calculated())
            stored.push_back(field.get());
    }

    size_t rowCount = 0;
    for (const Row &row : m_rows)
        rowCount += row.alive ? 1 : 0;

    {
        Database d;
        if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &d.db, SQLITE_OPEN_READWRITE | kOneThread,
                            nullptr)
            != SQLITE_OK)
            throw fail(d.error());
        // The file is new and is renamed into place only once complete and flushed, so it needs
        // no journal of its own.
        if (!d.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;")
            || !d.exec("BEGIN"))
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

        QByteArray utf8;
        for (const Row &row : m_rows) {
            if (!row.alive)
                continue;
            for (size_t i = 0; i < stored.size(); ++i) {
                const int column = static_cast<int>(i) + 1;
                const TCell &cell = row.cells[static_cast<size_t>(stored[i]->Index())];
                if (const auto *v = std::get_if<qint32>(&cell)) {
                    sqlite3_bind_int(rows, column, *v);
                } else if (const auto *b = std::get_if<bool>(&cell)) {
                    sqlite3_bind_int(rows, column, *b ? 1 : 0);
                } else if (const auto *s = std::get_if<QString>(&cell)) {
                    utf8 = s->toUtf8();
                    sqlite3_bind_text(rows, column, utf8.constData(), static_cast<int>(utf8.size()),
                                      SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_null(rows, column);
                }
            }
            if (sqlite3_step(rows) != SQLITE_DONE)
                throw fail(d.error());
            sqlite3_reset(rows);
        }
        if (!d.exec("COMMIT"))
            throw fail(d.error());
    }
    if (const int error = DurableFile::flush(file.fd))
        throw fail(QStringLiteral("ファイル「%1」をディスクに書き込めません（%2）。")
                       .arg(native(fileName), QString::fromLocal8Bit(std::strerror(error))));
}

void TClientDataSet::LoadFromFile(const QString &fileName)
{
    // Whatever the file holds, only QuilletError leaves: a file that asks for more memory than
    // there is is refused like a damaged one.
    try {
        loadFromFile(fileName);
    } catch (const QuilletError &) {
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

    Database d;
    if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &d.db, SQLITE_OPEN_READONLY | kOneThread, nullptr)
        != SQLITE_OK)
        throw QuilletError(QStringLiteral("ファイル「%1」を開けません（%2）。").arg(native(fileName), d.error()));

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
    if (expectedRows > std::numeric_limits<int>::max() || expectedRows > static_cast<qlonglong>(st.st_size) / minRowBytes)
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
    QByteArray select = "SELECT ";
    for (size_t i = 0; i < stored.size(); ++i)
        select += (i ? "," : "") + quoted(stored[i]->FieldName()).toUtf8();
    select += " FROM quillet_rows ORDER BY rowid";
    sqlite3_stmt *rowQuery = d.prepare(select);
    if (!rowQuery)
        throw damaged(d.error());

    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(expectedRows));
    // Stateless: every value is decoded on its own; hasError() stays set once a value was invalid,
    // and the first invalid value ends the load.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    while ((rc = sqlite3_step(rowQuery)) == SQLITE_ROW) {
        if (static_cast<qlonglong>(rows.size()) >= expectedRows)
            throw damaged(QStringLiteral("記録された行数 %1 より多くの行があります").arg(expectedRows));
        const qlonglong rowNo = static_cast<qlonglong>(rows.size()) + 1;
        const auto bad = [&](const TField *f, const QString &what) {
            return damaged(QStringLiteral("%1 行目の項目 %2 %3").arg(rowNo).arg(f->FieldName(), what));
        };
        Row row { Cells(m_fields.size()), true };
        for (size_t i = 0; i < stored.size(); ++i) {
            const int column = static_cast<int>(i);
            const TField *f = stored[i];
            TCell &cell = row.cells[static_cast<size_t>(f->Index())];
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
                    cell = v != 0;
                } else {
                    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
                        throw bad(f, QStringLiteral("の値 %1 は範囲外です").arg(v));
                    cell = static_cast<qint32>(v);
                }
                break;
            }
            case TFieldType::ftString:
            case TFieldType::ftMemo: {
                if (type != SQLITE_TEXT)
                    throw bad(f, QStringLiteral("に文字列でない値があります"));
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(rowQuery, column));
                const QByteArrayView bytes(text, sqlite3_column_bytes(rowQuery, column));
                // Checked while decoding: one pass over the text, not two.
                QString value = utf8(bytes);
                if (utf8.hasError())
                    throw bad(f, QStringLiteral("の文字列が UTF-8 ではありません"));
                // No character takes more bytes in the ANSI code page than in UTF-8, so only a text
                // longer in UTF-8 than the capacity needs to be measured.
                if (f->DataType() == TFieldType::ftString && bytes.size() > f->Size()
                    && AnsiCodePage::byteLength(value) > f->Size())
                    throw bad(f, QStringLiteral("の文字列が長さの上限 %1 バイトを超えています").arg(f->Size()));
                cell = std::move(value);
                break;
            }
            }
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        throw damaged(d.error());
    if (static_cast<qlonglong>(rows.size()) != expectedRows)
        throw damaged(QStringLiteral("記録された行数 %1 と実際の行数 %2 が一致しません").arg(expectedRows).arg(rows.size()));

    resetRows(std::move(rows));
    openCursor();
}
