#pragma once

#include <QList>
#include <QString>

// What an archive holds, read through once without writing anything: its kind, and for every
// entry its name as stored, its kind, whether its data is encrypted and whether the data reads
// back whole with the password given (the archive's own checks: the password check, CRC, the
// AES authentication code). The reader is the same as the extracting engine's (SevenZip.h).
struct ArchiveEntryInfo
{
    enum Kind
    {
        File,
        Folder,
        Link, // a symbolic or hard link
        Special, // a device, a pipe, a socket
    };
    enum Data
    {
        NotRead, // no file, or the archive ended before the data
        Whole,
        WrongPassword,
        Damaged,
    };

    QString name; // as stored in the archive
    Kind kind = File;
    bool encrypted = false;
    Data data = NotRead;
    QString dataError; // the reader's words when the data did not read back whole
};

struct ArchiveContents
{
    enum Format
    {
        Missing, // no such file, or it cannot be opened
        Empty, // zero bytes
        NotAnArchive,
        Zip,
        SevenZip,
    };

    Format format = Missing;
    QList<ArchiveEntryInfo> entries;
    bool whole = false; // a ZIP that ends as a ZIP does (with its central directory's end record)
    bool readToEnd = false; // every entry's header was read, up to the archive's end
    QString error; // the reader's words when it stopped early
    bool dataRead = false; // the entries' data was read (read()), not only their headers (readEntries())

    // Reads the archive at path; the password opens encrypted entries (empty: none given).
    static ArchiveContents read(const QString &path, const QString &password);
    // The same without reading the entries' data: their names, kinds and whether they are
    // encrypted, nothing decrypted (every entry's data NotRead).
    static ArchiveContents readEntries(const QString &path);

    // Whether a stored name would reach outside the folder it is unpacked into: absolute, a
    // drive, or a ".." part.
    static bool escapes(const QString &name);

private:
    static ArchiveContents readArchive(const QString &path, const QString &password, bool withData);
};
