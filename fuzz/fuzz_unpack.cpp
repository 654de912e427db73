// Unpacking a sync package, as the sync dialog does: into a fresh private folder inside the data
// folder. Whatever the archive holds (damaged bytes, names with "..", absolute names, links,
// devices, an encrypted entry with another password), nothing is written outside the private
// folder, nothing in the data folder changes, and the private folder holds only plain files and
// folders of the user's own. A package that the import takes (one that proves itself) unpacks to
// exactly the data file and the list file.
//
// Input: one byte of mode. Mode 0: the package's bytes. Mode 1: entries (kind, name, contents)
// written into a ZIP, encrypted or not.

#include "ArchiveContents.h"
#include "FuzzSupport.h"
#include "SyncPackage.h"
#include "plArchiever7ZIP.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

namespace {

// The archiver is given this password, while makeZip encrypts with it or with "other", so an
// encrypted entry may or may not open.
const QString kPassword = QStringLiteral("pass \"word\" 鍵");

// Every name below the folder, links not followed, with what it is and holds.
QMap<QString, QByteArray> snapshot(const QString &root, const QString &skip)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The added slash keeps a neighbour whose name merely begins like the skipped folder's in
        // the map; the bare comparison leaves out the folder itself.
        if (path == skip || path.startsWith(skip + u'/'))
            continue;
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        // The mode carries the type bits too, so a file replaced by a link counts as a change. A
        // 13-byte plain file of mode 0644 gives "33188:13:" and then its hash.
        QByteArray what = QByteArray::number(st.st_mode) + ':' + QByteArray::number(qint64(st.st_size));
        if (S_ISREG(st.st_mode))
            what += ':' + QCryptographicHash::hash(Fuzz::readFile(path), QCryptographicHash::Sha1).toHex();
        out.insert(path, what);
    }
    return out;
}

QByteArray makeZip(Fuzz::Input &in)
{
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_options(a, "zip:hdrcharset=UTF-8");
    // 0 leaves the entries unencrypted, 1 takes AES-256 and 2 the traditional ZIP cipher; a byte
    // of 5 gives 2.
    const uint8_t crypt = in.byte() % 3;
    if (crypt) {
        archive_write_set_options(a, crypt == 1 ? "zip:encryption=aes256" : "zip:encryption=zipcrypt");
        archive_write_set_passphrase(a, (in.flag() ? kPassword : QStringLiteral("other")).toUtf8().constData());
    }
    // libarchive writes straight into this buffer and counts the bytes in used, so zip must not be
    // resized before the archive is closed.
    QByteArray zip(1 << 20, '\0');
    size_t used = 0;
    archive_write_open_memory(a, zip.data(), static_cast<size_t>(zip.size()), &used);
    static const char *const names[] = {"Quillet3.cds", "Quillet3List.cds", "../Quillet3.cds", "/tmp/x",
        "..\\..\\evil", "a/../../b", "C:/x", "./Quillet3.cds", "dir/", "dir/f", "", "."};
    // One to six entries, a byte of 11 giving 6. The loop stops sooner when the input runs out, so
    // the package may hold none.
    const int entries = 1 + in.byte() % 6;
    for (int i = 0; i < entries && !in.empty(); ++i) {
        archive_entry *e = archive_entry_new();
        const uint8_t nameKind = in.byte();
        // Byte values below 128 pick from the table, 14 giving names[2], "../Quillet3.cds"; the
        // others take a name from the input.
        const QByteArray name = nameKind < 128 ? QByteArray(names[nameKind % 12]) : in.text(40).toUtf8();
        archive_entry_set_pathname_utf8(e, name.constData());
        const QByteArray body = in.bytes(200);
        switch (in.byte() % 5) {
        case 0:
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0777);
            break;
        case 1:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, in.flag() ? "/tmp" : "../..");
            break;
        case 2:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink(e, names[in.byte() % 12]);
            break;
        default:
            archive_entry_set_filetype(e, AE_IFREG);
            // Both modes are wider than the check after unpacking allows: 04777 & 07077 leaves
            // 04077 and 0644 & 07077 leaves 044, so the unpacking has to narrow them.
            archive_entry_set_perm(e, in.flag() ? 04777 : 0644);
            archive_entry_set_size(e, body.size());
            break;
        }
        archive_write_header(a, e);
        if (archive_entry_filetype(e) == AE_IFREG && !archive_entry_hardlink(e))
            archive_write_data(a, body.constData(), static_cast<size_t>(body.size()));
        archive_entry_free(e);
    }
    // Closing writes the ZIP's central directory, so used is final only afterwards.
    archive_write_close(a);
    archive_write_free(a);
    zip.truncate(static_cast<qsizetype>(used));
    return zip;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input in(data, size);
    const QString root = Fuzz::workDir() + QStringLiteral("/case");
    const QString dataFolder = root + QStringLiteral("/data");
    QDir().mkpath(dataFolder);
    Fuzz::writeFile(dataFolder + QStringLiteral("/Quillet3.cds"), "the data file");
    Fuzz::writeFile(dataFolder + QStringLiteral("/Quillet3List.cds"), "the list file");
    Fuzz::writeFile(root + QStringLiteral("/beside.txt"), "a file beside the data folder");
    const QString package = dataFolder + QStringLiteral("/Quillet3.zip");
    Fuzz::writeFile(package, in.byte() % 2 == 0 ? in.rest() : makeZip(in));

    QTemporaryDir folder(dataFolder + QStringLiteral("/.quillet-sync-XXXXXX"));
    Fuzz::check(folder.isValid(), "no private folder");
    const QMap<QString, QByteArray> before = snapshot(root, folder.path());

    const bool taken = SyncPackage::refusal(ArchiveContents::read(package, kPassword), QStringLiteral("Quillet3.cds"),
                                            QStringLiteral("Quillet3List.cds"))
                           .isEmpty();
    TplArchiever7ZIP archiver(nullptr);
    archiver.SetPW(kPassword);
    QString message;
    archiver.UnPackFiles(package, folder.path(), message);
    if (taken) {
        const QStringList names = QDir(folder.path()).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        Fuzz::check(names == QStringList {QStringLiteral("Quillet3.cds"), QStringLiteral("Quillet3List.cds")},
                    "a package taken in unpacked to something else than the pair", message);
    }

    Fuzz::check(snapshot(root, folder.path()) == before, "the unpacking changed something outside its folder", message);
    QDirIterator it(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        Fuzz::check(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode), "the unpacking made a link or a device", path);
        Fuzz::check((st.st_mode & 07077) == 0, "the unpacking made a file others can use", path);
    }
    folder.remove();
    QDir(root).removeRecursively();
    return 0;
}
