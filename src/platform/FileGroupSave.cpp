#include "FileGroupSave.h"

#include "DurableFile.h"
#include "QuilletError.h"
#include "ReplacingFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The commit record: a header, one step a line (names within the folder, tab-separated), an end
// line. It is written whole under another name and renamed into place, so it is complete or absent.
const QByteArray kHeader = "Quillet commit 1";
const QByteArray kEnd = "end";
const QByteArray kRename = "rename";
const QByteArray kRemove = "remove";

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString native(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

QByteArray encoded(const QString &fileName)
{
    return QFile::encodeName(fileName);
}

bool present(const QString &fileName)
{
    struct stat st;
    return ::lstat(encoded(fileName).constData(), &st) == 0;
}

QString newBackupOf(const QString &backup)
{
    return backup + QStringLiteral(".new");
}

// The backup-to-be: a second name of the file when the file is ours alone and private, so that it
// costs no space; otherwise a private copy, so that the backup is never readable by others and the
// user's file keeps its mode.
void makeBackup(const QString &target, const QString &backup, const QString &newBackup)
{
    struct stat st;
    const QByteArray from = encoded(target);
    if (::lstat(from.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == 0600
        && st.st_uid == ::geteuid() && ::link(from.constData(), encoded(newBackup).constData()) == 0)
        return;
    if (const int error = DurableFile::copyPrivate(target, newBackup))
        throw QuilletError(
            QStringLiteral("バックアップ「%1」を作成できません（%2）。").arg(native(backup), reason(error)));
}

// The backup about to be replaced, under a second name that outlives the replacement.
void retire(const QString &backup, const QString &retired)
{
    const QByteArray name = encoded(retired);
    ::unlink(name.constData());
    (void)::link(encoded(backup).constData(), name.constData());
}

// A member's name in the commit record: its name when it lies in the record's folder, its full path
// when it lies in another (a file reached through a link to another folder).
QString recordName(const QString &recordFolder, const QString &fileName)
{
    const QFileInfo info(fileName);
    return info.absolutePath() == recordFolder ? info.fileName() : info.absoluteFilePath();
}

} // namespace

FileGroupSave::FileGroupSave(QString commitRecord, QList<Member> members, QStringList removable)
    : m_record(std::move(commitRecord))
    , m_members(std::move(members))
    , m_removable(std::move(removable))
{
}

void FileGroupSave::removeNewBackups()
{
    for (const Member &m : m_members)
        QFile::remove(newBackupOf(m.backup));
}

void FileGroupSave::discardLeftovers()
{
    QFile::remove(m_record + QStringLiteral(".new"));
    removeNewBackups();
    for (const Member &m : m_members) {
        if (!m.temp.isEmpty())
            QFile::remove(m.temp);
    }
}

// The steps of the commit record, checked. Raises QuilletError when it is damaged or not ours.
QList<FileGroupSave::Step> FileGroupSave::readRecord() const
{
    const QString folder = QFileInfo(m_record).absolutePath();
    const auto damaged = [&](const QString &why) {
        return QuilletError(
            QStringLiteral("保存の記録「%1」を読み込めません（%2）。データファイルはそのまま残してあります。")
                .arg(native(m_record), why));
    };
    // Only the files of this group may be named: a record that names others is not ours.
    QSet<QString> names;
    for (const Member &m : m_members) {
        names << recordName(folder, m.target) << recordName(folder, m.backup)
              << recordName(folder, newBackupOf(m.backup));
        if (!m.temp.isEmpty())
            names << recordName(folder, m.temp);
    }
    for (const QString &file : m_removable)
        names << recordName(folder, file);

    QFile file(m_record);
    if (!file.open(QIODevice::ReadOnly))
        throw damaged(file.errorString());
    const QByteArray bytes = file.read(64 * 1024);
    const QList<QByteArray> lines = bytes.split('\n');
    // The last line ends with a line break, so the split leaves an empty piece after "end".
    if (lines.size() < 3 || lines.first() != kHeader || lines.at(lines.size() - 2) != kEnd || !lines.last().isEmpty())
        throw damaged(QStringLiteral("記録が不完全です"));
    QList<Step> steps;
    for (qsizetype i = 1; i < lines.size() - 2; ++i) {
        const QList<QByteArray> parts = lines.at(i).split('\t');
        Step step;
        step.kind = parts.value(0);
        step.from = QString::fromUtf8(parts.value(1));
        step.to = parts.size() > 2 ? QString::fromUtf8(parts.value(2)) : QString();
        const bool known = (step.kind == kRename && parts.size() == 3 && names.contains(step.to))
            || (step.kind == kRemove && parts.size() == 2);
        if (!known || !names.contains(step.from))
            throw damaged(QStringLiteral("%1 行目を読めません").arg(i + 1));
        steps.append(step);
    }
    return steps;
}

QString FileGroupSave::pendingContentOf(const QString &target) const
{
    if (!present(m_record))
        return target;
    const QDir dir(QFileInfo(m_record).absolutePath());
    QString content = target;
    try {
        for (const Step &step : readRecord()) {
            if (step.kind == kRename && dir.filePath(step.to) == QFileInfo(target).absoluteFilePath()
                && present(dir.filePath(step.from)))
                content = dir.filePath(step.from);
        }
    } catch (const QuilletError &) {
        return target;
    }
    return content;
}

void FileGroupSave::recover()
{
    if (!present(m_record)) {
        discardLeftovers();
        return;
    }
    const QString folder = QFileInfo(m_record).absolutePath();
    const QList<Step> steps = readRecord();

    const QDir dir(folder);
    for (const Step &step : steps) {
        const QByteArray from = encoded(dir.filePath(step.from));
        if (step.kind == kRemove) {
            if (::unlink(from.constData()) != 0 && errno != ENOENT)
                throw QuilletError(QStringLiteral("保存を完了できません。「%1」を削除できません（%2）。")
                                       .arg(native(dir.filePath(step.from)), reason(errno)));
        } else if (present(dir.filePath(step.from))) { // absent: this step was done before
            if (::rename(from.constData(), encoded(dir.filePath(step.to)).constData()) != 0)
                throw QuilletError(
                    QStringLiteral("保存を完了できません。「%1」を「%2」に置き換えられません（%3）。")
                        .arg(native(dir.filePath(step.from)), native(dir.filePath(step.to)), reason(errno)));
        }
    }
    syncFolders();
    ::unlink(encoded(m_record).constData());
    DurableFile::syncFolderOf(m_record);
    discardLeftovers();
}

void FileGroupSave::syncFolders() const
{
    QStringList folders {QFileInfo(m_record).absolutePath()};
    for (const Member &m : m_members) {
        const QString folder = QFileInfo(m.target).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    for (const QString &folder : folders)
        DurableFile::syncFolderOf(QDir(folder).filePath(QStringLiteral(".")));
}

void FileGroupSave::commit()
{
    commit(true);
}

void FileGroupSave::commitWithoutBackups()
{
    commit(false);
}

void FileGroupSave::commit(bool keepBackups)
{
    const QString folder = QFileInfo(m_record).absolutePath();
    const auto nameOf = [&](const QString &fileName) { return recordName(folder, fileName).toUtf8(); };
    QByteArray record = kHeader + '\n';
    try {
        removeNewBackups();
        for (const Member &m : m_members) {
            if (!keepBackups) {
                record += kRemove + '\t' + nameOf(m.backup) + '\n';
                continue;
            }
            // A backup is replaced only by the file that takes its place: without a file, the backup
            // there is (perhaps the only copy of the user's data left) stays as it is.
            if (present(m.target)) {
                if (!m.retired.isEmpty() && !m.temp.isEmpty())
                    retire(m.backup, m.retired);
                makeBackup(m.target, m.backup, newBackupOf(m.backup));
                record += kRename + '\t' + nameOf(newBackupOf(m.backup)) + '\t' + nameOf(m.backup) + '\n';
            }
        }
        if (!keepBackups) {
            for (const QString &file : m_removable)
                record += kRemove + '\t' + nameOf(file) + '\n';
        }
        for (const Member &m : m_members) {
            if (!m.temp.isEmpty())
                record += kRename + '\t' + nameOf(m.temp) + '\t' + nameOf(m.target) + '\n';
        }
        record += kEnd + '\n';

        // The new names must be on disk before the record that refers to them.
        syncFolders();
        int error = 0;
        ReplacingFileWriter writer(m_record, error, m_record + QStringLiteral(".new"));
        if (error == 0)
            error = writer.writeBytes(record.constData(), static_cast<size_t>(record.size()));
        if (error == 0)
            error = writer.put();
        if (error != 0) {
            // A record whose name is not known to be on disk does not count: the save is undone.
            if (writer.committed())
                ::unlink(encoded(m_record).constData());
            throw QuilletError(QStringLiteral("保存を確定できません（%1）。").arg(reason(error)));
        }
        m_committed = true; // the commit point
    } catch (...) {
        removeNewBackups();
        for (const Member &m : m_members) {
            if (!m.temp.isEmpty())
                QFile::remove(m.temp);
        }
        throw;
    }
    try {
        recover();
    } catch (const QuilletError &e) {
        throw QuilletError(QStringLiteral("%1\n保存した内容は次の起動時に反映されます。").arg(e.message()));
    }
}
