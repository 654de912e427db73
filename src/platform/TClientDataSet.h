#pragma once

#include "FlatIntMap.h"
#include "TField.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVariant>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QuilletError;
class SealingKey;
class TDataSource;
struct sqlite3;

enum class TDataSetState
{
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
};

// The in-memory table: a list of field definitions, rows, a cursor over the rows that pass the
// filter in the order of the index field, and the events the record store hangs its rules on.
//
// Event order, which the record store relies on:
//   Insert:  BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert, AfterScroll (on the new row)
//   Post:    BeforePost, AfterPost
//   Delete:  BeforeDelete, BeforeScroll, (row removed), AfterDelete, AfterScroll
//   Moves (First, Last, Next, Prior, MoveBy, a Locate that finds its row, GotoBookmark):
//            BeforeScroll, the move, AfterScroll. Next on the last row sets Eof and still fires
//            AfterScroll; Next when Eof is already set fires BeforeScroll only.
//   Opening a table that has rows goes to its first row with AfterScroll; changing the filter
//   text of a filtered table, or switching the filter on or off, runs First with its events.
// Every move first leaves edit or insert state: a modified row is posted, an untouched one
// cancelled.
//
// Rows whose key field carries a hash index (AddHashIndex) are found by Locate, Lookup and an
// "=" filter on that field without a pass over the table.
class TClientDataSet
{
public:
    using TDataSetNotifyEvent = std::function<void(TClientDataSet *DataSet)>;
    using Handle = int; // a row's place in storage; also its insertion order

    explicit TClientDataSet(QString name = {});
    ~TClientDataSet();
    TClientDataSet(const TClientDataSet &) = delete;
    TClientDataSet &operator=(const TClientDataSet &) = delete;

    const QString &Name() const { return m_name; }
    // What messages call the table ("リスト項目"); the name when none is set.
    const QString &DisplayName() const { return m_displayName.isEmpty() ? m_name : m_displayName; }
    void SetDisplayName(const QString &name) { m_displayName = name; }

    // --- field definitions (before the table is opened)
    TField *AddField(const TFieldDef &def);
    void AddHashIndex(const QString &fieldName); // integer fields only
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    TField *Field(int index) const { return m_fields[static_cast<size_t>(index)].get(); }
    TField *FindField(const QString &name) const; // case-insensitive; nullptr when absent
    TField *FieldByName(const QString &name) const; // raises QuilletError when absent

    // --- opening and files
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    void CreateDataSet();                      // empty table, open
    void Close();
    // Exchanges the rows with another table of the same field definitions in constant time: the
    // stored rows, their waiting text, the file they came from, the key indexes and, when both
    // tables have the same order and filter, the view. Both tables end open in browse state on
    // their first row (an edit in progress is dropped, as by a load), each with its controls told
    // once and AfterScroll fired. For a table filled on another thread: a table that nothing else
    // sees (no controls, no events) may be loaded and ordered on any thread, and swapped in here
    // on the thread that owns this one once that thread is done with it.
    void swapRows(TClientDataSet &other);
    // A snapshot: this table (of the same field definitions, nothing bound to it) takes a copy of
    // source's stored rows, its order, filter and view, the file the rows came from and its change
    // count, for a save or an export on another thread while source's thread goes on. The copy is
    // cheap: the columns are copied whole, the waiting text and the written texts are shared. A
    // closed source gives an empty, open snapshot.
    // Where what runs: the copy is taken on source's thread; the snapshot is then read (saved,
    // exported) on one other thread at a time and never changed; source may be changed on its own
    // thread meanwhile, never read from the other one. Once the snapshot's save is put in place,
    // source's thread calls source.TookWriteOf(snapshot) and then source.SavedAsCurrent().
    void CopyRowsOf(const TClientDataSet &source);
    // The file the snapshot's last SaveToFile wrote is this table's last write: SavedAsCurrent then
    // takes it as the current file, unless this table changed after the snapshot was taken.
    void TookWriteOf(const TClientDataSet &snapshot);
    // Whether the stored rows changed after the snapshot was taken of them.
    bool ChangedSince(const TClientDataSet &snapshot) const { return m_changes != snapshot.m_changes; }
    // Replaces the rows. A file that is missing, not a table file of this table, damaged, or that
    // holds a value a field cannot hold as it is (a number beyond 32 bits, text beyond the field's
    // capacity, a value of another type) raises QuilletError naming the file; the table is then
    // unchanged and the file is never written.
    void LoadFromFile(const QString &fileName);
    // Writes a new file of that name in place (whatever had the name is removed first), mode 0600,
    // flushed by the rule in DurableFile.h; a failed save leaves no file. Callers that replace a
    // file of the user's write a temporary name and put it in place (FileGroupSave).
    void SaveToFile(const QString &fileName) const;
    // As SaveToFile, and the same table file results. When the rows were read from current, or
    // saved to a file that has since been put in its place (SavedAsCurrent), and that file is
    // unchanged since, the new file starts as a copy of it and only the rows changed, added or
    // deleted since are written; many changes, or any doubt about the file, write it whole.
    void SaveToFile(const QString &fileName, const QString &current) const;
    // As SaveToFile(fileName, current), with spare: where a file this table saved earlier may wait to
    // be used again (FileGroupSave's retired backup). When spare is the file saved two saves before
    // current, unchanged since, with no other name, and the saves since kept the rowids, it becomes
    // fileName (renamed) and gets the rows changed, added or deleted since it was saved: no copy
    // of current is made. Otherwise spare is left alone and the save goes on as without it.
    void SaveToFile(const QString &fileName, const QString &current, const QString &spare) const;
    // The file the last SaveToFile wrote now stands where the rows came from: the next save may
    // start from it. Does nothing when the rows changed after that write.
    void SavedAsCurrent();
    // Whether the last SaveToFile wrote only the changes into a copy of the current file.
    bool LastSaveWroteChangesOnly() const { return m_lastSaveIncremental; }
    // The same for a sealed table file (SealedFile.h): the table file's image, sealed under key. The
    // load raises SealedFileError when the file is not sealed, damaged, cut short or not opened by
    // key, and QuilletError as LoadFromFile. The save keeps the rule of SaveToFile(fileName,
    // current): when current is the sealed file the rows came from, its image gets only the changes.
    void LoadFromSealedFile(const QString &fileName, const SealingKey &key);
    void SaveToSealedFile(const QString &fileName, const QString &current, const SealingKey &key) const;
    // Empties the table and first overwrites the text its rows held (the cells and the text read from
    // the file), so that what the rows said does not linger in freed memory.
    void Wipe();
    // The rows the cursor shows (filter and order as they stand) as an XML data packet in UTF-8;
    // calculated fields are not written. Replaces the file only once it is complete (0600).
    void SaveToXmlFile(const QString &fileName) const;
    // Posted rows go straight into the data, so there is never a change log to merge.
    void MergeChangeLog() { }

    // --- cursor
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    bool IsEmpty() const { return m_view.empty(); }
    int RecordCount() const { return static_cast<int>(m_view.size()); }
    int RecNo() const { return m_view.empty() ? 0 : m_pos + 1; } // 1-based
    TDataSetState State() const { return m_state; }
    bool Modified() const { return m_modified; }

    // --- editing
    void Insert();
    void Edit(); // an empty table inserts instead
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode(); // posts a modified row, cancels an untouched one
    void UpdateRecord();    // bound controls write what the user typed into the fields

    // --- search
    bool Locate(const QString &fieldName, const QVariant &value);
    QVariant Lookup(const QString &keyField, const QVariant &keyValue, const QString &resultField) const;
    // Highest value of an integer field over every row, filtered or not; nullopt when no row has one.
    std::optional<qint32> MaxIntegerOf(const TField *field) const;
    Handle GetBookmark() const;
    bool BookmarkValid(Handle bookmark) const;
    void GotoBookmark(Handle bookmark);

    // --- order and filter
    const QString &IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString &fieldName); // empty: insertion order
    const QString &Filter() const { return m_filterText; }
    void SetFilter(const QString &text); // "FIELD op number", op one of = <> < <= > >=
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool on);

    // --- bound controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    void AddDataSource(TDataSource *source);
    void RemoveDataSource(TDataSource *source);

    // Value of a field of the row at a cursor position (0-based) without moving the cursor, for
    // grids; the current row in edit or insert state shows its edited values.
    QVariant FieldValueAt(int position, const TField *field) const;
    QString DisplayTextAt(int position, const TField *field) const;

    // The stored rows, filtered out or not, by their place in storage (a Handle), without moving
    // the cursor: for passes over the whole table. A place whose row was deleted is not alive and
    // holds no values; a calculated field reads as null here.
    int StoredRowCount() const { return static_cast<int>(m_rows.size()); }
    bool StoredRowAlive(Handle row) const { return m_rows.info[static_cast<size_t>(row)].alive; }
    TCell StoredCell(Handle row, const TField *field) const;
    // The row's value of the field when it is an integer.
    std::optional<qint32> StoredInteger(Handle row, const TField *field) const;
    // The first stored row, filtered out or not, whose integer field holds the value, or -1; by
    // its hash index where the field has one.
    Handle FindStored(const TField *field, qint32 value) const;
    // Writes a stored field of a row in place, without moving the cursor and without events: for
    // bulk updates whose rules the caller applies itself, with the controls disabled (they hear of
    // the change when enabled again). The table must be in browse state. An unchanged value is not
    // written; a key or order field keeps its index and the view in step.
    void SetStoredValue(Handle row, const TField *field, const TCell &value);

    // --- events
    TDataSetNotifyEvent BeforeInsert, AfterInsert, OnNewRecord;
    TDataSetNotifyEvent BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost;
    TDataSetNotifyEvent BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete;
    TDataSetNotifyEvent BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnCalcFields;

private:
    friend class TField;

    using Cells = std::vector<TCell>;
    struct RowInfo
    {
        qint64 fileRow = 0;   // its rowid in the current file; 0: not in it
        bool alive = false;
        bool changed = false; // since the rows were read from or saved as the current file
        // Which of the two saves before now wrote it (EarlierFile): bit 0 the one that made the
        // current file, bit 1 the one before.
        quint8 writtenIn = 0;
    };
    // One stored value in eight bytes: what kind it is and, by kind, the number, the place of its
    // UTF-8 bytes in RowStore::bytes (text read from a file waits there until it is written), or
    // the index of its text in RowStore::texts.
    struct Slot
    {
        enum Kind : quint32
        {
            Null,
            Integer,
            Boolean,
            Waiting,
            Owned,
        };
        static constexpr quint32 kKindShift = 29;
        static constexpr quint32 kMaxWaiting = (quint32(1) << kKindShift) - 1; // bytes of one waiting text

        quint32 value = 0;
        quint32 tag = 0; // kind << kKindShift | length of waiting text

        Kind kind() const { return static_cast<Kind>(tag >> kKindShift); }
        quint32 length() const { return tag & kMaxWaiting; }
        static Slot of(Kind kind, quint32 value, quint32 length = 0) { return {value, kind << kKindShift | length}; }
    };
    static_assert(sizeof(Slot) == 8);
    // The rows, by field in columns: no allocation per row or per value, text kept as the file's
    // bytes until it is written. Every row storage of the table lives here.
    struct RowStore
    {
        std::vector<RowInfo> info;             // per row
        std::vector<std::vector<Slot>> columns; // per field, per row
        QByteArray bytes;                       // the waiting text of the rows read from the current file
        std::deque<QString> texts;              // text written since, by Slot::value
        std::vector<quint32> freeTexts;         // places in texts no cell uses

        size_t size() const { return info.size(); }
        void reset(size_t fieldCount);
        void appendRow();
        void popRow();
        TCell cell(size_t row, size_t field) const;
        Cells cells(size_t row) const;
        std::optional<qint32> integer(size_t row, size_t field) const;
        std::optional<QByteArrayView> waiting(size_t row, size_t field) const;
        void set(size_t row, size_t field, const TCell &value);
        void clearRow(size_t row);
    };
    // Which file: the same inode, size and modification time.
    struct FileIdentity
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1; // -1: none
        qint64 modifiedSec = 0;
        qint64 modifiedNsec = 0;
        bool valid() const { return size >= 0; }
        bool operator==(const FileIdentity &) const = default;
    };
    // A file the rows were saved to before the current one, while every save since kept the rowids:
    // what it held is the current file less the changes saved since.
    struct EarlierFile
    {
        FileIdentity file;
        qint64 highestRow = 0;           // the highest rowid given when it was current
        std::vector<qint64> removedAfter; // the rowids the next save removed
    };
    // What the last SaveToFile wrote, for SavedAsCurrent.
    struct WrittenFile
    {
        FileIdentity file;
        bool incremental = false;
        qint64 firstNewRow = 1; // the rowid the first row not in the current file got
        quint64 changes = 0;     // m_changes when it was written
    };
    enum class FilterOp
    {
        Eq,
        Ne,
        Lt,
        Le,
        Gt,
        Ge,
    };
    struct FilterExpr
    {
        int field = -1;
        FilterOp op = FilterOp::Eq;
        qint32 value = 0;
    };
    struct HashIndex
    {
        int field = -1;
        FlatIntMap heads;         // per key: the row added last
        std::vector<Handle> next;                 // per row: the row added before it with its key, or -1
    };

    // record access for TField
    TCell readCell(int fieldIndex) const;
    void writeCell(int fieldIndex, TCell value);

    void fire(const TDataSetNotifyEvent &event);
    void requireActive() const;
    void requireBrowseRow(const char *operation) const;

    // view and indexes
    bool passesFilter(Handle row) const;
    bool viewLess(Handle a, Handle b) const;
    int positionOf(Handle handle) const; // -1 when not in the view
    void rebuildView(Handle keep);
    void placeInView(Handle handle); // after a post: the row takes its place in the sort order
    void indexAdd(Handle handle);
    void indexRemove(Handle handle);
    template<typename Visit>
    static void forEachWithKey(const HashIndex &index, qint32 key, Visit visit);
    int findFirst(int fieldIndex, const TCell &value) const; // view position or -1
    std::vector<Handle> candidatesFor(int fieldIndex, const TCell &value, bool &indexed) const;
    TCell cellFromVariant(int fieldIndex, const QVariant &value) const;
    Handle currentHandle() const { return m_view.empty() ? -1 : m_view[static_cast<size_t>(m_pos)]; }
    void computeCalcFields(Cells &cells) const;
    template<typename Read>
    auto readAt(int position, Read read) const -> decltype(read());
    void loadFromFile(const QString &fileName);
    void saveToFile(const QString &fileName, const QString &current, const QString &spare = {}) const;
    bool writeChanges(const QString &current, const QString &fileName, int fd) const;
    // The rows through an open database, a file's or an image's in memory: the tables read (fileSize
    // bounds what the rows may claim; source becomes the current file), the tables written whole into
    // an empty database, or the changes since the current file written into its copy.
    void readTables(sqlite3 *db, const QString &fileName, qint64 fileSize, const FileIdentity &source);
    void writeTables(sqlite3 *db, const std::function<QuilletError(const QString &)> &fail) const;
    // The highest rowid given so far, when writing only the changes into the current file (back 0)
    // or into m_earlier[1] (back 2) is possible and worth it; else -1.
    qint64 lastRowIfChangesOnly(int back = 0) const;
    // Writes into db, a copy of the current file (back 0) or of m_earlier[1] (back 2), the rows
    // changed, added and deleted since it was saved; new rows get the rowids above highestRow.
    bool writeChangesInto(sqlite3 *db, qint64 highestRow, int back = 0) const;
    bool takeSpare(const QString &spare, const QString &fileName, int &fd) const;
    void forgetEarlierFiles();
    void rowChanged(Handle row);
    void resetRows(RowStore rows);
    void openCursor();
    void showFirstRow(); // after the view is built: the cursor on its first row, controls told
    void requireSameFields(const TClientDataSet &other, const char *operation) const;

    // notifications to bound controls
    void notifyDataSetChanged();
    void notifyScrolled();
    void notifyStateChanged();
    void notifyFieldChanged(TField *field);

    QString m_name;
    QString m_displayName;
    std::vector<std::unique_ptr<TField>> m_fields;
    QHash<QString, int> m_fieldByName; // lower-case name
    std::vector<HashIndex> m_hashIndexes;
    std::vector<int> m_hashIndexOfField; // per field: index into m_hashIndexes or -1

    RowStore m_rows;
    FileIdentity m_currentFile;     // the file the rows' fileRow numbers refer to
    qint64 m_highestRow = 0;        // the highest rowid the current file's rows were ever given
    EarlierFile m_earlier[2];       // the files saved before the current one, the latest first
    mutable WrittenFile m_lastWrite; // by the last SaveToFile
    mutable bool m_lastSaveIncremental = false;
    quint64 m_changes = 0;          // counts every change to the stored rows
    std::vector<Handle> m_view; // handles of the rows that pass the filter, in cursor order
    int m_pos = 0;
    bool m_bof = true;
    bool m_eof = true;

    TDataSetState m_state = TDataSetState::dsInactive;
    Cells m_buffer; // the current row's values in edit or insert state
    Handle m_editHandle = -1;
    bool m_modified = false;

    QString m_indexFieldNames;
    int m_sortField = -1;
    QString m_filterText;
    FilterExpr m_filter;
    bool m_filterValid = false;
    bool m_filtered = false;

    int m_disableCount = 0;
    std::vector<TDataSource *> m_sources;

    // a calculated-field pass or a read of another row redirects field access here
    mutable Cells *m_calcCells = nullptr;
    mutable const Cells *m_readOverride = nullptr;
    mutable Handle m_readRow = -1; // or to a stored row read in passing
    // Field access reads the given cells, or the stored row, while it lives.
    class ReadRow
    {
    public:
        ReadRow(const TClientDataSet *table, const Cells *cells, Handle row)
            : m_table(table)
            , m_cells(table->m_readOverride)
            , m_row(table->m_readRow)
        {
            table->m_readOverride = cells;
            table->m_readRow = row;
        }
        ~ReadRow()
        {
            m_table->m_readOverride = m_cells;
            m_table->m_readRow = m_row;
        }
        ReadRow(const ReadRow &) = delete;
        ReadRow &operator=(const ReadRow &) = delete;

    private:
        const TClientDataSet *m_table;
        const Cells *m_cells;
        Handle m_row;
    };
};
