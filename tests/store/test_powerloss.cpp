// The power-loss model: a save's calls on its folder are recorded in their order (strace: every
// open, write, flush, rename, link and removal, with the bytes written), then played against a
// model of the disk that keeps only what was flushed. At every point of the save, the power is cut:
// a file's unflushed writes are dropped, and of the folder's changes since its last flush each
// prefix in turn reaches the disk (none of them, the first, the first two, ... all of them). Every
// such disk is written out and the program's start must find the old state or the new one, whole
// and loadable; after the last call, the new one.

#include "SavePaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Decodes strace's -xx text: every byte as \xHH.
QByteArray unhex(QStringView text)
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

QList<Call> readTrace(const QString &log)
{
    static const QRegularExpression head(QStringLiteral("^(?:\\d+ +)?([a-z0-9_]+)\\((.*)\\) += (-?\\d+)"));
    static const QRegularExpression token(
        QStringLiteral("\"((?:\\\\x[0-9a-f]{2})*)\"(?:\\.\\.\\.)?|<((?:\\\\x[0-9a-f]{2})*)>|([A-Z_|]+)|(-?\\d+)"));
    QList<Call> calls;
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw);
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

// The disk of one folder as the model sees it: names to files, files to bytes, both as written
// (volatile) and as flushed (durable).
class DiskModel
{
public:
    explicit DiskModel(const QString &folder)
        : m_folder(QDir(folder).absolutePath() + QLatin1Char('/'))
    {
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            QFile f(m_folder + name);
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
        if (c.name == QLatin1String("openat")) {
            const QByteArray name = nameOf(c.strings.value(0));
            const long long fd = c.result;
            if (c.paths.value(c.paths.size() - 1) == m_folder.chopped(1).toUtf8()) {
                m_fds[fd] = {-1, 0};
                return true;
            }
            if (name.isEmpty())
                return false;
            if (!m_names.contains(name)) {
                if (!c.flags.contains(QLatin1String("O_CREAT")))
                    return false;
                const int inode = m_next++;
                m_volatile[inode] = m_durable[inode] = QByteArray(); // nothing of it flushed yet
                apply(m_names, {Op::Create, name, {}, inode});
                m_pending << Op {Op::Create, name, {}, inode};
            } else if (c.flags.contains(QLatin1String("O_TRUNC"))) {
                m_volatile[m_names[name]].clear();
            }
            m_fds[fd] = {m_names[name], 0};
            return true;
        }
        if (c.name == QLatin1String("write") || c.name == QLatin1String("pwrite64")) {
            const long long fd = c.numbers.value(0, -1);
            if (!m_fds.contains(fd) || m_fds[fd].inode < 0)
                return false;
            Open &open = m_fds[fd];
            QByteArray &bytes = m_volatile[open.inode];
            const QByteArray data = c.strings.value(0).left(c.result);
            const qsizetype at = c.name == QLatin1String("pwrite64") ? c.numbers.value(2, 0) : open.offset;
            if (bytes.size() < at + data.size())
                bytes.resize(at + data.size(), '\0');
            bytes.replace(at, data.size(), data);
            if (c.name == QLatin1String("write"))
                open.offset = at + data.size();
            return true;
        }
        if (c.name == QLatin1String("ftruncate")) {
            const long long fd = c.numbers.value(0, -1);
            if (!m_fds.contains(fd) || m_fds[fd].inode < 0)
                return false;
            m_volatile[m_fds[fd].inode].resize(c.numbers.value(1, 0), '\0');
            return true;
        }
        if (c.name == QLatin1String("fsync") || c.name == QLatin1String("fdatasync")) {
            const long long fd = c.numbers.value(0, -1);
            if (!m_fds.contains(fd))
                return false;
            if (m_fds[fd].inode < 0) {
                m_flushedNames = m_names;
                m_pending.clear();
            } else {
                m_durable[m_fds[fd].inode] = m_volatile[m_fds[fd].inode];
            }
            return true;
        }
        if (c.name == QLatin1String("close")) {
            m_fds.remove(c.numbers.value(0, -1));
            return false;
        }
        if (c.name == QLatin1String("rename") || c.name == QLatin1String("renameat")
            || c.name == QLatin1String("renameat2") || c.name == QLatin1String("link")
            || c.name == QLatin1String("linkat")) {
            const QByteArray from = nameOf(c.strings.value(0)), to = nameOf(c.strings.value(1));
            if (from.isEmpty() || to.isEmpty() || !m_names.contains(from))
                return false;
            const Op op {c.name.startsWith(QLatin1String("link")) ? Op::Link : Op::Rename, from, to, m_names[from]};
            apply(m_names, op);
            m_pending << op;
            return true;
        }
        if (c.name == QLatin1String("unlink") || c.name == QLatin1String("unlinkat")) {
            const QByteArray name = nameOf(c.strings.value(0));
            if (name.isEmpty() || !m_names.contains(name))
                return false;
            const Op op {Op::Remove, name, {}, m_names[name]};
            apply(m_names, op);
            m_pending << op;
            return true;
        }
        return false;
    }

    // The disks a power cut now may leave: each prefix of the folder's unflushed changes, with only
    // flushed bytes in every file.
    QList<QMap<QByteArray, QByteArray>> cuts() const
    {
        QList<QMap<QByteArray, QByteArray>> disks;
        QHash<QByteArray, int> names = m_flushedNames;
        for (qsizetype j = 0; j <= m_pending.size(); ++j) {
            if (j > 0)
                apply(names, m_pending.at(j - 1));
            QMap<QByteArray, QByteArray> disk;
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
    };
    struct Open
    {
        int inode; // -1: the folder
        qsizetype offset;
    };

    static void apply(QHash<QByteArray, int> &names, const Op &op)
    {
        switch (op.kind) {
        case Op::Create:
            names[op.from] = op.inode;
            break;
        case Op::Rename:
            names[op.to] = op.inode;
            names.remove(op.from);
            break;
        case Op::Link:
            names[op.to] = op.inode;
            break;
        case Op::Remove:
            names.remove(op.from);
            break;
        }
    }

    // The name within the folder of a path of it; empty for any other path.
    QByteArray nameOf(const QByteArray &path) const
    {
        const QByteArray folder = m_folder.toUtf8();
        if (!path.startsWith(folder) || path.indexOf('/', folder.size()) >= 0)
            return {};
        return path.mid(folder.size());
    }

    QString m_folder;
    int m_next = 0;
    QHash<int, QByteArray> m_volatile;
    QHash<int, QByteArray> m_durable;
    QHash<QByteArray, int> m_names;
    QHash<QByteArray, int> m_flushedNames;
    QList<Op> m_pending;
    QHash<long long, Open> m_fds;
};

} // namespace

class PowerLoss : public SavePathTest
{
};

TEST_F(PowerLoss, EveryCutOfEverySaveLeavesTheOldStateOrTheNewOne)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    ASSERT_FALSE(strace.isEmpty()) << "strace is installed by scripts/install-deps.sh";
    int totalPoints = 0, totalStates = 0, totalWrong = 0;
    const QList<SavePath> paths = savePaths();
    for (const SavePath &path : paths) {
        const QString folder = this->path(QStringLiteral("%1/").arg(QLatin1String(path.name)));
        QDir().mkpath(folder);
        path.prepare(folder);
        DiskModel disk(folder);
        QProcess traced;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ASAN_OPTIONS"),
            env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        traced.setProcessEnvironment(env);
        traced.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString log = this->path(QStringLiteral("%1.trace").arg(QLatin1String(path.name)));
        traced.start(strace,
            QStringList {"-f", "-y", "-xx", "-s", "16777216", "-o", log, "-e",
                "trace=openat,write,pwrite64,ftruncate,fsync,fdatasync,close,rename,renameat,"
                "renameat2,link,linkat,unlink,unlinkat",
                QString::fromUtf8(SAVE_LOOP_PATH)}
                + path.arguments(folder));
        ASSERT_TRUE(traced.waitForFinished(60000));
        ASSERT_EQ(traced.exitCode(), 0) << path.name << ": the traced save failed";

        int points = 0, states = 0, wrong = 0;
        QSet<QByteArray> seen; // a disk checked once
        const QString cut = this->path(QStringLiteral("cut/"));
        const auto checkCuts = [&](bool last) {
            ++points;
            for (const QMap<QByteArray, QByteArray> &files : disk.cuts()) {
                QCryptographicHash hash(QCryptographicHash::Sha256);
                for (auto it = files.cbegin(); it != files.cend(); ++it) {
                    hash.addData(it.key() + '\0' + QByteArray::number(it.value().size()) + '\0');
                    hash.addData(it.value());
                }
                if (seen.contains(hash.result()) && !last)
                    continue;
                seen.insert(hash.result());
                QDir(cut).removeRecursively();
                QDir().mkpath(cut);
                for (auto it = files.cbegin(); it != files.cend(); ++it) {
                    QFile f(cut + QString::fromUtf8(it.key()));
                    f.open(QIODevice::WriteOnly);
                    f.write(it.value());
                    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                }
                ++states;
                const QString why = path.check(cut, last);
                if (!why.isEmpty()) {
                    ++wrong;
                    QStringList names;
                    for (auto it = files.cbegin(); it != files.cend(); ++it)
                        names << QStringLiteral("%1(%2)").arg(QString::fromUtf8(it.key())).arg(it.value().size());
                    ADD_FAILURE() << path.name << ": power cut at point " << points << ": " << why.toStdString()
                                  << "; disk: " << names.join(QLatin1Char(' ')).toStdString();
                }
            }
        };
        checkCuts(false); // before the first call
        for (const Call &call : readTrace(log)) {
            if (disk.play(call))
                checkCuts(false);
        }
        checkCuts(true); // everything flushed: the new state
        std::printf("power cuts of the %s: %d points, %d disks checked, %d wrong\n", path.name, points, states, wrong);
        EXPECT_GT(points, 10) << path.name << ": the trace was read";
        totalPoints += points;
        totalStates += states;
        totalWrong += wrong;
    }
    std::printf("power cuts: %lld paths, %d points, %d disks checked, %d wrong\n", static_cast<long long>(paths.size()),
        totalPoints, totalStates, totalWrong);
    EXPECT_EQ(totalWrong, 0);
}
