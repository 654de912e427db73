#include "SyncPackage.h"

#include "ArchiveContents.h"
#include "DataSealing.h"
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

#include <algorithm>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// An import holds the old pair, the package's pair (checked in a table of its own) and the new
// tables for a moment; the C library keeps what they freed for the process unless told to give it
// back, and a large pair would leave the program that much larger for the rest of the run.
void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

const QString kRestored = QStringLiteral("同期データを読み込めません。元のデータに戻しました。\n");
// A package refused before anything was replaced: the data was never touched.
const QString kRefused = QStringLiteral("同期データを読み込めません。データは元のままです。\n");
const QString kOptions = QStringLiteral("OPTIONS");
const QString kDefaultPassKey = QStringLiteral("SyncPackagePass");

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
    // Tables of their own, which nothing else sees: the check may run on another thread.
    const std::unique_ptr<TClientDataSet> items = TDataModuleQuillet3::NewListTable();
    const std::unique_ptr<TClientDataSet> entries = TDataModuleQuillet3::NewEntryTable();
    try {
        TableFiles::load(items.get(), list, [&] { return TDataModuleQuillet3::ListTableProblem(items.get()); });
        TableFiles::load(entries.get(), data, [&] { return TDataModuleQuillet3::EntryTableProblem(entries.get()); });
    } catch (const QuilletError &e) {
        throw QuilletError(kRefused + e.message());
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

const QString kCheckPassword = QStringLiteral("解凍できません。パスワードを確認してください。");

// The plain table files a package was made of or unpacked into: overwritten, flushed and removed
// with their private folder, so that no readable copy of sealed data stays on the disk.
void wipeFolder(std::unique_ptr<QTemporaryDir> &folder)
{
    if (!folder)
        return;
    const QDir dir(folder->path());
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (info.isSymLink())
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadWrite))
            continue;
        const QByteArray zeros(1 << 16, '\0');
        for (qint64 left = file.size(); left > 0; left -= zeros.size())
            file.write(zeros.constData(), std::min<qint64>(left, zeros.size()));
        file.flush();
        ::fsync(file.handle());
    }
    folder.reset();
}

// Wipes the folder on every way out of a scope.
struct FolderWipe
{
    std::unique_ptr<QTemporaryDir> &folder;
    ~FolderWipe() { wipeFolder(folder); }
};

QString quotedNames(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted << QStringLiteral("「%1」").arg(name);
    return quoted.join(QStringLiteral("、"));
}

} // namespace

SyncPackage::SyncPackage(TableFiles files, const DataSealing *sealing)
    : m_files(std::move(files))
    , m_sealing(sealing)
{
}

bool SyncPackage::sealed() const
{
    return m_sealing && m_sealing->active();
}

bool SyncPackage::passwordAllowed(const QString &password) const
{
    return !sealed() || password != shippedPassword();
}

QString SyncPackage::shippedPasswordRefusal()
{
    return QStringLiteral("データファイルを暗号化しているため、既定のパスワードでは同期ファイルを作成できません。パスワ"
                          "ードを入力してください。");
}

QString SyncPackage::packageName() const
{
    return TableFiles::replaceExtension(m_files.dataFile(), QStringLiteral("data.zip"));
}

QString SyncPackage::packagePath() const
{
    return m_files.folder() + packageName();
}

QString SyncPackage::tempArchivePath() const
{
    return m_files.folder() + TableFiles::replaceExtension(m_files.dataFile(), QStringLiteral("temp.zip"));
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

// ---------------------------------------------------------------- what a package must be

QString SyncPackage::refusal(const ArchiveContents &contents, const QString &dataName, const QString &listName)
{
    switch (contents.format) {
    case ArchiveContents::Missing:
        return QStringLiteral("同期ファイルを開けません。");
    case ArchiveContents::Empty:
        return QStringLiteral("同期ファイルが空です（0 バイト）。");
    case ArchiveContents::NotAnArchive:
        return QStringLiteral("同期ファイルがZIP形式ではありません。");
    case ArchiveContents::SevenZip:
        return QStringLiteral("同期ファイルが7z形式です。ZIP形式の同期ファイルを選んでください。");
    case ArchiveContents::Zip:
        break;
    }
    QStringList unsafe, damaged, extra, plain;
    int data = 0, list = 0;
    QString readerWords = contents.error;
    for (const ArchiveEntryInfo &entry : contents.entries) {
        if (ArchiveContents::escapes(entry.name) || entry.kind == ArchiveEntryInfo::Link
            || entry.kind == ArchiveEntryInfo::Special) {
            unsafe << entry.name;
            continue;
        }
        if (entry.data == ArchiveEntryInfo::Damaged) {
            damaged << entry.name;
            if (readerWords.isEmpty())
                readerWords = entry.dataError;
        }
        if (entry.kind == ArchiveEntryInfo::File && entry.name == dataName)
            ++data;
        else if (entry.kind == ArchiveEntryInfo::File && entry.name == listName)
            ++list;
        else
            extra << entry.name;
        if (entry.kind == ArchiveEntryInfo::File && !entry.encrypted)
            plain << entry.name;
    }
    if (!unsafe.isEmpty())
        return QStringLiteral("同期ファイルに使えない項目があります：%1").arg(quotedNames(unsafe));
    if (!contents.whole)
        return QStringLiteral("同期ファイルが途中で切れています。");
    // An entry that did not open with this password can stop the reading: ZipCrypto's one check
    // byte lets a wrong password through now and then, and the garbage it decrypts ends the archive.
    if (!contents.readToEnd && !contents.entries.isEmpty()
        && contents.entries.constLast().data == ArchiveEntryInfo::WrongPassword)
        return kCheckPassword;
    if (!contents.readToEnd || !damaged.isEmpty())
        return withWords(QStringLiteral("同期ファイルが壊れています。"), readerWords);
    // The pair of an installation whose data file has another name: a password of another
    // installation is the likelier cause, as the message has always said.
    const bool foreignPair = data == 0 && list == 0 && extra.size() == 2
        && std::all_of(contents.entries.cbegin(), contents.entries.cend(), [](const ArchiveEntryInfo &e) {
               return e.kind == ArchiveEntryInfo::File && !e.name.contains(QLatin1Char('/'));
           });
    if (foreignPair)
        return kCheckPassword;
    if (data > 1 || list > 1 || !extra.isEmpty()) {
        if (data > 1)
            extra << dataName;
        if (list > 1)
            extra << listName;
        return QStringLiteral("同期ファイルにデータファイルとリストファイル以外のものがあります：%1")
            .arg(quotedNames(extra));
    }
    if (data == 0 && list == 0)
        return QStringLiteral("同期ファイルにデータファイル「%1」もリストファイル「%2」もありません。")
            .arg(dataName, listName);
    if (data == 0)
        return QStringLiteral("同期ファイルにデータファイル「%1」がありません。").arg(dataName);
    if (list == 0)
        return QStringLiteral("同期ファイルにリストファイル「%1」がありません。").arg(listName);
    if (!plain.isEmpty())
        return QStringLiteral("同期ファイルが暗号化されていません：%1").arg(quotedNames(plain));
    for (const ArchiveEntryInfo &entry : contents.entries) {
        if (contents.dataRead && entry.data != ArchiveEntryInfo::Whole)
            return kCheckPassword;
    }
    return QString();
}

// ---------------------------------------------------------------- packing and unpacking

void SyncPackage::make(const QString &password, QObject *progress, const ArchiverRun &run) const
{
    if (!passwordAllowed(password))
        throw QuilletError(shippedPasswordRefusal());
    QStringList sources {m_files.data(), m_files.list()};
    std::unique_ptr<QTemporaryDir> plain;
    const FolderWipe wipe {plain};
    if (sealed()) {
        plain = std::make_unique<QTemporaryDir>(m_files.unpackFolderTemplate());
        if (!plain->isValid())
            throw QuilletError(QStringLiteral("Error: ") + plain->errorString());
        QFile::setPermissions(plain->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (QString &source : sources) {
            const QString copy = QDir(plain->path()).filePath(QFileInfo(source).fileName());
            m_sealing->writePlainCopy(source, copy);
            source = copy;
        }
    }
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
    const QString dataName = QFileInfo(m_files.data()).fileName();
    const QString listName = QFileInfo(m_files.list()).fileName();
    // Only a package that proves itself is unpacked: exactly the data file and the list file, each
    // encrypted and each opened whole by this password. What its headers say is checked before
    // anything is written; the data is decrypted once, by the unpacking, which checks each entry
    // as the proving read does (the password check, CRC, the AES authentication code). Only when
    // the headers are refused or the unpacking fails is the package read through again, for the
    // words that say why.
    const auto refusalOf = [&](bool withData) {
        QString refused;
        runHere(run, [&] {
            refused
                = refusal(withData ? ArchiveContents::read(package, password) : ArchiveContents::readEntries(package),
                    dataName, listName);
            return true;
        });
        return refused;
    };
    if (!refusalOf(false).isEmpty()) {
        const QString refused = refusalOf(true);
        if (!refused.isEmpty())
            throw QuilletError(refused);
    }
    auto folder = std::make_unique<QTemporaryDir>(m_files.unpackFolderTemplate());
    if (!folder->isValid())
        throw QuilletError(QStringLiteral("Error: ") + folder->errorString());
    QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TplArchiever7ZIP archiver(progress);
    archiver.SetPW(password);
    QString message;
    const bool unpacked = runHere(run, [&] { return archiver.UnPackFiles(package, folder->path(), message); });
    archiver.SetPW(QString());
    if (!unpacked) {
        wipeFolder(folder); // what the unpacking wrote before it failed
        const QString refused = refusalOf(true);
        throw QuilletError(refused.isEmpty() ? QStringLiteral("Error: ") + message : refused);
    }
    return folder;
}

// ---------------------------------------------------------------- replacing the pair

void SyncPackage::replaceData(const std::function<std::unique_ptr<QTemporaryDir>()> &unpackStep,
    const std::function<void()> &reload, const WorkRunner &run) const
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
        const FolderWipe wipe {unpacked};
        const QString newData = QDir(unpacked->path()).filePath(QFileInfo(files.data()).fileName());
        const QString newList = QDir(unpacked->path()).filePath(QFileInfo(files.list()).fileName());
        const QStringList unpackedNames
            = QDir(unpacked->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (!isPlainFile(newData) || !isPlainFile(newList) || unpackedNames.size() != 2)
            throw QuilletError(kCheckPassword);
        // Files only, with nothing the program's tables hold: where run puts it.
        runWith(run, [&] {
            checkTableFiles(newData, newList);
            placeImported(newList, files.importList());
            placeImported(newData, files.importData());
            wipeFolder(unpacked);
            replace.commit();
        });
    } catch (...) {
        if (!replace.committed()) {
            QFile::remove(files.importList());
            QFile::remove(files.importData());
            throw;
        }
        commitFailure = std::current_exception();
    }
    struct Release
    {
        ~Release() { releaseFreedMemory(); }
    } release;
    try {
        reload(); // its recovery finishes the renames a failure above left
    } catch (const QuilletError &failure) {
        if (commitFailure || !restoreFiles(hadData, hadList))
            throw;
        // The program's tables were cleared by the failed load: show the data restored. Once that
        // loads, what the failed load said of its files (kept, nothing saved this run) is over:
        // the user learns why the package was refused and that the previous data is back.
        try {
            reload();
        } catch (const QuilletError &) {
            throw failure;
        }
        throw QuilletError(kRestored + failure.message().section(QLatin1Char('\n'), 0, 0));
    } catch (...) {
        // Any other failure of the load (memory): the previous pair goes back all the same.
        if (!commitFailure && restoreFiles(hadData, hadList)) {
            try {
                reload();
            } catch (...) {
            }
        }
        throw;
    }
}

// An unpacked table file into the data folder under the import's temporary name: sealed while the
// data files are, else moved as it is.
void SyncPackage::placeImported(const QString &from, const QString &to) const
{
    if (!sealed()) {
        moveIntoDataFolder(from, to);
        return;
    }
    QFile::remove(to);
    m_sealing->writeSealedCopy(from, to);
}

// Puts the pair an import replaced back from its backups, as one step again; a file that was not
// there before goes. The backups, which then hold the refused pair, go too. False when that failed
// and the import's pair stays, which the caller reports.
bool SyncPackage::restoreFiles(bool hadData, bool hadList) const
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
        return false;
    }
    for (const auto &[file, existed] : {std::pair {files.list(), hadList}, std::pair {files.data(), hadData}}) {
        if (!existed)
            QFile::remove(file);
        QFile::remove(TableFiles::importBackupOf(file));
    }
    return true;
}
