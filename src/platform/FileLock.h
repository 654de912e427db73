#pragma once

#include <QString>

// An exclusive lock between processes on a file or a folder (flock), for the time of a save:
// another process that wants the same lock waits a little, then is told. Nothing is written: a
// folder's lock leaves no file behind. Within one process the lock is taken once and shared by
// every FileLock of the same path, so that a save may call steps that take it too.
//
//     FileLock lock(dataFolder, QStringLiteral("... in use ..."));
//     ... the files it guards are ours until lock goes ...
//
// A path that does not exist (a data folder not made yet) is held without a lock.
class FileLock
{
public:
    // Waits up to waitMs for the lock; raises QuilletError with busyMessage when another process
    // still holds it then, or with the reason when the path cannot be opened.
    FileLock(const QString &path, const QString &busyMessage, int waitMs = 3000);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // True when this process holds the lock on path.
    static bool heldHere(const QString &path);

private:
    QString m_key;
};
