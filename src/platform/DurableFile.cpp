/*
 * Thin wrappers over the POSIX file calls, in two layers. The functions that return an error
 * number do the work, and those that throw turn such a number into a message naming the file or
 * folder. A copy runs from a fresh private file through the write loop to a flush of the data and
 * then of the folder; a replacement takes the folder's descriptor first, renames, then flushes
 * through that descriptor.
 */
#include "DurableFile.h"

#include "QuilletError.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString nativeName(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

QByteArray encoded(const QString &fileName)
{
    return QFile::encodeName(fileName);
}

} // namespace

namespace DurableFile {

int openNewPrivate(const QString &fileName)
{
    const QByteArray path = encoded(fileName);
    ::unlink(path.constData());
    // With O_EXCL, a name that reappears after the unlink makes the open fail with EEXIST instead
    // of writing into someone else's file.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    // The umask can take bits away from the mode given to open: 0200 would leave 0400. fchmod
    // ignores the umask.
    if (::fchmod(fd, 0600) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.constData());
        // close and unlink may have changed errno, which the caller reads.
        errno = error;
        return -1;
    }
    return fd;
}

int flush(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

void syncFile(const QString &fileName)
{
    const int fd = ::open(encoded(fileName).constData(), O_RDONLY | O_CLOEXEC);
    const int error = fd < 0 ? errno : flush(fd);
    if (fd >= 0)
        ::close(fd);
    if (error != 0)
        throw QuilletError(QStringLiteral("ファイル「%1」をディスクに書き込めません（%2）。").arg(nativeName(fileName), reason(error)));
}

int openFolderOf(const QString &fileName)
{
    const QByteArray folder = encoded(QFileInfo(fileName).absolutePath());
    return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Takes over the descriptor: it is closed on success and failure alike, so callers must not use it
// again.
int flushFolder(int folderFd)
{
    int error = flush(folderFd);
    ::close(folderFd);
    // The file system cannot flush a folder at all: the new name is as durable as it makes it.
    if (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP)
        error = 0;
    return error;
}

int flushFolderOf(const QString &fileName)
{
    const int fd = openFolderOf(fileName);
    return fd < 0 ? errno : flushFolder(fd);
}

void syncFolderOf(const QString &fileName)
{
    if (const int error = flushFolderOf(fileName))
        throw QuilletError(QStringLiteral("フォルダ「%1」の変更をディスクに書き込めません（%2）。")
                               .arg(nativeName(QFileInfo(fileName).absolutePath()), reason(error)));
}

void replace(const QString &from, const QString &to)
{
    const auto folderError = [&](int error) {
        return QuilletError(QStringLiteral("フォルダ「%1」の変更をディスクに書き込めません（%2）。")
                                .arg(nativeName(QFileInfo(to).absolutePath()), reason(error)));
    };
    const int folder = openFolderOf(to);
    if (folder < 0)
        throw folderError(errno);
    if (::rename(encoded(from).constData(), encoded(to).constData()) != 0) {
        const int error = errno;
        ::close(folder);
        throw QuilletError(QStringLiteral("ファイル「%1」を「%2」に置き換えられません（%3）。")
                               .arg(nativeName(from), nativeName(to), reason(error)));
    }
    // A failure here comes after the rename: to already names the new content and from is gone.
    if (const int error = flushFolder(folder))
        throw folderError(error);
}

int writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // write may take only part: if 4096 of 65536 bytes go out, the next round offers the
        // remaining 61440.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int copyPrivate(const QString &from, const QString &to)
{
    // The source is opened first, so one that cannot be read leaves an existing to untouched.
    const int in = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out = openNewPrivate(to);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    char buffer[65536];
    while (error == 0) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            // After EINTR error stays 0 and the read is repeated; any other error ends the loop
            // through its condition.
            if (errno != EINTR)
                error = errno;
            continue;
        }
        if (n == 0)
            break;
        error = writeAll(out, buffer, static_cast<size_t>(n));
    }
    if (error == 0)
        error = flush(out);
    // A failed close fails the copy too, but never hides an earlier error.
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error == 0)
        error = flushFolderOf(to);
    if (error != 0)
        ::unlink(encoded(to).constData());
    return error;
}

} // namespace DurableFile
