#include "DataFiles.h"

#include "FileGroupSave.h"
#include "LinkedFile.h"
#include "QuilletError.h"
#include "TableSnapshot.h"
#include "UnitDataModuleQuillet3.h"

#include <QFile>
#include <QFileInfo>

#include <QDir>
#include <QHash>

#include <algorithm>
#include <sys/stat.h>

namespace {

// What tells one version of a file from another: a save puts a new file in place under the name.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modified = 0; // nanoseconds; not the change time, which our own backup link moves

    bool operator==(const FileStamp &other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size
            && modified == other.modified;
    }
};

FileStamp stampOf(const QString &file)
{
    FileStamp stamp;
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

// The table files as a store last loaded or saved them, by file name.
using Stamps = QHash<QString, FileStamp>;

QHash<const TDataModuleQuillet3 *, Stamps> &knownFiles()
{
    static QHash<const TDataModuleQuillet3 *, Stamps> known;
    return known;
}

} // namespace

DataFiles::DataFiles(TDataModuleQuillet3 &store, TableFiles files)
    : m_store(store)
    , m_files(std::move(files))
{
}

QString DataFiles::entryFilter()
{
    return QStringLiteral("RECID>=0");
}

void DataFiles::recover() const
{
    m_files.recover();
}

QString DataFiles::recoverForStart()
{
    m_unfinished = false;
    try {
        m_files.recover();
    } catch (const QuilletError &e) {
        const QString list = m_files.list(), data = m_files.data();
        if (m_files.pendingContentOf(list) == list && m_files.pendingContentOf(data) == data)
            throw; // nothing saved to show
        m_unfinished = true;
        return e.message();
    }
    return {};
}

void DataFiles::clear()
{
    TClientDataSet *entries = m_store.ClientDataSet1;
    m_store.ClientDataSet2->CreateDataSet();
    entries->CreateDataSet();
    entries->SetFilter(entryFilter());
    entries->SetFiltered(true);
}

void DataFiles::load(const QString &listFileName, const QString &dataFileName, const Runner &run,
    const std::function<void(TClientDataSet &entries)> &afterRead)
{
    // A save that could not be finished: what it wrote, not the files it was to replace.
    const auto pending = [this](const QString &file) {
        return m_unfinished && (file == m_files.list() || file == m_files.data()) ? m_files.pendingContentOf(file)
                                                                                  : file;
    };
    const QString listFile = pending(listFileName);
    const QString dataFile = pending(dataFileName);
    m_failedFile.clear();
    // Before they are read: a file replaced in between is taken for changed, never the other way.
    rememberFiles();
    try {
        Read read;
        const bool ownPair = listFileName == m_files.list() && dataFileName == m_files.data();
        runWith(run, [&] {
            // The tables take the pair's rows again: no save can use the spares of the rows they had.
            if (ownPair)
                m_files.removeSpares();
            read = readTables(listFile, dataFile);
            if (afterRead) {
                afterRead(*read.entries);
                read.entries->SetIndexFieldNames(QStringLiteral("RECID"));
            }
        });
        adopt(read);
        // The rows the store's tables held before: freed where the reading ran.
        runWith(run, [&] { read = {}; });
    } catch (const QuilletError &) {
        clear();
        throw;
    }
}

DataFiles::Read DataFiles::readTables(const QString &listFile, const QString &dataFile)
{
    Read read;
    read.items = TDataModuleQuillet3::NewListTable();
    read.entries = TDataModuleQuillet3::NewEntryTable();
    TClientDataSet *items = read.items.get();
    TClientDataSet *entries = read.entries.get();
    // The list items first: a failure names the file being read.
    m_failedFile = listFile;
    if (LinkedFile::present(listFile))
        TableFiles::load(items, listFile, [items] { return TDataModuleQuillet3::ListTableProblem(items); },
                         &m_store.sealing());
    else
        items->CreateDataSet();
    read.lastItem = std::max(0, items->MaxIntegerOf(items->FieldByName(QStringLiteral("RECID"))).value_or(0));
    items->SetIndexFieldNames(QStringLiteral("SEQNO"));

    m_failedFile = dataFile;
    if (LinkedFile::present(dataFile))
        TableFiles::load(entries, dataFile, [entries] { return TDataModuleQuillet3::EntryTableProblem(entries); },
                         &m_store.sealing());
    else
        entries->CreateDataSet();
    m_failedFile.clear();
    entries->SetIndexFieldNames(QStringLiteral("RECID"));
    const TField *recid = entries->FieldByName(QStringLiteral("RECID"));
    // The checks leave at most one row below 0: the startup-password row, RECID -1.
    const TClientDataSet::Handle wakeRow = entries->FindStored(recid, -1);
    const TField *password = entries->FieldByName(QStringLiteral("PASSWORD"));
    read.hasWakeRow = wakeRow >= 0;
    read.sealed = DataSealing::isSealed(dataFile);
    if (read.hasWakeRow && !read.sealed) {
        const TCell pass = entries->StoredCell(wakeRow, password);
        if (const QString *text = std::get_if<QString>(&pass))
            read.wakeupPass = *text;
    }
    // Items whose entry is missing (a pair of files from different saves) must never pass to a
    // new entry: new entry identifiers start above every owner an item names.
    read.lastEntry = std::max({0, entries->MaxIntegerOf(recid).value_or(0),
        items->MaxIntegerOf(items->FieldByName(QStringLiteral("REFRECID"))).value_or(0)});
    return read;
}

void DataFiles::adopt(Read &read)
{
    TClientDataSet *entries = m_store.ClientDataSet1;
    TClientDataSet *items = m_store.ClientDataSet2;
    // The list items first: the entry table's first move filters them.
    items->swapRows(*read.items);
    items->SetIndexFieldNames(QStringLiteral("SEQNO"));
    m_store.RecID2->ResetID(read.lastItem);
    entries->swapRows(*read.entries);
    entries->SetIndexFieldNames(QStringLiteral("RECID"));
    entries->SetFilter(entryFilter());
    entries->SetFiltered(true);
    if (!read.hasWakeRow)
        m_store.pWakeupPass.clear();
    else if (!read.sealed)
        m_store.pWakeupPass = read.wakeupPass;
    else if (m_store.pWakeupPass.isEmpty())
        m_store.pWakeupPass = DataSealing::passwordNotKept(); // the row only says that one is set
    m_store.RecID1->ResetID(read.lastEntry);
}

void DataFiles::rememberFiles()
{
    Stamps &stamps = knownFiles()[&m_store];
    stamps.clear();
    for (const QString &file : {m_files.list(), m_files.data()})
        stamps.insert(file, stampOf(file));
}

void DataFiles::forgetFiles()
{
    knownFiles().remove(&m_store);
}

QStringList DataFiles::changedOnDisk() const
{
    const auto known = knownFiles().constFind(&m_store);
    if (known == knownFiles().constEnd())
        return {};
    QStringList changed;
    for (const QString &file : {m_files.list(), m_files.data()}) {
        const auto stamp = known->constFind(file);
        if (stamp == known->constEnd() || !(*stamp == stampOf(file)))
            changed << file;
    }
    return changed;
}

QString DataFiles::changeQuestionText(const QStringList &changedFiles)
{
    QStringList names;
    for (const QString &file : changedFiles)
        names << QDir::toNativeSeparators(file);
    return QStringLiteral("次のファイルは読み込んだ後に他の Quillet などで変更されています。\n%1\n\n"
                          "「はい」: ファイルを読み込み直します（この変更は破棄されます）。\n"
                          "「いいえ」: この内容で上書きします（他で保存された変更は失われます）。\n"
                          "「キャンセル」: 保存しません。")
        .arg(names.join(QLatin1Char('\n')));
}

DataFiles::SaveResult DataFiles::save(bool listChanged, bool dataChanged, const std::function<void()> &beforeEntryTable)
{
    // A save leaves a whole pair: a table file that is not there is written too, changed or not,
    // so that the next start finds the two files of one save and not one beside an older backup.
    if (listChanged || dataChanged) {
        listChanged = listChanged || !QFileInfo::exists(m_files.list());
        dataChanged = dataChanged || !QFileInfo::exists(m_files.data());
        // A pair in the other form than the one the store writes: a save would leave the files and
        // their backups in both forms, so it is the switch instead.
        const bool sealed = m_store.sealing().active();
        for (const QString &file : {m_files.list(), m_files.data()}) {
            // Sealed files and no key: the rows here are not theirs (the prompt has not opened them),
            // and only the switch (rewrite) may write them plain.
            if (!sealed && DataSealing::isSealed(file))
                throw QuilletError(QStringLiteral(
                    "データファイルが暗号化されていて開かれていないため、保存できません。"));
            if (QFileInfo::exists(file) && DataSealing::isSealed(file) != sealed)
                return write(true, true, beforeEntryTable, true);
        }
    }
    return write(listChanged, dataChanged, beforeEntryTable, false);
}

DataFiles::SaveResult DataFiles::rewrite()
{
    return write(true, true, {}, true);
}

void DataFiles::drop()
{
    m_store.ClientDataSet1->Wipe();
    m_store.ClientDataSet2->Wipe();
    clear();
}

DataFiles::SaveResult DataFiles::write(
    bool listChanged, bool dataChanged, const std::function<void()> &beforeEntryTable, bool whole)
{
    TClientDataSet *items = m_store.ClientDataSet2;
    TClientDataSet *entries = m_store.ClientDataSet1;
    const DataSealing &sealing = m_store.sealing();
    m_committed = false;
    m_changedDuringSave = false;
    // A plain file holds the startup password's cipher text, which a sealed pair never kept.
    if (!sealing.active() && m_store.pWakeupPass == DataSealing::passwordNotKept())
        throw QuilletError(QStringLiteral("起動パスワードを確かめていないため、データファイルを暗号化せずに保存できません。"));
    // This process is replacing the pair itself (an import whose waiting loop took a request to
    // end the program): a save now would take the files from under it.
    if (FileLock::heldHere(QFileInfo(m_files.data()).absolutePath()))
        throw QuilletError(QStringLiteral("同期データの取り込み中のため、データを保存できません。"));
    // Another copy's save waits for this one, and this one for it: neither removes the other's files.
    const FileLock lock = m_files.lock();
    // Plain files keep the backups the save replaces as spares, which the next saves write only what
    // changed into; a sealed file is sealed whole each time.
    const bool spares = !whole && !sealing.active();
    FileGroupSave save = whole ? m_files.rewrite() : m_files.save(listChanged, dataChanged, spares);
    // What is written: the tables as they stand once the questions and the renumbering are done,
    // taken here; the writing and the commit then run where the runner puts them, while this
    // thread may go on.
    TableSnapshot listRows, entryRows;
    const auto dropRows = [&] {
        listRows.reset();
        entryRows.reset();
    };
    try {
        m_files.recover();
        const QStringList changed = changedOnDisk();
        if (!changed.isEmpty()) {
            const DiskChange answer = m_changeQuestion ? m_changeQuestion(changed) : DiskChange::Cancel;
            if (answer == DiskChange::Reload)
                return SaveResult::Reload;
            if (answer == DiskChange::Cancel) {
                if (!m_changeQuestion)
                    throw QuilletError(
                        QStringLiteral("データファイルが読み込んだ後に変更されているため、上書きしません。\n%1")
                            .arg(QDir::toNativeSeparators(changed.join(QLatin1Char('\n')))));
                return SaveResult::Cancelled;
            }
        }
        if (listChanged) {
            listRows = TableSnapshot(TDataModuleQuillet3::NewListTable(), *items);
        }
        if (dataChanged) {
            prepareEntryTable(beforeEntryTable);
            entryRows = TableSnapshot(TDataModuleQuillet3::NewEntryTable(), *entries);
        }
        const QString tempList = m_files.tempList(), tempData = m_files.tempData();
        const QString currentList = whole ? QString() : m_files.list();
        const QString currentData = whole ? QString() : m_files.data();
        const QString spareList = spares ? m_files.spareList() : QString();
        const QString spareData = spares ? m_files.spareData() : QString();
        runWith(m_run, [&] {
            if (listRows)
                TableFiles::write(listRows.get(), tempList, currentList, sealing, spareList);
            if (entryRows)
                TableFiles::write(entryRows.get(), tempData, currentData, sealing, spareData);
            if (whole)
                save.commitWithoutBackups();
            else
                save.commit();
        });
        // The next save can start from the files now in place: each table learns what was written
        // of it, unless its rows changed meanwhile (they are then written whole next time).
        const auto learn = [this](TClientDataSet *table, const TableSnapshot &rows) {
            if (!rows)
                return;
            table->TookWriteOf(*rows);
            m_changedDuringSave = m_changedDuringSave || table->ChangedSince(*rows);
            table->SavedAsCurrent();
        };
        learn(items, listRows);
        learn(entries, entryRows);
        runWith(m_run, dropRows);
    } catch (const QuilletError &) {
        dropRows();
        m_committed = save.committed();
        if (!m_committed) {
            QFile::remove(m_files.tempList());
            QFile::remove(m_files.tempData());
        } else {
            forgetFiles(); // the next recovery puts this save's files in place: not known yet
        }
        throw;
    }
    m_committed = true;
    rememberFiles();
    return SaveResult::Saved;
}

// Writes or removes the startup-password row, after beforeEntryTable: the entry table as it is
// to be written.
void DataFiles::prepareEntryTable(const std::function<void()> &beforeEntryTable)
{
    const DataSealing &sealing = m_store.sealing();
    // Sealed, the row holds no form of the password: it only says that one is set.
    const QString storedPassword = sealing.active() ? QString() : m_store.pWakeupPass;
    TClientDataSet *entries = m_store.ClientDataSet1;
    const auto filterOn = [&] {
        if (!entries->Filtered() || entries->Filter() != entryFilter()) {
            entries->SetFilter(entryFilter());
            entries->SetFiltered(true);
        }
    };
    try {
        if (beforeEntryTable)
            beforeEntryTable();

        // The startup-password row.
        entries->SetFiltered(false);
        entries->First();
        const bool hasWakeRow = !entries->IsEmpty() && m_store.ClientDataSet1RECID->AsInteger() < 0;
        if (!m_store.pWakeupPass.isEmpty()) {
            if (hasWakeRow) {
                if (m_store.ClientDataSet1PASSWORD->AsString() != storedPassword)
                    entries->Edit();
            } else {
                entries->Insert();
                m_store.ClientDataSet1RECID->SetAsInteger(-1);
            }
            if (entries->State() == TDataSetState::dsEdit || entries->State() == TDataSetState::dsInsert) {
                // Already cipher text: stored as it is, not through the field's set-text rule.
                m_store.ClientDataSet1PASSWORD->SetAsString(storedPassword);
                entries->Post();
            }
        } else if (hasWakeRow) {
            entries->Delete();
        }
    } catch (...) {
        if (entries->State() != TDataSetState::dsBrowse)
            entries->Cancel();
        filterOn();
        throw;
    }
    filterOn();
}
