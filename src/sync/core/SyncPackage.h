#pragma once

#include "TableFiles.h"
#include "TableSnapshot.h"

#include <QString>

#include <functional>
#include <memory>

struct ArchiveContents;
class DataSealing;
class QObject;
class QTemporaryDir;

// The files of a sync package in one data folder: a password-protected ZIP archive that carries
// the data file and the list file from one machine to another, named after the data file
// ("Quillet3.cds" gives "Quillet3data.zip") and kept in the data folder. No window: the sync
// dialog sets its progress display and calls these.
//
// Files, all in the data folder:
//   package             extension -> "data.zip"          Quillet3data.zip
//   temporary archive   extension -> "temp.zip"          Quillet3temp.zip (while a package is made)
// The names an import uses (the backups Quillet3.cds.sav and Quillet3List.cds.sav, the temporary
// files, the commit record, the unpacked folder) are TableFiles', which the start-up recovery
// knows too.
//
// With the data files sealed (DataSealing) the package keeps its format all the same: make() packs
// plain copies of the pair, written into a private folder of the data folder and wiped there once
// packed, and replaceData() seals the package's pair before it replaces the current one.
//
// Errors are QuilletError with the text for the user; one without text is a silent abort.
class SyncPackage
{
public:
    // Runs one archiver operation and answers its result. The default runs it at once; the dialog
    // runs it on a worker thread while its own events go on.
    using ArchiverRun = std::function<bool(const std::function<bool()> &operation)>;

    // sealing: the store's, when its data files may be sealed (null: they never are).
    explicit SyncPackage(TableFiles files, const DataSealing *sealing = nullptr);

    const TableFiles &files() const { return m_files; }
    // The package's file name, the same in the data folder and on a server.
    QString packageName() const;
    QString packagePath() const;
    QString tempArchivePath() const;

    // Packs the data file and the list file as they are on disk into the package, replacing it (plain
    // copies while they are sealed). The archive is made under the temporary name first: a failure
    // leaves the previous package. The archiver's progress notifications go to progress (may be null).
    void make(const QString &password, QObject *progress, const ArchiverRun &run = {}) const;

    // The package is outside input: it is unpacked into a private folder (0700) of its own in the
    // data folder, handed to the caller. Whatever the package holds goes away with that folder.
    std::unique_ptr<QTemporaryDir> unpack(
        const QString &password, QObject *progress, const ArchiverRun &run = {}) const;

    // Replaces the data file and the list file with the package's pair as one step, like a save:
    // the pair, found complete and loadable as the program loads it, is moved from the folder that
    // unpackStep makes into the data folder under temporary names, and one commit record covers
    // both renames over the current files, which become the backups. After a crash at any moment the
    // next start finds the old pair or the new one, never one of each. A failure before the commit
    // point leaves the files as they were. reload then loads the pair in place into the program
    // (raising when it cannot); a new pair it fails to load is replaced by the old one again and
    // reload is called once more, its failure ignored, before the first failure goes on.
    // The check of the unpacked pair, its placing and the commit run through run when one is given
    // (the dialog's is WorkOffThread::run), so that the window goes on meanwhile.
    void replaceData(const std::function<std::unique_ptr<QTemporaryDir>()> &unpackStep,
        const std::function<void()> &reload, const WorkRunner &run = {}) const;

    // Why a package with these contents is refused, in the user's words; empty when it holds
    // exactly the data file and the list file at its top level, both encrypted and both read
    // back whole with the password given (when the contents were read without their data, the
    // last is left to the unpacking). unpack() asks this before it unpacks anything.
    static QString refusal(const ArchiveContents &contents, const QString &dataName, const QString &listName);

    // Whether a package password may protect a package of this installation: not the shipped
    // default while the data files are sealed, which would hand every installation their content.
    bool passwordAllowed(const QString &password) const;
    static QString shippedPasswordRefusal();

    // Copies a package to a file of the user's choice or into the data folder, replacing a file of
    // that name; the copy is complete or not there, and readable by the user only.
    static bool copyPrivate(const QString &from, const QString &to);

    // The password of a package made or opened with an empty password field: the settings file's
    // OPTIONS/SyncPackagePass, else the shipped value. Never shown.
    static QString defaultPassword(const QString &iniFileName);
    // The shipped default: installations that exchange packages with an empty password field
    // must hold the same value.
    static QString shippedPassword();

private:
    bool restoreFiles(bool hadData, bool hadList) const;
    bool sealed() const;
    void placeImported(const QString &from, const QString &to) const;

    TableFiles m_files;
    const DataSealing *m_sealing;
};
