#include "TableFiles.h"

#include "QuilletError.h"
#include "TClientDataSet.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kUnpackFolderPrefix = QStringLiteral(".quillet-sync-");

// Replaces the part from the last "." on; a name without "." gets the text appended.
QString replaceExtension(const QString &fileName, const QString &extension)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

} // namespace

TableFiles::TableFiles(QString folder, QString dataFile)
    : m_folder(std::move(folder))
    , m_dataFile(std::move(dataFile))
{
}

QString TableFiles::data() const
{
    return m_folder + m_dataFile;
}

QString TableFiles::list() const
{
    return m_folder + replaceExtension(m_dataFile, QStringLiteral("List.cds"));
}

QString TableFiles::tempData() const
{
    return m_folder + replaceExtension(m_dataFile, QStringLiteral("Temp.cds"));
}

QString TableFiles::tempList() const
{
    return m_folder + replaceExtension(m_dataFile, QStringLiteral("TempList.cds"));
}

QString TableFiles::importData() const
{
    return m_folder + replaceExtension(m_dataFile, QStringLiteral("SyncTemp.cds"));
}

QString TableFiles::importList() const
{
    return m_folder + replaceExtension(m_dataFile, QStringLiteral("SyncTempList.cds"));
}

QString TableFiles::importBackupOf(const QString &file)
{
    // The extension of the file's name only: a dot in a folder's name is none.
    const qsizetype name = file.lastIndexOf(QLatin1Char('/')) + 1;
    return file.left(name) + replaceExtension(file.mid(name), QStringLiteral(".cds.sav"));
}

QString TableFiles::unpackFolderTemplate() const
{
    return m_folder + kUnpackFolderPrefix + QStringLiteral("XXXXXX");
}

FileGroupSave TableFiles::save(bool listChanged, bool dataChanged) const
{
    return FileGroupSave(data() + QStringLiteral(".commit"),
        {{list(), list() + QStringLiteral(".bak"), listChanged ? tempList() : QString()},
            {data(), data() + QStringLiteral(".bak"), dataChanged ? tempData() : QString()}});
}

FileGroupSave TableFiles::importReplace(bool listNew, bool dataNew) const
{
    return FileGroupSave(data() + QStringLiteral(".sync.commit"),
        {{list(), importBackupOf(list()), listNew ? importList() : QString()},
            {data(), importBackupOf(data()), dataNew ? importData() : QString()}});
}

void TableFiles::recover() const
{
    // At most one of the two is pending: each recovers both before it starts.
    importReplace().recover();
    save(true, true).recover();
    // Decrypted copies of a package whose import was cut short.
    QDir folder(m_folder.isEmpty() ? QStringLiteral(".") : m_folder);
    const QStringList unpacked = folder.entryList({kUnpackFolderPrefix + QStringLiteral("??????")},
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : unpacked)
        QDir(folder.filePath(name)).removeRecursively();
}

void TableFiles::load(TClientDataSet *table, const QString &fileName, const std::function<QString()> &check)
{
    table->LoadFromFile(fileName);
    const QString problem = check();
    if (!problem.isEmpty())
        throw QuilletError(QStringLiteral("ファイル「%1」はこのまま使えないため読み込めません（%2）。")
                               .arg(QDir::toNativeSeparators(fileName), problem));
}
