#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// Writes a file under a temporary name in the same folder and renames it into place only once it
// is complete and on disk: a write that fails half-way never leaves a half-written file under the
// target's name, and a file of that name stays as it was. The steps of commit(): flush the file,
// rename it over the target, flush the folder, by the rule in DurableFile.h. The file is readable
// by the user only (0600). A link of the target's name is replaced, never followed.
//
// The temporary file is hidden beside the target with a name of its own (".name.XXXXXX"), or has
// the name the caller gives, one that the caller's own clean-up knows; whatever had that name is
// removed first.
//
// Two ways to use it, the same steps:
// - write() and commit() raise QuilletError with a text for the user;
// - writeBytes() and put() return 0 or the error number, for callers that report a failure in
//   their own words (the constructor that takes an error number).
// Either way the temporary file is removed when the writer goes before a successful commit.
class ReplacingFileWriter
{
public:
    // Creates the temporary file; raises QuilletError when the target's folder cannot take a new file.
    explicit ReplacingFileWriter(const QString &target, const QString &temp = QString());
    // The same; error is 0 or the error number.
    ReplacingFileWriter(const QString &target, int &error, const QString &temp = QString());
    ~ReplacingFileWriter(); // removes the temporary file unless committed
    ReplacingFileWriter(const ReplacingFileWriter &) = delete;
    ReplacingFileWriter &operator=(const ReplacingFileWriter &) = delete;

    void write(const QByteArray &bytes);
    // Flushes the file to disk and puts it in place of the target.
    void commit();

    int writeBytes(const char *data, size_t size);
    // commit() without the exception: 0 or the error number.
    int put();

    // Removes the hidden temporary files (".name.XXXXXX") that writers of target killed on the way
    // left beside it; a file a live writer still holds stays.
    static void removeLeftovers(const QString &target);

    // The temporary file's descriptor, for a library that writes to a descriptor of its own.
    int fd() const { return m_fd; }
    const QString &target() const { return m_target; }
    // True once the file has been renamed into place (even when the folder's flush then failed).
    bool committed() const { return m_committed; }

private:
    enum class Step
    {
        Write,
        Rename,
        Folder
    };
    int open(const QString &temp);
    int put(Step &failed);
    [[noreturn]] void fail(const QString &why);
    void discard();

    QString m_target;
    QString m_temp;
    int m_fd = -1;
    bool m_committed = false;
};
