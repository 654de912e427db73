// Sealed table files: the table file's image (the bytes its SQLite file would hold), sealed under a
// key (SealedFile.h). The rows are read and written through the same code as a table file's, on the
// image in memory (SqliteImage.h); only the bytes on disk differ.

#include "DurableFile.h"
#include "QuilletError.h"
#include "SealedFile.h"
#include "SqliteImage.h"
#include "TClientDataSet.h"
#include "TableFileIo.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TableFileIo::Descriptor;
using TableFileIo::identityOf;
using TableFileIo::native;


QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The whole content of an open regular file; 0 or an errno.
int readAll(int fd, qint64 size, QByteArray &bytes)
{
    bytes.resize(static_cast<qsizetype>(size));
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break; // cut short meanwhile: the reader of the bytes tells
        done += n;
    }
    bytes.truncate(static_cast<qsizetype>(done));
    return 0;
}

void wipeText(QString &text)
{
    // Only a string no one else shares holds its characters alone; a shared one is wiped by its last
    // holder.
    if (!text.isEmpty() && text.isDetached())
        sodium_memzero(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

} // namespace

void TClientDataSet::LoadFromSealedFile(const QString &fileName, const SealingKey &key)
{
    try {
        // Opened without waiting (a pipe would wait for a writer) and checked before it is read.
        Descriptor file {::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
        if (file.fd < 0) {
            if (errno == ENOENT)
                throw QuilletError(QStringLiteral("ファイル「%1」がありません。").arg(native(fileName)));
            throw QuilletError(
                QStringLiteral("ファイル「%1」を開けません（%2）。").arg(native(fileName), systemError(errno)));
        }
        struct stat st;
        if (::fstat(file.fd, &st) != 0)
            throw QuilletError(
                QStringLiteral("ファイル「%1」を開けません（%2）。").arg(native(fileName), systemError(errno)));
        if (!S_ISREG(st.st_mode))
            throw QuilletError(
                QStringLiteral("「%1」は通常のファイルではないため、テーブルファイルとして読み込めません。")
                    .arg(native(fileName)));
        QByteArray sealed;
        if (const int error = readAll(file.fd, static_cast<qint64>(st.st_size), sealed))
            throw QuilletError(
                QStringLiteral("ファイル「%1」を読み込めません（%2）。").arg(native(fileName), systemError(error)));

        QByteArray image = SealedFile::open(sealed, key, fileName);
        const qint64 imageSize = image.size();
        std::unique_ptr<SqliteImage> db;
        try {
            db = std::make_unique<SqliteImage>(image, fileName);
        } catch (...) {
            SealedFile::wipe(image);
            throw;
        }
        SealedFile::wipe(image);
        readTables(db->handle(), fileName, imageSize, identityOf<FileIdentity>(st));
    } catch (const QuilletError &) {
        throw;
    } catch (const std::exception &e) {
        throw QuilletError(QStringLiteral("ファイル「%1」を読み込めません（%2）。")
                               .arg(native(fileName), QString::fromLocal8Bit(e.what())));
    }
}

void TClientDataSet::SaveToSealedFile(const QString &fileName, const QString &current, const SealingKey &key) const
{
    const auto fail = [&](const QString &why) {
        QFile::remove(fileName);
        return QuilletError(QStringLiteral("ファイル「%1」に書き込めません（%2）。").arg(native(fileName), why));
    };
    m_lastWrite = {};

    // The current file's image with only the changes written into it, when that is worth it and the
    // file is still the one the rows came from; else the tables whole into an empty image.
    std::unique_ptr<SqliteImage> db;
    bool incremental = false;
    const qint64 lastFileRow = current.isEmpty() ? -1 : lastRowIfChangesOnly();
    if (lastFileRow >= 0) {
        Descriptor source {::open(QFile::encodeName(current).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
        struct stat st;
        QByteArray sealed;
        if (source.fd >= 0 && ::fstat(source.fd, &st) == 0 && S_ISREG(st.st_mode)
            && readAll(source.fd, static_cast<qint64>(st.st_size), sealed) == 0 && SealedFile::looksSealed(sealed)) {
            if (identityOf<FileIdentity>(st) == m_currentFile) {
                try {
                    QByteArray image = SealedFile::open(sealed, key, current);
                    try {
                        db = std::make_unique<SqliteImage>(image, current);
                    } catch (const QuilletError &) {
                    }
                    SealedFile::wipe(image);
                } catch (const QuilletError &) {
                    // Any doubt about the current file: written whole.
                }
                incremental = db && writeChangesInto(db->handle(), lastFileRow);
            }
        }
    }
    if (!incremental) {
        db = std::make_unique<SqliteImage>();
        writeTables(db->handle(), fail);
    }
    m_lastSaveIncremental = incremental;

    QByteArray image = db->image();
    db.reset();
    QByteArray sealed;
    try {
        sealed = SealedFile::seal(image, key);
    } catch (const QuilletError &e) {
        SealedFile::wipe(image);
        throw fail(e.message());
    }
    SealedFile::wipe(image);

    // A fresh file, readable by the user only, flushed by DurableFile's rule.
    QFile::remove(fileName + QStringLiteral("-journal"));
    Descriptor file {DurableFile::openNewPrivate(fileName)};
    if (file.fd < 0)
        throw QuilletError(
            QStringLiteral("ファイル「%1」を作成できません（%2）。").arg(native(fileName), systemError(errno)));
    if (const int error = DurableFile::writeAll(file.fd, sealed.constData(), static_cast<size_t>(sealed.size())))
        throw fail(systemError(error));
    if (const int error = DurableFile::flush(file.fd))
        throw fail(systemError(error));
    struct stat st;
    if (::fstat(file.fd, &st) == 0)
        m_lastWrite.file = identityOf<FileIdentity>(st);
    m_lastWrite.incremental = incremental;
    m_lastWrite.changes = m_changes;
}

void TClientDataSet::Wipe()
{
    for (QString &text : m_rows.texts)
        wipeText(text);
    for (TCell &cell : m_buffer) {
        if (auto *text = std::get_if<QString>(&cell))
            wipeText(*text);
    }
    if (!m_rows.bytes.isEmpty() && m_rows.bytes.isDetached())
        sodium_memzero(m_rows.bytes.data(), static_cast<size_t>(m_rows.bytes.size()));
    CreateDataSet();
}
