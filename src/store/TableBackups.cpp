#include "TableBackups.h"

#include "DurableFile.h"
#include "FileGroupSave.h"
#include "LinkedFile.h"
#include "QuilletError.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstring>

TableBackups::TableBackups(TableFiles files)
    : m_files(std::move(files))
{
}

QStringList TableBackups::restorable() const
{
    // Offered only where the data file is gone: a list backup alone beside the data file of a
    // later save would pair the entries with another save's items.
    QStringList backups;
    if (LinkedFile::present(m_files.data()) || !QFileInfo(TableFiles::backupOf(m_files.data())).isFile())
        return backups;
    if (!LinkedFile::present(m_files.list()) && QFileInfo(TableFiles::backupOf(m_files.list())).isFile())
        backups << TableFiles::backupOf(m_files.list());
    backups << TableFiles::backupOf(m_files.data());
    return backups;
}

QString TableBackups::question() const
{
    QStringList lines;
    for (const QString &backup : restorable()) {
        const QDateTime saved = QFileInfo(backup).lastModified();
        lines << QStringLiteral("%1（%2）")
                     .arg(QDir::toNativeSeparators(backup), saved.toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    }
    return QStringLiteral(
        "データファイルが見つかりませんが、バックアップがあります。\n%1\nバックアップから復元しますか？")
        .arg(lines.join(QLatin1Char('\n')));
}

void TableBackups::restore() const
{
    const QStringList backups = restorable();
    if (backups.isEmpty())
        return;
    const bool list = backups.contains(TableFiles::backupOf(m_files.list()));
    const bool data = backups.contains(TableFiles::backupOf(m_files.data()));
    // Copies of the backups as the save's temporary files; the save then puts them in place, and
    // keeps the backups, for there is no file to take their place.
    const FileLock lock = m_files.lock();
    m_files.recover(); // a save or an import cut short first, as everywhere
    FileGroupSave save = m_files.save(list, data);
    const auto copy = [](const QString &from, const QString &to) {
        if (const int error = DurableFile::copyPrivate(from, to))
            throw QuilletError(QStringLiteral("バックアップ「%1」から復元できません（%2）。")
                                   .arg(QDir::toNativeSeparators(from), QString::fromLocal8Bit(std::strerror(error))));
    };
    try {
        if (list)
            copy(TableFiles::backupOf(m_files.list()), m_files.tempList());
        if (data)
            copy(TableFiles::backupOf(m_files.data()), m_files.tempData());
    } catch (...) {
        QFile::remove(m_files.tempList());
        QFile::remove(m_files.tempData());
        throw;
    }
    save.commit();
}
