#pragma once

#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>

// Whether an X display is served by a given process. Clients reach display :N first through the
// abstract socket "@/tmp/.X11-unix/XN"; abstract sockets belong to the network namespace, not to
// the file system, so an X server in another mount namespace (a chroot with a /tmp of its own, a
// developer's Xvfb beside a CI run) shares them with us. The display is ours only when the socket
// listening under that name is one of our server's open files.
namespace XDisplaySocket {

inline bool heldBy(qint64 pid, int display)
{
    QFile table(QStringLiteral("/proc/net/unix"));
    if (pid <= 0 || !table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray name = "@/tmp/.X11-unix/X" + QByteArray::number(display);
    QSet<QString> inodes;
    // "Num RefCount Protocol Flags Type St Inode Path"; flag 00010000 is a listening socket.
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 8 && f[7] == name && f[3] == "00010000")
            inodes.insert(QStringLiteral("socket:[%1]").arg(QString::fromLatin1(f[6])));
    }
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        if (inodes.contains(QFile::symLinkTarget(fd.absoluteFilePath()).section(QLatin1Char('/'), -1)))
            return true;
    }
    return false;
}

} // namespace XDisplaySocket
