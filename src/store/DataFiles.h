#pragma once

#include "TableFiles.h"
#include "TableSnapshot.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TClientDataSet;
class TDataModuleQuillet3;

// The record store's two tables and their files: loading both with their checks, and saving the
// changed ones as one step. No window: the main window adds the tree, the questions, the
// renumbering and the messages, and the crash-soak tool saves through this alone.
//
//     DataFiles files(store, TableFiles(folder, "Quillet3.cds"));
//     files.recover();
//     files.load(files.tableFiles().list(), files.tableFiles().data());
//     ... edit ...
//     files.save(store.GetModifyFlag(2), store.GetModifyFlag(1));
//     store.SetModifyFlag(0, false);
//
// Errors are QuilletError with a text for the user.
class DataFiles
{
public:
    DataFiles(TDataModuleQuillet3 &store, TableFiles files);

    const TableFiles &tableFiles() const { return m_files; }

    // The entry table's filter: every row but the hidden startup-password row.
    static QString entryFilter();

    // Finishes or undoes a save or an import that a crash cut short (TableFiles::recover).
    void recover() const;
    // The same at a start: when a save that passed its commit point cannot be finished (a read-only
    // folder), returns why instead of raising, and load() then reads the pair that save wrote.
    QString recoverForStart();

    // Loads the list-item table and then the entry table (the entry table's first move filters
    // the items); a file that is not there gives an empty table. Sets both identifier counters
    // and the store's pWakeupPass from the startup-password row, and leaves the entry table
    // sorted by RECID with the filter on. A file the program cannot use as it is raises
    // QuilletError; failedFile() then names it, and both tables are left empty (clear()).
    //
    // The reading of both files with their checks goes into tables of its own, which the store's
    // tables then take over at once (TClientDataSet::swapRows): until then the store is as it was.
    // run, when given, runs that reading (which touches nothing but its own tables, the files and
    // this object) and returns once it is done, raising what it raised: on another thread while
    // the caller's event loop goes on, for one. The rest runs on the caller's thread.
    // afterRead, when given, runs right after the reading, where it ran, with the entry table as
    // read (the store's table takes its rows next); it may change the table's order.
    using Runner = WorkRunner;
    void load(const QString &listFile, const QString &dataFile, const Runner &run = {},
        const std::function<void(TClientDataSet &entries)> &afterRead = {});
    // The table file whose load failed last; empty when the failure was not one file's.
    const QString &failedFile() const { return m_failedFile; }
    // Both tables empty and open, the entry table filtered, as after a failed load.
    void clear();

    // Writes the changed tables to their temporary files and puts them in place with their
    // backups as one step (TableFiles::save): the list-item table first, then the entry table,
    // with the startup-password row written or removed after pWakeupPass. beforeEntryTable runs
    // right before the entry table is written (the window renumbers the tree order there). The
    // entry table ends with its filter on, whether the save succeeded or not.
    //
    // On failure the temporary files are removed unless the save passed its commit point, and
    // committed() tells which: past it the save stands and the next start puts it in place.
    //
    // The save holds the pair's lock (TableFiles::lock) from its recovery to its end. When the table
    // files on disk are not the ones loaded (another copy of the program saved them meanwhile), the
    // change question decides before anything is written; without one such a save is refused.
    enum class SaveResult
    {
        Saved,
        Cancelled, // nothing written, the changes are kept
        Reload, // nothing written; the caller loads the files on disk, dropping the changes
    };
    SaveResult save(bool listChanged, bool dataChanged, const std::function<void()> &beforeEntryTable = {});
    bool committed() const { return m_committed; }
    // Where a save writes its files and commits them (save(), rewrite()): the parts that read or
    // change the store's tables, ask or renumber run on the caller's thread, and then the runner,
    // when set, runs the writing of the temporary files from snapshots of the tables
    // (TClientDataSet::CopyRowsOf) and the commit, and returns once it is done, raising what it
    // raised: on another thread while the caller's event loop goes on, for one. That work touches
    // the files, the snapshots, and the store's sealing key, which must stay as it is meanwhile.
    void setRunner(Runner run) { m_run = std::move(run); }
    // Whether the last save's tables changed while it was written: what changed was not saved.
    bool changedDuringSave() const { return m_changedDuringSave; }

    // While the store's sealing is active (DataSealing.h), load() opens sealed table files with its
    // key (without one, or with a key that does not open them, SealedFileError WrongPassword) and
    // save() writes them sealed, the incremental save included; plain files load as ever. A save
    // of a pair that is on disk in the other form than the store writes is the switch (rewrite()).

    // The switch between sealed and plain files, and a new key: writes both tables whole in the
    // current mode and removes their backups (".bak" and the import's ".cds.sav"), as one save with
    // the same commit point, recovery and lock as save(), so that no copy in the previous form (a
    // backup, a temporary file) is left behind. Used after sealing was turned on or off and after the
    // startup password changed while it is on.
    SaveResult rewrite();
    // Empties both tables and first overwrites the text their rows held (the lock).
    void drop();

    enum class DiskChange
    {
        Reload,
        Overwrite,
        Cancel,
    };
    // Asked with the files changed on disk since they were loaded or saved by this store.
    void setChangeQuestion(std::function<DiskChange(const QStringList &changedFiles)> question)
    {
        m_changeQuestion = std::move(question);
    }
    // The question's text for the user: "はい" reloads, "いいえ" overwrites, "キャンセル" cancels.
    static QString changeQuestionText(const QStringList &changedFiles);
    // The table files that are no longer the ones this store loaded or saved last.
    QStringList changedOnDisk() const;

private:
    SaveResult write(bool listChanged, bool dataChanged, const std::function<void()> &beforeEntryTable, bool whole);
    void prepareEntryTable(const std::function<void()> &beforeEntryTable);
    // Both tables as read, checked, not yet the store's.
    struct Read
    {
        std::unique_ptr<TClientDataSet> items;
        std::unique_ptr<TClientDataSet> entries;
        qint32 lastItem = 0;
        qint32 lastEntry = 0;
        bool hasWakeRow = false; // a startup password is set
        bool sealed = false;     // the entry file is sealed: its row holds no form of the password
        QString wakeupPass;      // the row's cipher text, from a plain file
    };
    Read readTables(const QString &listFile, const QString &dataFile);
    void adopt(Read &read);
    void rememberFiles();
    void forgetFiles();

    TDataModuleQuillet3 &m_store;
    TableFiles m_files;
    QString m_failedFile;
    bool m_unfinished = false;
    bool m_committed = false;
    bool m_changedDuringSave = false;
    Runner m_run;
    std::function<DiskChange(const QStringList &)> m_changeQuestion;
};
