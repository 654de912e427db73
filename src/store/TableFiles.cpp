/*
 * Derives the names of the files that go with a pair of table files from one folder and data file
 * name, and sets up the group saves that replace the pair. Links are resolved, so that working
 * files lie in the folder of the real file. A change takes lock(), runs recover(), writes to the
 * temporary names and then commits the group, as TableBackups::restore does. write and load choose
 * between the sealed and the plain form of a table.
 */
#include "TableFiles.h"

#include "DataSealing.h"
#include "LinkedFile.h"
#include "QuilletError.h"
#include "TClientDataSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kUnpackFolderPrefix = QStringLiteral(".quillet-sync-");

// A name of the save's own in the folder of the file that fileName stands for.
QString beside(const QString &fileName, const QString &name)
{
    // Cutting off the name keeps the folder part as given: data/My.cds with MyTemp.cds gives
    // data/MyTemp.cds, and a bare name stays bare. For a link the folder of its target counts
    // instead.
    if (!QFileInfo(fileName).isSymLink())
        return fileName.left(fileName.size() - QFileInfo(fileName).fileName().size()) + name;
    return QFileInfo(LinkedFile::target(fileName)).absolutePath() + QLatin1Char('/') + name;
}

} // namespace

TableFiles::TableFiles(QString folder, QString dataFile)
    : m_folder(std::move(folder))
    , m_dataFile(std::move(dataFile))
{
}

QString TableFiles::data() const
{
    return LinkedFile::target(m_folder + m_dataFile);
}

QString TableFiles::list() const
{
    return LinkedFile::target(listName());
}

// Beside the data file's target, so that the unpacked files are renamed into place on its disk.
QString TableFiles::unpackFolder() const
{
    return beside(m_folder + m_dataFile, QString());
}

QString TableFiles::listName() const
{
    // Left unresolved, because beside has to see the link itself; My.cds gives MyList.cds.
    return m_folder + replaceExtension(m_dataFile, QStringLiteral("List.cds"));
}

QString TableFiles::tempData() const
{
    return beside(m_folder + m_dataFile, replaceExtension(m_dataFile, QStringLiteral("Temp.cds")));
}

QString TableFiles::tempList() const
{
    return beside(listName(), replaceExtension(m_dataFile, QStringLiteral("TempList.cds")));
}

QString TableFiles::spareData() const
{
    return beside(m_folder + m_dataFile, replaceExtension(m_dataFile, QStringLiteral("Spare.cds")));
}

QString TableFiles::spareList() const
{
    return beside(listName(), replaceExtension(m_dataFile, QStringLiteral("SpareList.cds")));
}

QString TableFiles::importData() const
{
    return beside(m_folder + m_dataFile, replaceExtension(m_dataFile, QStringLiteral("SyncTemp.cds")));
}

QString TableFiles::importList() const
{
    return beside(listName(), replaceExtension(m_dataFile, QStringLiteral("SyncTempList.cds")));
}

QString TableFiles::replaceExtension(const QString &fileName, const QString &extension)
{
    // Expects a name without a folder. The last dot counts: My.v2.cds with List.cds gives
    // My.v2List.cds; without a dot the extension is appended.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

QString TableFiles::backupOf(const QString &file)
{
    return file + QStringLiteral(".bak");
}

QString TableFiles::importBackupOf(const QString &file)
{
    // The extension of the file's name only: a dot in a folder's name is none.
    const qsizetype name = file.lastIndexOf(QLatin1Char('/')) + 1;
    // For /a.b/My.cds name is 5 and the result is /a.b/My.cds.sav; without a slash name is 0 and
    // the whole text is the file's name.
    return file.left(name) + replaceExtension(file.mid(name), QStringLiteral(".cds.sav"));
}

QString TableFiles::unpackFolderTemplate() const
{
    // recover looks for this prefix followed by six characters, so the number of X and its pattern
    // must change together.
    return unpackFolder() + kUnpackFolderPrefix + QStringLiteral("XXXXXX");
}

FileGroupSave TableFiles::save(bool listChanged, bool dataChanged, bool keepSpares) const
{
    // An unchanged table gets an empty temporary name. The commit file is named differently from
    // that of importReplace, which keeps an unfinished save apart from an unfinished import.
    return FileGroupSave(data() + QStringLiteral(".commit"),
        {{list(), backupOf(list()), listChanged ? tempList() : QString(), keepSpares ? spareList() : QString()},
            {data(), backupOf(data()), dataChanged ? tempData() : QString(), keepSpares ? spareData() : QString()}},
        {importBackupOf(list()), importBackupOf(data()), spareList(), spareData()});
}

FileGroupSave TableFiles::rewrite() const
{
    return save(true, true);
}

FileGroupSave TableFiles::importReplace(bool listNew, bool dataNew) const
{
    return FileGroupSave(data() + QStringLiteral(".sync.commit"),
        {{list(), importBackupOf(list()), listNew ? importList() : QString()},
            {data(), importBackupOf(data()), dataNew ? importData() : QString()}});
}

FileLock TableFiles::lock() const
{
    return FileLock(QFileInfo(data()).absolutePath(),
        QStringLiteral("他の Quillet がデータファイル「%1」を保存中です。しばらくしてからもう一度お試しください。")
            .arg(QDir::toNativeSeparators(data())));
}

void TableFiles::recover() const
{
    const FileLock held = lock();
    // At most one of the two is pending: each recovers both before it starts.
    importReplace().recover();
    save(true, true).recover();
    // Decrypted copies of a package whose import was cut short.
    QDir folder(unpackFolder().isEmpty() ? QStringLiteral(".") : unpackFolder());
    // Hidden is needed for the leading dot, and NoSymLinks keeps a link of such a name out of the
    // removal.
    const QStringList unpacked = folder.entryList({kUnpackFolderPrefix + QStringLiteral("??????")},
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : unpacked)
        QDir(folder.filePath(name)).removeRecursively();
}

void TableFiles::removeSpares() const
{
    QFile::remove(spareList());
    QFile::remove(spareData());
}

void TableFiles::write(const TClientDataSet *table, const QString &fileName, const QString &current,
    const DataSealing &sealing, const QString &spare)
{
    // The spare is passed on for the plain form only.
    if (sealing.active())
        table->SaveToSealedFile(fileName, current, sealing.key());
    else
        table->SaveToFile(fileName, current, spare);
}

QString TableFiles::pendingContentOf(const QString &file) const
{
    const QString imported = importReplace().pendingContentOf(file);
    // The file's own name coming back means the import has nothing pending for it, so the save is
    // asked next, in the order recover uses.
    return imported != file ? imported : save(true, true).pendingContentOf(file);
}

void TableFiles::load(TClientDataSet *table, const QString &fileName, const std::function<QString()> &check,
    const DataSealing *sealing)
{
    // The file decides the form, not the key: a plain file is loaded as such even while a key is
    // held.
    if (!DataSealing::isSealed(fileName))
        table->LoadFromFile(fileName);
    else if (sealing && sealing->active())
        table->LoadFromSealedFile(fileName, sealing->key());
    else
        throw SealedFileError(SealedFileError::Kind::WrongPassword,
            QStringLiteral("ファイル「%1」は暗号化されているため、パスワードなしでは読み込めません。")
                .arg(QDir::toNativeSeparators(fileName)));
    // check must hold a function, and it runs after the load: when a problem is thrown, the table
    // has already been filled from the refused file.
    const QString problem = check();
    if (!problem.isEmpty())
        throw QuilletError(QStringLiteral("ファイル「%1」はこのまま使えないため読み込めません（%2）。")
                               .arg(QDir::toNativeSeparators(fileName), problem));
}
