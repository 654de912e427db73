#pragma once

// What the table file code (TClientDataSetFile.cpp) and the sealed table file code
// (TClientDataSetSealed.cpp) share about the files themselves. Internal to the table.

#include <QDir>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace TableFileIo {

inline QString native(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

// An open file, closed when it goes.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Which file: the same device, inode, size and modification time (TClientDataSet::FileIdentity).
template<typename Identity>
Identity identityOf(const struct stat &st)
{
    Identity id;
    id.device = static_cast<quint64>(st.st_dev);
    id.inode = static_cast<quint64>(st.st_ino);
    id.size = static_cast<qint64>(st.st_size);
    id.modifiedSec = static_cast<qint64>(st.st_mtim.tv_sec);
    id.modifiedNsec = static_cast<qint64>(st.st_mtim.tv_nsec);
    return id;
}

template<typename Identity>
Identity identityOf(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? identityOf<Identity>(st) : Identity {};
}

} // namespace TableFileIo
