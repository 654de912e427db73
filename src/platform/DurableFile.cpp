/*
 * Wraps the POSIX calls for creating, writing, flushing and renaming files so that their results
 * survive a crash. replace flushes the folder after the rename but not the file's own data, so new
 * content should go through syncFile before it is renamed into place. Most failures surface as
 * QuilletError with the system's reason, while writeAll returns an errno value and leaves the
 * reporting to its caller.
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

// Reads errno, so it must be called before another system call can overwrite it.
QString reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString nativeName(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

} // namespace

namespace DurableFile {

// Leaves an empty file, emptying one that already exists. The mode given to open applies to new
// files alone, hence the fchmod for an existing one.
void createPrivate(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw QuilletError(QStringLiteral("ファイル「%1」を作成できません（%2）。").arg(nativeName(fileName), reason()));
    ::fchmod(fd, 0600);
    ::close(fd);
}

void syncFile(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // Fetched before close, which may itself change errno.
        const QString why = reason();
        if (fd >= 0)
            ::close(fd);
        throw QuilletError(QStringLiteral("ファイル「%1」をディスクに書き込めません（%2）。").arg(nativeName(fileName), why));
    }
    ::close(fd);
}

void syncFolderOf(const QString &fileName)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(fileName).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // a folder that cannot be opened for reading cannot be flushed either; the rename stands
    ::fsync(fd);
    ::close(fd);
}

void replace(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw QuilletError(QStringLiteral("ファイル「%1」を「%2」に置き換えられません（%3）。")
                               .arg(nativeName(from), nativeName(to), reason()));
    syncFolderOf(to);
}

// write may accept fewer bytes than asked, so the loop goes on from where it stopped, and a call
// interrupted by a signal is repeated. Returns 0 on success; the descriptor stays open for the
// caller.
int writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

} // namespace DurableFile
