#pragma once

#include <QString>

#include <cstddef>

// Helpers for writing the user's files so that a crash at any moment leaves either the old or
// the new file complete on disk. Files are created readable and writable by the user only.
// ReplacingFileWriter puts them together into the one way a file is replaced; FileGroupSave
// replaces several files as one step with them.
//
// The rule for flushing, the same for every file the program writes:
// - A file's data is on disk only once its fsync has succeeded; a failed fsync is a failed write.
// - A new name in a folder (a created or renamed file, a removal) is on disk only once the
//   folder's fsync has succeeded; a folder that cannot be opened, or whose fsync fails, fails the
//   write too.
// - Except where the file system says it cannot flush a folder at all: the folder's fsync fails
//   with EINVAL, ENOTSUP or EOPNOTSUPP. The new name is then as durable as that file system makes
//   it, and the write counts as done.
//
// The functions that return an int give 0 or the error number, for callers that report a
// failure in their own words; the others raise QuilletError with a text for the user.
namespace DurableFile {

// Creates a new file of mode 0600 for writing, removing whatever had the name first (a link of
// that name is removed, never followed). The descriptor, or -1 with errno set.
int openNewPrivate(const QString &fileName);

// Flushes the open file's data to disk; 0 or the error number.
int flush(int fd);

// Flushes the file's data to disk. Raises QuilletError on failure.
void syncFile(const QString &fileName);

// Opens the folder that holds the file for flushing: a descriptor, or -1 with errno set. Opened
// before a rename, it lets a folder that cannot be flushed fail the write before anything changed.
int openFolderOf(const QString &fileName);

// Flushes the open folder, so that a rename or a new name in it is on disk, and closes it; 0 or
// the error number, by the rule above.
int flushFolder(int folderFd);

// Both: 0 or the error number, by the rule above.
int flushFolderOf(const QString &fileName);

// The same; raises QuilletError on failure.
void syncFolderOf(const QString &fileName);

// Renames from over to, replacing to, and makes the change durable. Raises QuilletError; a folder
// that cannot be opened fails before the rename.
void replace(const QString &from, const QString &to);

// Writes every byte to the open file, going on after interruptions; 0 or the error number.
int writeAll(int fd, const char *data, size_t size);

// The durable copy: a new file to (mode 0600, whatever had the name removed first) with the
// content of from, on disk with its name when this returns; 0 or the error number. A failed copy
// leaves no file to.
int copyPrivate(const QString &from, const QString &to);

} // namespace DurableFile
