#include "SyncPackage.h"

#include "DurableFile.h"
#include "QuilletError.h"
#include "ReplacingFileWriter.h"
#include "TIniFile.h"
#include "UnitDataModuleQuillet3.h"
#include "plArchiever7ZIP.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

const QString kOptions = QStringLiteral("OPTIONS");
const QString kDefaultPassKey = QStringLiteral("SyncPackagePass");

// Replaces the part from the last "." on; a name without "." gets the text appended.
QString replaceExtension(const QString &fileName, const QString &extension)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

bool isPlainFile(const QString &file)
{
    const QFileInfo info(file);
    return info.isFile() && !info.isSymLink();
}

bool runHere(const SyncPackage::ArchiverRun &run, const std::function<bool()> &operation)
{
    return run ? run(operation) : operation();
}

// Both files must load as the window loads them, with the same checks, before they replace the
// current pair: a pair the window would refuse is never put in place.
void checkTableFiles(const QString &data, const QString &list)
{
    TDataModuleQuillet3 scratch;
    try {
        TableFiles::load(scratch.ClientDataSet2, list, [&] { return scratch.ListTableProblem(); });
        TableFiles::load(scratch.ClientDataSet1, data, [&] { return scratch.EntryTableProblem(); });
    } catch (const QuilletError &e) {
        throw QuilletError(QStringLiteral("同期データを読み込めません。元のデータに戻しました。\n%1").arg(e.message()));
    }
}

// Moves an unpacked file into the data folder under a temporary name of the import: flushed and
// private first, as FileGroupSave wants its new versions.
void moveIntoDataFolder(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (!QFile::setPermissions(from, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw QuilletError(
            QStringLiteral("ファイル「%1」の属性を変更できません。").arg(QDir::toNativeSeparators(from)));
    DurableFile::syncFile(from);
    DurableFile::replace(from, to);
}

} // namespace

SyncPackage::SyncPackage(TableFiles files)
    : m_files(std::move(files))
{
}

QString SyncPackage::packageName() const
{
    return replaceExtension(m_files.dataFile(), QStringLiteral("data.zip"));
}

QString SyncPackage::packagePath() const
{
    return m_files.folder() + packageName();
}

QString SyncPackage::tempArchivePath() const
{
    return m_files.folder() + replaceExtension(m_files.dataFile(), QStringLiteral("temp.zip"));
}

QString SyncPackage::shippedPassword()
{
    return QStringLiteral("q7Vx#2Lm");
}

QString SyncPackage::defaultPassword(const QString &iniFileName)
{
    try {
        const QString configured = TIniFile(iniFileName).ReadString(kOptions, kDefaultPassKey, QString());
        if (!configured.isEmpty())
            return configured;
    } catch (const QuilletError &) {
        // An unreadable settings file was reported at start-up; the shipped value serves.
    }
    return shippedPassword();
}

bool SyncPackage::copyPrivate(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    try {
        ReplacingFileWriter out(to);
        while (!in.atEnd()) {
            const QByteArray block = in.read(1 << 20);
            if (block.isEmpty() && in.error() != QFileDevice::NoError)
                return false;
            out.write(block);
        }
        out.commit();
    } catch (const QuilletError &) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- packing and unpacking

void SyncPackage::make(const QString &password, QObject *progress, const ArchiverRun &run) const
{
    const QStringList sources {m_files.data(), m_files.list()};
    const QString temp = tempArchivePath();
    QFile::remove(temp);
    TplArchiever7ZIP archiver(progress);
    archiver.SetPW(password);
    QString message;
    const bool packed = runHere(run, [&] { return archiver.PackFiles(sources, temp, message); });
    archiver.SetPW(QString());
    if (!packed)
        throw QuilletError(QStringLiteral("Error: ") + message);
    DurableFile::replace(temp, packagePath()); // the package stands complete under its name, or the old one does
}

std::unique_ptr<QTemporaryDir> SyncPackage::unpack(
    const QString &password, QObject *progress, const ArchiverRun &run) const
{
    const QString package = packagePath();
    if (!QFileInfo::exists(package))
        throw QuilletError(QStringLiteral("ZIP ファイルが見つかりません。"));
    auto folder = std::make_unique<QTemporaryDir>(m_files.unpackFolderTemplate());
    if (!folder->isValid())
        throw QuilletError(QStringLiteral("Error: ") + folder->errorString());
    QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TplArchiever7ZIP archiver(progress);
    archiver.SetPW(password);
    QString message;
    const bool unpacked = runHere(run, [&] { return archiver.UnPackFiles(package, folder->path(), message); });
    archiver.SetPW(QString());
    if (!unpacked)
        throw QuilletError(QStringLiteral("Error: ") + message);
    return folder;
}

// ---------------------------------------------------------------- replacing the pair

void SyncPackage::replaceData(
    const std::function<std::unique_ptr<QTemporaryDir>()> &unpackStep, const std::function<void()> &reload) const
{
    const TableFiles &files = m_files;
    const FileLock lock = files.lock(); // another copy's save or import waits, and removes none of these files
    const bool hadData = QFileInfo::exists(files.data());
    const bool hadList = QFileInfo::exists(files.list());
    FileGroupSave replace = files.importReplace();
    std::exception_ptr commitFailure; // the pair is in, but not all of it yet: the next recover() finishes
    try {
        files.recover();
        std::unique_ptr<QTemporaryDir> unpacked = unpackStep();
        const QString newData = QDir(unpacked->path()).filePath(QFileInfo(files.data()).fileName());
        const QString newList = QDir(unpacked->path()).filePath(QFileInfo(files.list()).fileName());
        if (!isPlainFile(newData) || !isPlainFile(newList))
            throw QuilletError(QStringLiteral("解凍できません。パスワードを確認してください。"));
        checkTableFiles(newData, newList);
        moveIntoDataFolder(newList, files.importList());
        moveIntoDataFolder(newData, files.importData());
        unpacked.reset();
        replace.commit();
    } catch (...) {
        if (!replace.committed()) {
            QFile::remove(files.importList());
            QFile::remove(files.importData());
            throw;
        }
        commitFailure = std::current_exception();
    }
    try {
        reload(); // its recovery finishes the renames a failure above left
    } catch (...) {
        if (!commitFailure) {
            restoreFiles(hadData, hadList);
            // The program's tables were cleared by the failed load: show the data restored.
            try {
                reload();
            } catch (const QuilletError &) {
            }
        }
        throw;
    }
}

// Puts the pair an import replaced back from its backups, as one step again; a file that was not
// there before goes. The backups, which then hold the refused pair, go too. A failure leaves the
// import's pair, which the caller reports.
void SyncPackage::restoreFiles(bool hadData, bool hadList) const
{
    const TableFiles &files = m_files;
    const auto stage = [](const QString &file, bool existed, const QString &temp) {
        const QString backup = TableFiles::importBackupOf(file);
        QFile::remove(temp);
        if (!existed || !QFileInfo::exists(backup))
            return false;
        return ::link(QFile::encodeName(backup).constData(), QFile::encodeName(temp).constData()) == 0
            || copyPrivate(backup, temp);
    };
    const bool list = stage(files.list(), hadList, files.importList());
    const bool data = stage(files.data(), hadData, files.importData());
    try {
        files.importReplace(list, data).commit();
    } catch (const QuilletError &) {
        return;
    }
    for (const auto &[file, existed] : {std::pair {files.list(), hadList}, std::pair {files.data(), hadData}}) {
        if (!existed)
            QFile::remove(file);
        QFile::remove(TableFiles::importBackupOf(file));
    }
}
