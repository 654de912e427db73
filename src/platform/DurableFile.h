#pragma once

#include <QString>

#include <cstddef>

// Helpers for writing the user's files so that a crash at any moment leaves either the old or
// the new file complete on disk. Files are created readable and writable by the user only.
namespace DurableFile {

// Creates (or truncates) the file with mode 0600. Raises QuilletError on failure.
void createPrivate(const QString &fileName);

// Flushes the file's data to disk. Raises QuilletError on failure.
void syncFile(const QString &fileName);

// Flushes the folder that holds the file, so that a rename or a new name in it is on disk.
void syncFolderOf(const QString &fileName);

// Renames from over to, replacing to, and makes the change durable. Raises QuilletError.
void replace(const QString &from, const QString &to);

// Writes every byte to the open file, going on after interruptions; 0 or the error number.
int writeAll(int fd, const char *data, size_t size);

} // namespace DurableFile
