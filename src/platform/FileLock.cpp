#include "FileLock.h"

#include "QuilletError.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Held
{
    int fd = -1; // -1: a path that could not be opened, held all the same
    int count = 0;
};

// The locks this process holds, by path; only the user-interface thread saves.
QHash<QString, Held> &heldLocks()
{
    static QHash<QString, Held> locks;
    return locks;
}

QString keyOf(const QString &lockFile)
{
    return QFileInfo(lockFile).absoluteFilePath();
}

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

FileLock::FileLock(const QString &path, const QString &busyMessage, int waitMs)
    : m_key(keyOf(path))
{
    Held &held = heldLocks()[m_key];
    if (held.count > 0) {
        ++held.count;
        return;
    }
    // Read-only is enough for flock, and works in a folder the user may not write to.
    const int fd = ::open(QFile::encodeName(m_key).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // Missing, or a folder the user may not list: held without a lock.
    if (fd < 0 && errno != ENOENT && errno != EACCES) {
        const int error = errno;
        heldLocks().remove(m_key);
        throw QuilletError(
            QStringLiteral("「%1」をロックできません（%2）。").arg(QDir::toNativeSeparators(m_key), reason(error)));
    }
    if (fd >= 0) {
        const QDeadlineTimer deadline(waitMs);
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EINTR)
                continue;
            // A file system without locks (NFS, some FUSE and SMB mounts): held without a lock, as
            // before there were locks, rather than a folder that can never be saved again.
            if (error == EBADF || error == ENOLCK || error == EOPNOTSUPP || error == EINVAL) {
                ::close(fd);
                held.fd = -1;
                held.count = 1;
                return;
            }
            if (error != EWOULDBLOCK || deadline.hasExpired()) {
                ::close(fd);
                heldLocks().remove(m_key);
                throw QuilletError(error == EWOULDBLOCK ? busyMessage
                                                        : QStringLiteral("「%1」をロックできません（%2）。")
                                                              .arg(QDir::toNativeSeparators(m_key), reason(error)));
            }
            QThread::msleep(20);
        }
    }
    held.fd = fd;
    held.count = 1;
}

FileLock::~FileLock()
{
    auto it = heldLocks().find(m_key);
    if (it == heldLocks().end() || --it->count > 0)
        return;
    if (it->fd >= 0)
        ::close(it->fd); // gives up the lock
    heldLocks().erase(it);
}

bool FileLock::heldHere(const QString &path)
{
    return heldLocks().value(keyOf(path)).count > 0;
}
