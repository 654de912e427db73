/*
 * Collects bytes in a temporary file beside the target and swaps it into place at the end. The
 * constructor opens the descriptor, write() may then be called repeatedly, and commit() syncs,
 * closes and renames. m_fd also serves as the "still open" state: it is -1 after a commit or a
 * failure, and a further write() or commit() then throws. Failures found by those two go through
 * fail(), which removes the temporary file before it throws.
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

ReplacingFileWriter::ReplacingFileWriter(const QString &target)
    : m_target(target)
{
    const QFileInfo info(target);
    // Hidden, beside the target: a rename within one folder is atomic.
    QByteArray pattern
        = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    // The call fills in the XXXXXX inside pattern itself, which is why m_temp is taken from
    // pattern afterwards.
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC); // mode 0600
    if (m_fd < 0) {
        // Kept at once, because building the message could change errno.
        const int error = errno;
        throw QuilletError(QStringLiteral("「%1」に保存できません。フォルダ「%2」にファイルを作成できません（%3）。")
                               .arg(native(target), native(info.absolutePath()), reason(error)));
    }
    m_temp = QFile::decodeName(pattern);
}

ReplacingFileWriter::~ReplacingFileWriter()
{
    if (!m_committed)
        discard();
}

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

// Callers pass reason(errno) as the argument, so the text is made before discard() closes and
// unlinks, which could overwrite errno.
void ReplacingFileWriter::fail(const QString &why)
{
    discard();
    throw QuilletError(QStringLiteral("「%1」に保存できません（%2）。").arg(native(m_target), why));
}

void ReplacingFileWriter::write(const QByteArray &bytes)
{
    if (m_fd < 0)
        fail(QStringLiteral("ファイルが開いていません"));
    const char *data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        // write() may take fewer bytes than asked; the loop continues from where it stopped.
        const ssize_t n = ::write(m_fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(reason(errno));
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
}

void ReplacingFileWriter::commit()
{
    if (m_fd < 0)
        fail(QStringLiteral("ファイルが開いていません"));
    if (::fsync(m_fd) != 0)
        fail(reason(errno));
    const int fd = m_fd;
    // Given up before close(), so that discard() does not close the same number again when close()
    // reports an error.
    m_fd = -1;
    if (::close(fd) != 0)
        fail(reason(errno));
    // A folder in the way of the target would otherwise take the file inside it.
    if (QFileInfo(m_target).isDir())
        fail(QStringLiteral("同じ名前のフォルダがあります"));
    try {
        DurableFile::replace(m_temp, m_target);
    } catch (const QuilletError &e) {
        fail(e.message());
    }
    // Set last: from here on the destructor leaves the files alone.
    m_committed = true;
}
