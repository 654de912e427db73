#include "ArchiveContents.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t kBlock = 256 * 1024;

QString readerError(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : QString();
}

ArchiveContents::Format formatOf(const QByteArray &head)
{
    if (head.isEmpty())
        return ArchiveContents::Empty;
    if (head.startsWith(QByteArray("7z\xBC\xAF\x27\x1C", 6)))
        return ArchiveContents::SevenZip;
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06") || head.startsWith("PK\x07\x08"))
        return ArchiveContents::Zip;
    return ArchiveContents::NotAnArchive;
}

ArchiveEntryInfo::Kind kindOf(archive_entry *entry)
{
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
        return ArchiveEntryInfo::Link;
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
        return ArchiveEntryInfo::File;
    case AE_IFDIR:
        return ArchiveEntryInfo::Folder;
    case AE_IFLNK:
        return ArchiveEntryInfo::Link;
    default:
        return ArchiveEntryInfo::Special;
    }
}

// Reads the entry's data to its end; the reader checks the password and the data on the way.
void readData(archive *a, ArchiveEntryInfo &info)
{
    static thread_local QByteArray buffer(kBlock, Qt::Uninitialized);
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buffer.data(), kBlock);
        if (n == 0) {
            info.data = ArchiveEntryInfo::Whole;
            return;
        }
        if (n < 0) {
            info.dataError = readerError(a);
            // An encrypted entry that does not decrypt to its own checks was opened with another
            // password (ZipCrypto's one check byte lets a wrong password through now and then);
            // an archive cut short is damaged whatever the password.
            const bool truncated = info.dataError.contains(QLatin1String("Truncated"), Qt::CaseInsensitive)
                || info.dataError.contains(QLatin1String("Premature"), Qt::CaseInsensitive);
            info.data = info.encrypted && !truncated ? ArchiveEntryInfo::WrongPassword : ArchiveEntryInfo::Damaged;
            return;
        }
    }
}

} // namespace

bool ArchiveContents::escapes(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/')) || (n.size() > 1 && n.at(1) == QLatin1Char(':')))
        return true;
    return n.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

ArchiveContents ArchiveContents::read(const QString &path, const QString &password)
{
    return readArchive(path, password, true);
}

ArchiveContents ArchiveContents::readEntries(const QString &path)
{
    return readArchive(path, QString(), false);
}

ArchiveContents ArchiveContents::readArchive(const QString &path, const QString &password, bool withData)
{
    ArchiveContents contents;
    contents.dataRead = withData;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return contents;
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer {fd};

    QByteArray head(8, '\0');
    const ssize_t got = ::pread(fd, head.data(), size_t(head.size()), 0);
    head.truncate(got > 0 ? got : 0);
    contents.format = formatOf(head);
    if (contents.format != Zip)
        return contents;
    // A ZIP ends with its end-of-central-directory record, at most a comment of 64 KiB before the end.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const off_t tailSize = std::min<off_t>(size, 22 + 0xFFFF);
    QByteArray tail(qsizetype(tailSize), '\0');
    const ssize_t tailGot = ::pread(fd, tail.data(), size_t(tail.size()), size - tailSize);
    contents.whole = tailGot == ssize_t(tail.size()) && tail.lastIndexOf(QByteArray("PK\x05\x06", 4)) >= 0;

    archive *a = archive_read_new();
    struct Freer
    {
        archive *a;
        ~Freer() { archive_read_free(a); }
    } freer {a};
    archive_read_support_format_zip(a);
    const QByteArray passphrase = password.toUtf8();
    if (!passphrase.isEmpty())
        archive_read_add_passphrase(a, passphrase.constData());
    if (archive_read_open_fd(a, fd, kBlock) != ARCHIVE_OK) {
        contents.error = readerError(a);
        return contents;
    }
    archive_entry *entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(a, &entry);
        if (rc == ARCHIVE_EOF) {
            contents.readToEnd = true;
            break;
        }
        if (rc < ARCHIVE_WARN) {
            contents.error = readerError(a);
            break;
        }
        ArchiveEntryInfo info;
        const char *utf8 = archive_entry_pathname_utf8(entry);
        const char *raw = archive_entry_pathname(entry);
        info.name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(raw ? raw : "");
        info.kind = kindOf(entry);
        info.encrypted = archive_entry_is_data_encrypted(entry);
        if (withData && info.kind == ArchiveEntryInfo::File)
            readData(a, info);
        contents.entries.append(info);
    }
    return contents;
}
