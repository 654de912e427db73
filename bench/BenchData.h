#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

class SealingKey;
class TDataModuleQuillet3;

// Generated data for the benchmarks, shaped like a user's: 50 groups holding the entries (title,
// ID, a 20-character password, URL, a 200-character description), three list items per entry,
// and the two table files written from it by the record store itself.
namespace BenchData {

// One row of the entry table as plain values. Empty text is stored as null, as the table does.
struct EntryRow
{
    qint32 recId = 0;
    QString title;
    bool typeEntry = false;
    QString loginId;
    QString subId;
    QString password; // cipher text
    QString url;
    QString email;
    bool stayOnTop = false;
    qint32 defaultPage = 0;
    bool enableSubId = false;
    QString remarks;
    qint32 lev = 0;
    qint32 idx = 0;
    qint32 absIdx = 0;
};

// One row of the list-item table as plain values.
struct ItemRow
{
    qint32 recId = 0;
    qint32 refRecId = 0;
    qint32 seqNo = 0;
    bool check = false;
    qint32 stat = 0;
    QString itemName;
    QString itemDesc;
};

struct Data
{
    int entryCount = 0;
    std::vector<EntryRow> entries; // in insertion (file) order, which is also depth-first pre-order
    std::vector<ItemRow> items;    // in insertion (file) order
    QString entryFile;             // the entry table written by the record store
    QString listFile;              // the list-item table written by the record store
    qint32 middleEntryRecId = 0;   // an entry halfway through the tree
};

// The data for entryCount entries, generated and written on first use, then kept for the process.
const Data &dataFor(int entryCount);

// A fresh, empty folder for files a benchmark writes; removed when the process ends.
QString scratchFile(const QString &name);

// Loads both table files into the store the way the program does at start.
void loadStore(TDataModuleQuillet3 &store, const Data &data);
// The same from other files of the data: sealed ones (SealedFile.h) under key when it is given.
void loadStore(TDataModuleQuillet3 &store, const Data &data, const QString &listFile, const QString &entryFile,
               const SealingKey *key);

// A store loaded from the data's files, kept for the process (one per entry count and purpose).
TDataModuleQuillet3 &loadedStore(int entryCount, int purpose = 0);

} // namespace BenchData
