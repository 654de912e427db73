/*
 * Fills a temporary file through one descriptor and moves it over the target in put(Step &), which
 * commit() and the plain put() both run. An error while writing or before the rename goes through
 * discard(), which closes and removes the file; the writer cannot be used again after that. Once
 * the rename has succeeded nothing is removed any more, even if the flush of the folder then
 * fails. The lock taken on files with a generated name lets removeLeftovers() pass over those
 * still being written.
 */
#include "ReplacingFileWriter.h"

#include "DurableFile.h"
#include "QuilletError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString native(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

} // namespace

ReplacingFileWriter::ReplacingFileWriter(const QString &target, const QString &temp)
    : m_target(target)
{
    if (const int error = open(temp)) {
        const QString folder = QFileInfo(target).absolutePath();
        throw QuilletError(QStringLiteral("「%1」に保存できません。フォルダ「%2」にファイルを作成できません（%3）。")
                               .arg(native(target), native(folder), reason(error)));
    }
}

// The object exists even when error is set; it then holds no file, and writeBytes() and put() give
// EBADF.
ReplacingFileWriter::ReplacingFileWriter(const QString &target, int &error, const QString &temp)
    : m_target(target)
{
    error = open(temp);
}

ReplacingFileWriter::~ReplacingFileWriter()
{
    if (!m_committed)
        discard();
}

int ReplacingFileWriter::open(const QString &temp)
{
    if (!temp.isEmpty()) {
        m_fd = DurableFile::openNewPrivate(temp);
        if (m_fd < 0)
            return errno;
        // Stored only once the file is open, so that discard() never unlinks a path this writer
        // failed to create.
        m_temp = temp;
        return 0;
    }
    const QFileInfo info(m_target);
    // Hidden, beside the target: a rename within one folder is atomic.
    QByteArray pattern
        = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC); // mode 0600
    if (m_fd < 0)
        return errno;
    // Held while the file is ours: removeLeftovers() tells a live writer's file from a dead one's.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    // mkostemp() has put the name it chose in place of the X's in pattern.
    m_temp = QFile::decodeName(pattern);
    return 0;
}

void ReplacingFileWriter::removeLeftovers(const QString &target)
{
    const QFileInfo info(target);
    const QDir folder(info.absolutePath());
    const QString prefix = QStringLiteral(".") + info.fileName() + QStringLiteral(".");
    // For a target "a.dat" this matches names such as ".a.dat.k3Xw9Q", the six marks standing for
    // the X's of open().
    const QStringList names
        = folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a FIFO of that name from blocking the
        // open.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        // The second look, by name and under the lock, catches a file that its writer renamed into
        // place after it was opened here: the name is then gone or leads to another inode, and
        // nothing is unlinked.
        struct stat opened, named;
        // Ours, a regular file, no writer holds it, and still the file of that name.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &named) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlink(path.constData());
        ::close(fd);
    }
}

// May run more than once. After the rename m_temp is empty, so it cannot remove the finished file.
void ReplacingFileWriter::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(QFile::encodeName(m_temp).constData());
        m_temp.clear();
    }
}

void ReplacingFileWriter::fail(const QString &why)
{
    discard();
    throw QuilletError(QStringLiteral("「%1」に保存できません（%2）。").arg(native(m_target), why));
}

int ReplacingFileWriter::writeBytes(const char *data, size_t size)
{
    const int error = m_fd < 0 ? EBADF : DurableFile::writeAll(m_fd, data, size);
    if (error != 0)
        discard();
    return error;
}

void ReplacingFileWriter::write(const QByteArray &bytes)
{
    if (m_fd < 0)
        fail(QStringLiteral("ファイルが開いていません"));
    if (const int error = writeBytes(bytes.constData(), static_cast<size_t>(bytes.size())))
        fail(reason(error));
}

int ReplacingFileWriter::put(Step &failed)
{
    failed = Step::Write;
    if (m_fd < 0)
        return EBADF;
    int error = DurableFile::flush(m_fd);
    const int fd = m_fd;
    // Given up before the close, so that discard() cannot close the same number a second time.
    m_fd = -1;
    // The temporary file's lock stays held through a second descriptor until it has its name, so
    // that another copy's removeLeftovers() never takes it for a dead writer's.
    const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // A flock lock belongs to the open file description, which the duplicate shares: it outlives
    // the close of fd and ends when Release runs on return.
    struct Release
    {
        int fd;
        ~Release()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } release { held };
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // A folder in the way of the target would otherwise take the file inside it.
    if (error == 0 && QFileInfo(m_target).isDir())
        error = EISDIR;
    if (error != 0) {
        discard();
        return error;
    }
    // A folder that cannot be flushed fails the write before the target changes.
    failed = Step::Folder;
    const int folder = DurableFile::openFolderOf(m_target);
    if (folder < 0) {
        // Saved first, because the calls in discard() may change errno.
        error = errno;
        discard();
        return error;
    }
    failed = Step::Rename;
    if (::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) != 0) {
        error = errno;
        ::close(folder);
        discard();
        return error;
    }
    m_committed = true;
    m_temp.clear();
    failed = Step::Folder;
    return DurableFile::flushFolder(folder);
}

int ReplacingFileWriter::put()
{
    Step failed;
    return put(failed);
}

void ReplacingFileWriter::commit()
{
    if (m_fd < 0)
        fail(QStringLiteral("ファイルが開いていません"));
    // put() clears m_temp, and the text for a failed rename needs the name.
    const QString temp = m_temp;
    Step failed;
    const int error = put(failed);
    if (error == 0)
        return;
    switch (failed) {
    case Step::Write:
        fail(error == EISDIR ? QStringLiteral("同じ名前のフォルダがあります") : reason(error));
    case Step::Rename:
        fail(QStringLiteral("ファイル「%1」を「%2」に置き換えられません（%3）。")
                 .arg(native(temp), native(m_target), reason(error)));
    // Covers both opening the folder before the rename and flushing it after, so the target may be
    // old or new; committed() tells which.
    case Step::Folder:
        break;
    }
    throw QuilletError(
        QStringLiteral("「%1」に保存できません（フォルダ「%2」の変更をディスクに書き込めません（%3）。）。")
            .arg(native(m_target), native(QFileInfo(m_target).absolutePath()), reason(error)));
}
