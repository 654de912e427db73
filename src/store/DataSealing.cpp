/*
 * Tells whether the table files on disk are sealed, turns a password into the key that opens them,
 * and converts single table files between the sealed and plain forms. The static checks judge a
 * pair by one deciding file and need no key; the two copy methods work under the held key. Each
 * conversion runs in memory, from a whole-file read to one write of the target, and the decrypted
 * buffers are wiped along the way.
 */
#include "DataSealing.h"

#include "QuilletError.h"
#include "ReplacingFileWriter.h"
#include "SqliteImage.h"
#include "TableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString native(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

QByteArray readFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw QuilletError(
            QStringLiteral("ファイル「%1」を開けません（%2）。").arg(native(fileName), file.errorString()));
    // readAll gives back whatever it got even when the read broke off, so only the error state
    // checked next tells a short result from a complete one.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw QuilletError(
            QStringLiteral("ファイル「%1」を読み込めません（%2）。").arg(native(fileName), file.errorString()));
    return bytes;
}

void writeFile(const QString &target, const QByteArray &bytes)
{
    ReplacingFileWriter writer(target);
    writer.write(bytes);
    writer.commit();
}

// The file whose content the pair's sealing is judged by: the data file's pending content, or the
// list file's when there is no data file.
QString deciding(const TableFiles &files)
{
    // Pending content comes first, so after an interrupted save the answer fits the files that
    // save leaves.
    const QString data = files.pendingContentOf(files.data());
    if (QFileInfo::exists(data))
        return data;
    return files.pendingContentOf(files.list());
}

} // namespace

bool DataSealing::isSealed(const QString &file)
{
    // O_NONBLOCK lets the open of a pipe without a writer return at once; S_ISREG then rejects it
    // before any read.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    char magic[SealedFile::kMagicSize];
    // A file shorter than the magic gives a short read and counts as not sealed, as does one that
    // cannot be opened.
    const bool sealed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
        && ::read(fd, magic, sizeof magic) == static_cast<ssize_t>(sizeof magic)
        && SealedFile::looksSealed(QByteArrayView(magic, sizeof magic));
    ::close(fd);
    return sealed;
}

bool DataSealing::sealedOnDisk(const TableFiles &files)
{
    return isSealed(deciding(files));
}

SealingKey DataSealing::open(const TableFiles &files, const QString &password)
{
    const QString file = deciding(files);
    const QByteArray sealed = readFile(file);
    // The key depends on the header as well as the password, so it has to be derived from the very
    // file it is then tried on.
    SealingKey key = SealingKey::derive(password, SealedFile::readHeader(sealed, file));
    // Decrypted only to prove the key: a wrong one raises here, and the content is wiped unused.
    QByteArray image = SealedFile::open(sealed, key, file);
    SealedFile::wipe(image);
    return key;
}

void DataSealing::writePlainCopy(const QString &tableFile, const QString &plainTarget) const
{
    QByteArray bytes = readFile(tableFile);
    // A plain file is copied without touching the key, so this path works with none held.
    if (!SealedFile::looksSealed(bytes)) {
        writeFile(plainTarget, bytes);
        return;
    }
    // Unwinding would free the decrypted image without overwriting it, hence the wipe on both
    // paths.
    QByteArray image = SealedFile::open(bytes, m_key, tableFile);
    try {
        writeFile(plainTarget, image);
    } catch (...) {
        SealedFile::wipe(image);
        throw;
    }
    SealedFile::wipe(image);
}

void DataSealing::writeSealedCopy(const QString &plainFile, const QString &sealedTarget) const
{
    if (!active())
        throw QuilletError(QStringLiteral("暗号化の鍵がありません。"));
    QByteArray plain = readFile(plainFile);
    if (SealedFile::looksSealed(plain))
        throw QuilletError(QStringLiteral("ファイル「%1」は既に暗号化されています。").arg(native(plainFile)));
    // Declared outside the block so that it outlives the database, which is closed before sealing
    // starts.
    QByteArray image;
    {
        // The column lookups below let a table without PASSWORD or RECID skip the UPDATE instead
        // of failing on it.
        SqliteImage db(plain, plainFile);
        SealedFile::wipe(plain);
        // No form of the startup password in a sealed file: its row only says that one is set.
        if (sqlite3_table_column_metadata(
                db.handle(), "main", "quillet_rows", "PASSWORD", nullptr, nullptr, nullptr, nullptr, nullptr)
                == SQLITE_OK
            && sqlite3_table_column_metadata(
                   db.handle(), "main", "quillet_rows", "RECID", nullptr, nullptr, nullptr, nullptr, nullptr)
                == SQLITE_OK
            && sqlite3_exec(db.handle(), "UPDATE quillet_rows SET PASSWORD='' WHERE RECID<0", nullptr, nullptr, nullptr)
                != SQLITE_OK)
            throw QuilletError(QStringLiteral("ファイル「%1」を暗号化できません（%2）。")
                                   .arg(native(plainFile), QString::fromUtf8(sqlite3_errmsg(db.handle()))));
        // Taken after the UPDATE, so the image carries the emptied PASSWORD.
        image = db.image();
    }
    QByteArray sealed;
    try {
        sealed = SealedFile::seal(image, m_key);
    } catch (...) {
        SealedFile::wipe(image);
        throw;
    }
    SealedFile::wipe(image);
    // Only sealed bytes are left by now, so a failed write needs no wipe.
    writeFile(sealedTarget, sealed);
}

QString DataSealing::passwordNotKept()
{
    // Cipher text is printable: a control character never is.
    return QStringLiteral("\u0001sealed");
}
