// Well-formed table files with any values: identifiers, counts, tree positions, list order and
// text of every kind, also values of the wrong type and a row count that does not match. Whatever
// they hold, the store refuses them or works with them.
//
// Input: for each of the two tables, a row count byte, then per row and stored field one kind
// byte and the value; then the recorded row count's delta.

#include "FuzzStore.h"
#include "FuzzSupport.h"
#include "UnitDataModuleQuillet3.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// Rewrites a table file the table itself saved (empty, so with the right fields) with rows and a
// recorded row count drawn from the input.
void fillRows(const QString &file, const TClientDataSet *table, Fuzz::Input &in)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
        Fuzz::fail("cannot open a table file just saved");
    QByteArray insert = "INSERT INTO quillet_rows (";
    QByteArray marks;
    int stored = 0;
    for (int i = 0; i < table->FieldCount(); ++i) {
        const TField *f = table->Field(i);
        if (f->Calculated())
            continue;
        insert += (stored ? ",\"" : "\"") + f->FieldName().toUtf8() + '"';
        marks += stored ? ",?" : "?";
        ++stored;
    }
    insert += ") VALUES (" + marks + ")";
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, insert.constData(), -1, &stmt, nullptr) != SQLITE_OK)
        Fuzz::fail("cannot prepare the row insert", QString::fromUtf8(sqlite3_errmsg(db)));

    const int rows = in.byte() % 24;
    for (int r = 0; r < rows; ++r) {
        for (int c = 1; c <= stored; ++c) {
            switch (in.byte() % 8) {
            case 0:
                sqlite3_bind_null(stmt, c);
                break;
            case 1: // small numbers: identifiers that meet, levels, order
                sqlite3_bind_int(stmt, c, static_cast<int8_t>(in.byte()));
                break;
            case 2: // the edges of 32 bits
            {
                static const qint64 edges[] = {INT32_MIN, INT32_MIN + 1, -2, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
                sqlite3_bind_int64(stmt, c, edges[in.byte() % 8]);
                break;
            }
            case 3:
                sqlite3_bind_int64(stmt, c, in.i64());
                break;
            case 4:
            case 5: {
                const QByteArray utf8 = in.text(300).toUtf8();
                sqlite3_bind_text(stmt, c, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
                break;
            }
            case 6: {
                const QByteArray raw = in.bytes(64); // not necessarily UTF-8
                sqlite3_bind_text(stmt, c, raw.constData(), static_cast<int>(raw.size()), SQLITE_TRANSIENT);
                break;
            }
            default:
                if (in.flag())
                    sqlite3_bind_double(stmt, c, static_cast<double>(in.i64()) / 7.0);
                else {
                    const QByteArray raw = in.bytes(16);
                    sqlite3_bind_blob(stmt, c, raw.constData(), static_cast<int>(raw.size()), SQLITE_TRANSIENT);
                }
                break;
            }
        }
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    // Mostly the true count; sometimes one off either way.
    const int delta = static_cast<int>(in.byte() % 5) == 0 ? static_cast<int>(in.byte() % 3) - 1 : 0;
    const QByteArray update = "UPDATE quillet_table SET value='" + QByteArray::number(rows + delta) + "' WHERE key='rows'";
    sqlite3_exec(db, update.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void makeFile(const QString &file, TClientDataSet *table, Fuzz::Input &in)
{
    table->CreateDataSet();
    table->SaveToFile(file);
    fillRows(file, table, in);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input in(data, size);
    const QString dataFile = Fuzz::workDir() + QStringLiteral("/Quillet3.cds");
    const QString listFile = Fuzz::workDir() + QStringLiteral("/Quillet3List.cds");
    {
        TDataModuleQuillet3 maker;
        makeFile(dataFile, maker.ClientDataSet1, in);
        makeFile(listFile, maker.ClientDataSet2, in);
    }
    TDataModuleQuillet3 dm;
    if (Fuzz::openTables(dm, dataFile, listFile))
        Fuzz::useTables(dm);
    QFile::remove(dataFile);
    QFile::remove(listFile);
    return 0;
}
