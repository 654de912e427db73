#pragma once

#include <QByteArray>
#include <QString>

// Writes a file the user asked for under a temporary name in the same folder and renames it
// into place only once it is complete and on disk: a write that fails half-way never leaves a
// half-written file under the user's name, and a file of that name stays as it was. The file
// is readable by the user only (0600). Errors are QuilletError with a text for the user.
class ReplacingFileWriter
{
public:
    // Creates the temporary file; fails when the target's folder cannot take a new file.
    explicit ReplacingFileWriter(const QString &target);
    ~ReplacingFileWriter(); // removes the temporary file unless committed
    ReplacingFileWriter(const ReplacingFileWriter &) = delete;
    ReplacingFileWriter &operator=(const ReplacingFileWriter &) = delete;

    void write(const QByteArray &bytes);
    // Flushes the file to disk and puts it in place of the target.
    void commit();

    const QString &target() const { return m_target; }

private:
    [[noreturn]] void fail(const QString &why);
    void discard();

    QString m_target;
    QString m_temp;
    int m_fd = -1;
    bool m_committed = false;
};
