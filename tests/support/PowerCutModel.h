#pragma once

// The power-loss model of the crash tests: a run's calls on a folder, recorded by strace (-f -y -xx
// and the full bytes written), played against a model of the disk that keeps only what was flushed.
// A file's bytes are on disk once the file was flushed; a change of a folder (a new, renamed or
// removed name) once that folder was flushed. A power cut at a point leaves every flushed change and
// a prefix of the changes not flushed yet (none of them, the first, the first two, ... all), each
// file with its flushed bytes only. Folders below the folder (an unpacked package) are modelled too.

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QFileInfo>

#include <functional>
#include <optional>

namespace PowerCut {

// The environment of a run under strace. LeakSanitizer stops the world through ptrace, which a
// process that strace already traces refuses: in the sanitizer build its check would fail every run.
inline QProcessEnvironment tracedEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = QStringLiteral("ASAN_OPTIONS");
    env.insert(asan, env.value(asan) + QStringLiteral(":detect_leaks=0"));
    return env;
}

// The calls a recording traces.
inline QString tracedCalls()
{
    return QStringLiteral("trace=openat,write,pwrite64,ftruncate,fsync,fdatasync,close,rename,renameat,renameat2,link,"
                          "linkat,unlink,unlinkat");
}

// Decodes strace's -xx text: every byte as \xHH.
inline QByteArray unhex(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 4);
    for (qsizetype i = 0; i + 3 < text.size(); i += 4) {
        if (text[i] != u'\\' || text[i + 1] != u'x')
            break;
        bytes.append(static_cast<char>(text.mid(i + 2, 2).toString().toInt(nullptr, 16)));
    }
    return bytes;
}

// One recorded call: its name, its decoded string and descriptor arguments, its result.
struct Call
{
    QString name;
    QList<QByteArray> strings; // "..." arguments, decoded
    QList<QByteArray> paths; // <...> descriptor paths, decoded, in order (the result's last)
    QList<long long> numbers; // plain numbers: descriptors, lengths, offsets
    QString flags;
    long long result = -1;
};

inline QList<Call> readTrace(const QString &log)
{
    static const QRegularExpression head(QStringLiteral("^(?:\\d+ +)?([a-z0-9_]+)\\((.*)\\) += (-?\\d+)"));
    static const QRegularExpression token(
        QStringLiteral("\"((?:\\\\x[0-9a-f]{2})*)\"(?:\\.\\.\\.)?|<((?:\\\\x[0-9a-f]{2})*)>|([A-Z_|]+)|(-?\\d+)"));
    // A call that another thread's call interrupted is written in two lines, "PID name(args
    // <unfinished ...>" and later "PID <... name resumed>rest": they are joined into one.
    static const QRegularExpression unfinished(QStringLiteral("^(\\d+) (.*) <unfinished \\.\\.\\.>$"));
    static const QRegularExpression resumed(QStringLiteral("^(\\d+) <\\.\\.\\. [a-z0-9_]+ resumed>(.*)$"));
    QHash<QString, QString> pending; // by process id
    QList<Call> calls;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        QString line = QString::fromLatin1(raw);
        if (const QRegularExpressionMatch u = unfinished.match(line); u.hasMatch()) {
            pending.insert(u.captured(1), u.captured(1) + u' ' + u.captured(2));
            continue;
        }
        if (const QRegularExpressionMatch r = resumed.match(line); r.hasMatch())
            line = pending.take(r.captured(1)) + r.captured(2);
        const QRegularExpressionMatch m = head.match(line);
        if (!m.hasMatch())
            continue;
        Call call;
        call.name = m.captured(1);
        call.result = m.captured(3).toLongLong();
        auto it = token.globalMatch(line.mid(m.capturedStart(2)));
        while (it.hasNext()) {
            const QRegularExpressionMatch t = it.next();
            if (t.capturedLength(1) > 0 || t.captured(0).startsWith(u'"'))
                call.strings << unhex(t.capturedView(1));
            else if (t.captured(0).startsWith(u'<'))
                call.paths << unhex(t.capturedView(2));
            else if (t.capturedLength(3) > 0)
                call.flags += t.captured(3) + u'|';
            else
                call.numbers << t.captured(4).toLongLong();
        }
        calls << call;
    }
    return calls;
}

// A disk: relative names (with "/" below the folder) to bytes.
using Disk = QMap<QByteArray, QByteArray>;

class DiskModel
{
public:
    explicit DiskModel(const QString &folder)
        : m_folder(QDir(folder).absolutePath().toUtf8())
    {
        const QDir root(folder);
        for (const QString &name : root.entryList(QDir::Files | QDir::Hidden)) {
            QFile f(root.filePath(name));
            f.open(QIODevice::ReadOnly);
            const int inode = m_next++;
            m_volatile[inode] = m_durable[inode] = f.readAll();
            m_names[name.toUtf8()] = inode;
        }
        m_flushedNames = m_names;
    }

    // Plays one call; false when it is not one of the folder's.
    bool play(const Call &c)
    {
        if (c.result < 0)
            return false;
        const long long fd = c.numbers.value(0, -1);
        if (c.name == QLatin1String("openat")) {
            const std::optional<QByteArray> opened = nameOf(c.paths.value(c.paths.size() - 1));
            if (!opened)
                return false;
            if (opened->isEmpty() || c.flags.contains(QLatin1String("O_DIRECTORY"))) {
                m_fds[c.result] = {-1, 0, *opened};
                return true;
            }
            const QByteArray &name = *opened;
            if (!m_names.contains(name)) {
                if (!c.flags.contains(QLatin1String("O_CREAT")))
                    return false;
                const int inode = m_next++;
                m_volatile[inode] = m_durable[inode] = QByteArray(); // nothing of it flushed yet
                change({Op::Create, {}, name, inode});
            } else if (c.flags.contains(QLatin1String("O_TRUNC"))) {
                m_volatile[m_names[name]].clear();
            }
            m_fds[c.result] = {m_names[name], 0, {}};
            return true;
        }
        if (c.name == QLatin1String("close")) {
            m_fds.remove(fd);
            return false;
        }
        if (!c.name.contains(QLatin1String("link")) && !c.name.startsWith(QLatin1String("rename"))) {
            if (!m_fds.contains(fd))
                return false;
            Open &open = m_fds[fd];
            if (c.name == QLatin1String("fsync") || c.name == QLatin1String("fdatasync")) {
                if (open.inode < 0)
                    flushFolder(open.folder);
                else
                    m_durable[open.inode] = m_volatile[open.inode];
                return true;
            }
            if (open.inode < 0)
                return false;
            QByteArray &bytes = m_volatile[open.inode];
            if (c.name == QLatin1String("ftruncate")) {
                bytes.resize(c.numbers.value(1, 0), '\0');
                return true;
            }
            const bool positioned = c.name == QLatin1String("pwrite64");
            const QByteArray data = c.strings.value(0).left(c.result);
            const qsizetype at = positioned ? c.numbers.value(2, 0) : open.offset;
            if (bytes.size() < at + data.size())
                bytes.resize(at + data.size(), '\0');
            bytes.replace(at, data.size(), data);
            if (!positioned)
                open.offset = at + data.size();
            return true;
        }
        if (c.name.startsWith(QLatin1String("unlink"))) {
            const std::optional<QByteArray> name = nameOf(c.strings.value(0));
            if (!name || !m_names.contains(*name))
                return false;
            change({Op::Remove, *name, {}, m_names[*name]});
            return true;
        }
        const std::optional<QByteArray> from = nameOf(c.strings.value(0)), to = nameOf(c.strings.value(1));
        if (!from || !to || !m_names.contains(*from))
            return false;
        change({c.name.startsWith(QLatin1String("link")) ? Op::Link : Op::Rename, *from, *to, m_names[*from]});
        return true;
    }

    // The disks a power cut now may leave.
    QList<Disk> cuts() const
    {
        QList<Disk> disks;
        QHash<QByteArray, int> names = m_flushedNames;
        for (qsizetype j = 0; j <= m_pending.size(); ++j) {
            if (j > 0)
                apply(names, m_pending.at(j - 1));
            Disk disk;
            for (auto it = names.cbegin(); it != names.cend(); ++it)
                disk.insert(it.key(), m_durable.value(it.value()));
            disks << disk;
        }
        return disks;
    }

private:
    struct Op
    {
        enum Kind
        {
            Create,
            Rename,
            Link,
            Remove
        } kind;
        QByteArray from;
        QByteArray to;
        int inode;
        QSet<QByteArray> folders = {}; // still to flush before the change is on disk
    };
    struct Open
    {
        int inode; // -1: a folder
        qsizetype offset;
        QByteArray folder;
    };

    static QByteArray folderOf(const QByteArray &name)
    {
        const qsizetype slash = name.lastIndexOf('/');
        return slash < 0 ? QByteArray() : name.left(slash);
    }

    // A change is on disk once the folders of its names are flushed. A rename between two folders is
    // two changes: the new name (on disk with its folder) and the old name's removal (with its own).
    void change(Op op)
    {
        if (op.kind == Op::Rename && folderOf(op.from) != folderOf(op.to)) {
            change({Op::Link, op.from, op.to, op.inode});
            change({Op::Remove, op.from, {}, op.inode});
            return;
        }
        op.folders.insert(folderOf(op.kind == Op::Remove ? op.from : op.to));
        if (op.kind == Op::Rename)
            op.folders.insert(folderOf(op.from));
        apply(m_names, op);
        m_pending << op;
    }

    void flushFolder(const QByteArray &folder)
    {
        for (Op &op : m_pending)
            op.folders.remove(folder);
        // Changes whose folders are all flushed are on disk, in their order.
        for (qsizetype i = 0; i < m_pending.size();) {
            if (m_pending.at(i).folders.isEmpty()) {
                apply(m_flushedNames, m_pending.at(i));
                m_pending.removeAt(i);
            } else {
                ++i;
            }
        }
    }

    static void apply(QHash<QByteArray, int> &names, const Op &op)
    {
        if (op.kind == Op::Rename || op.kind == Op::Remove)
            names.remove(op.from);
        if (op.kind != Op::Remove)
            names[op.to] = op.inode;
    }

    // The name below the folder of a path of it ("" for the folder itself); none for other paths.
    std::optional<QByteArray> nameOf(const QByteArray &path) const
    {
        if (path == m_folder)
            return QByteArray();
        if (!path.startsWith(m_folder + '/'))
            return std::nullopt;
        return path.mid(m_folder.size() + 1);
    }

    QByteArray m_folder;
    int m_next = 0;
    QHash<int, QByteArray> m_volatile;
    QHash<int, QByteArray> m_durable;
    QHash<QByteArray, int> m_names;
    QHash<QByteArray, int> m_flushedNames;
    QList<Op> m_pending;
    QHash<long long, Open> m_fds;
};

struct Figures
{
    int points = 0;
    int disks = 0;
    int wrong = 0;
};

// Plays the recorded run on the model of the folder as it was before it, cuts the power before the
// first call, after each call of the folder's and after the last one, writes every disk not seen yet
// out to cutFolder and checks it: check(cutFolder, last) says what is wrong, empty when nothing is.
// Each wrong disk is reported through report(point, why, files).
inline Figures checkCuts(DiskModel &disk, const QString &log, const QString &cutFolder,
    const std::function<QString(const QString &, bool)> &check,
    const std::function<void(int, const QString &, const QString &)> &report)
{
    Figures figures;
    QSet<QByteArray> seen;
    const auto cutNow = [&](bool last) {
        ++figures.points;
        for (const Disk &files : disk.cuts()) {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            for (auto it = files.cbegin(); it != files.cend(); ++it) {
                hash.addData(it.key() + '\0' + QByteArray::number(it.value().size()) + '\0');
                hash.addData(it.value());
            }
            if (seen.contains(hash.result()) && !last)
                continue;
            seen.insert(hash.result());
            QDir(cutFolder).removeRecursively();
            QDir().mkpath(cutFolder);
            QStringList names;
            for (auto it = files.cbegin(); it != files.cend(); ++it) {
                const QString name = QString::fromUtf8(it.key());
                QDir(cutFolder).mkpath(QFileInfo(name).path());
                QFile f(QDir(cutFolder).filePath(name));
                f.open(QIODevice::WriteOnly);
                f.write(it.value());
                f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                names << QStringLiteral("%1(%2)").arg(name).arg(it.value().size());
            }
            ++figures.disks;
            const QString why = check(cutFolder, last);
            if (!why.isEmpty()) {
                ++figures.wrong;
                report(figures.points, why, names.join(QLatin1Char(' ')));
            }
        }
    };
    cutNow(false);
    for (const Call &call : readTrace(log)) {
        if (disk.play(call))
            cutNow(false);
    }
    cutNow(true);
    return figures;
}

} // namespace PowerCut
