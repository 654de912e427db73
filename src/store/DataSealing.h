#pragma once

#include "SealedFile.h"

#include <QString>

class TableFiles;

// Whether the data files are sealed (SealedFile.h), and the key that seals and opens them. The store
// owns one (TDataModuleQuillet3::sealing()); while it holds a key, every save writes the table files,
// their backups and their temporary files sealed under it (DataFiles), and what the files are on
// disk (sealedOnDisk), not a setting, tells a start whether a key is needed to open them.
//
//     SealingKey key = DataSealing::open(files, typedPassword);  // raises on a wrong password
//     store.sealing().setKey(std::move(key));
//     dataFiles.load(...);
//     ...
//     dataFiles.drop(); store.sealing().clear();                  // the lock
//
// The startup-password row of a sealed entry file holds no form of the password: it is the row with
// RECID -1 whose PASSWORD is empty, and it only says that a startup password is set (as a sealed pair
// always has one). Loading a sealed entry file leaves the store's pWakeupPass as it is when it is set
// (the start sets it from the password that opened the files) and otherwise sets it to
// passwordNotKept(), a value no cipher text of a password equals, so that the store still answers
// that a startup password is set. A plain save needs the real cipher text: with passwordNotKept() it
// is refused rather than write a row no password opens.
//
// Errors are SealedFileError or QuilletError with a text for the user.
class DataSealing
{
public:
    DataSealing() = default;
    DataSealing(const DataSealing &) = delete;
    DataSealing &operator=(const DataSealing &) = delete;

    // A key is held: saves write the pair and its backups sealed.
    bool active() const { return !m_key.isNull(); }
    const SealingKey &key() const { return m_key; }
    void setKey(SealingKey key) { m_key = std::move(key); }
    // Hands the key over, leaving none.
    SealingKey take() { return std::move(m_key); }
    // Wipes and forgets the key (lock, exit, option off).
    void clear() { m_key.clear(); }

    // Whether the file is a regular file that starts like a sealed file. Never waits on a pipe.
    static bool isSealed(const QString &file);
    // Whether the pair of this folder (its pending content included) is sealed on disk: the data
    // file's, or the list file's when there is no data file.
    static bool sealedOnDisk(const TableFiles &files);
    // The key that opens the pair on disk, derived from password with the data file's header (or the
    // list file's when there is no data file), and checked on that file. Raises SealedFileError:
    // WrongPassword when the tag fails, NotSealed, Damaged, Truncated, NewerVersion with their texts.
    static SealingKey open(const TableFiles &files, const QString &password);

    // For sync: a sealed table file written as a plain one (a plain one is copied as it is), and a
    // plain table file written sealed under this key (its startup-password row, if any, without its
    // password); each through the durable writer, mode 0600. Raise QuilletError.
    void writePlainCopy(const QString &tableFile, const QString &plainTarget) const;
    void writeSealedCopy(const QString &plainFile, const QString &sealedTarget) const;

    // The store's pWakeupPass after a sealed pair was loaded without it (see above).
    static QString passwordNotKept();

private:
    SealingKey m_key;
};
