#pragma once

// A small file system of the test's own (tmpfs, mounted on a temporary folder), for a disk that
// fills up or turns read-only. Mounting needs root: mounted() tells, and why() says why not.
// Unmounted (lazily, whatever still uses it) when it goes.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

class SmallDisk
{
public:
    SmallDisk()
        : m_where(QFile::encodeName(m_point.path()))
    {
        m_mounted = ::mount("tmpfs", m_where.constData(), "tmpfs", 0, "size=1m,mode=0700") == 0;
        if (!m_mounted)
            m_why = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_point.path(); }
    // Why the last mount or remount failed.
    const QString &why() const { return m_why; }

    bool makeReadOnly()
    {
        if (::mount(nullptr, m_where.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0)
            return true;
        m_why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }

private:
    QTemporaryDir m_point;
    QByteArray m_where;
    bool m_mounted = false;
    QString m_why;
};

// The commit record of a save of the pair in folder (ending in a separator) that passed its commit
// point: the temporary files, which the caller writes, are still to be renamed into place.
inline bool writePendingSaveRecord(const QString &folder)
{
    QFile record(folder + QStringLiteral("Quillet3.cds.commit"));
    return record.open(QIODevice::WriteOnly)
        && record.write("Quillet commit 1\nrename\tQuillet3TempList.cds\tQuillet3List.cds\n"
                        "rename\tQuillet3Temp.cds\tQuillet3.cds\nend\n")
        > 0;
}
