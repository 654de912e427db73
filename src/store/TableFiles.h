#pragma once

#include "FileGroupSave.h"
#include "FileLock.h"

#include <QString>

#include <functional>

class DataSealing;
class TClientDataSet;

// The two table files of a data folder and every name that replacing them uses. The files are
// only ever replaced as a pair, through a FileGroupSave: the program's save (backups ".bak") and
// the import of a sync package (backups ".cds.sav"), each with its own commit record. recover(),
// at start and before either of them, finishes or undoes whichever one a crash cut short.
//
// Files, all in the data folder and named after the data file (Quillet3.cds):
//   data file                 the data file                            Quillet3.cds
//   list file                 extension -> "List.cds"                  Quillet3List.cds
//   save: temporary files     extension -> "Temp.cds" / "TempList.cds"
//         backups             data or list file + ".bak" (while a save is put in place: + ".bak.new")
//         spares              extension -> "Spare.cds" / "SpareList.cds": the backup a save
//                             replaced, kept while the program runs for a later save to write
//                             only what changed into (TClientDataSet::SaveToFile)
//         commit record       data file + ".commit"
//   import: temporary files   extension -> "SyncTemp.cds" / "SyncTempList.cds"
//         backups             ".cds" -> ".cds.sav" (while an import is put in place: + ".new")
//         commit record       data file + ".sync.commit"
//         unpacked package    a private folder ".quillet-sync-XXXXXX"
//   lock                      on the data file's folder, held while a save or an import is under way
//
// A data or list file that is a symbolic link stands for its target: the save replaces the target
// (the link stays), and the file's temporary file, backup and commit record lie beside the target.
class TableFiles
{
public:
    // folder ends with a separator; dataFile is the data file's name within it.
    TableFiles(QString folder, QString dataFile);

    const QString &folder() const { return m_folder; }
    const QString &dataFile() const { return m_dataFile; }

    QString data() const;
    QString list() const;
    QString tempData() const;
    QString tempList() const;
    QString spareData() const;
    QString spareList() const;
    QString importData() const;
    QString importList() const;
    // The name with the part from its last "." on replaced; a name without "." gets the text appended.
    static QString replaceExtension(const QString &fileName, const QString &extension);
    // The backup a save leaves of a table file.
    static QString backupOf(const QString &file);
    // The backups an import leaves of the pair it replaced.
    static QString importBackupOf(const QString &file);
    // The template of the private folder a package is unpacked into (for QTemporaryDir).
    QString unpackFolderTemplate() const;

    // The save of the changed tables, from the temporary files; keepSpares: the backups it replaces
    // become the spares.
    FileGroupSave save(bool listChanged, bool dataChanged, bool keepSpares = false) const;
    // The same save of both tables for commitWithoutBackups(): the backups of the save and of the
    // import, and the spares, are removed with it.
    FileGroupSave rewrite() const;
    // The import's replacement of the pair, from the import's temporary files.
    FileGroupSave importReplace(bool listNew = true, bool dataNew = true) const;

    // The lock a save or an import holds on the pair from its recovery to its end: another copy of
    // the program on the same folder waits for it a little, then is told. Raises QuilletError.
    FileLock lock() const;

    // Finishes or undoes an interrupted save or import and removes the unpacked packages that an
    // interrupted import left. Raises QuilletError when a commit record cannot be carried out.
    void recover() const;
    // Removes the spares: at a start and at the end, when no save can use them.
    void removeSpares() const;

    // The file whose content becomes file (the data or the list file) once a pending save or
    // import is carried out; file itself when none is pending.
    QString pendingContentOf(const QString &file) const;

    // Loads a table file, plain or sealed (a sealed one with sealing's key; without one, it is refused
    // as SealedFileError WrongPassword); rows the program cannot use as they are (a missing or
    // repeated key, as the check tells) are refused like a damaged file. Raises QuilletError.
    static void load(TClientDataSet *table, const QString &fileName, const std::function<QString()> &check,
        const DataSealing *sealing = nullptr);
    // Writes a table to a (temporary) file, sealed under sealing's key while it is active; current
    // and spare (plain files only) as for TClientDataSet::SaveToFile.
    static void write(const TClientDataSet *table, const QString &fileName, const QString &current,
        const DataSealing &sealing, const QString &spare = {});

private:
    QString listName() const;
    QString unpackFolder() const;

    QString m_folder;
    QString m_dataFile;
};
