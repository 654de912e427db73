// The built-in archiver engine: 7-Zip command lines carried out on libarchive.

#include "SevenZipEngine.h"

#include "ArchiveContents.h"
#include "ReplacingFileWriter.h"
#include "SevenZip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace SevenZipEngine {

namespace {

// Carries out one archiver command line per call of SevenZip: the line is split into words, parse
// turns them into a Command, and add or extract does the work through libarchive, moving data in
// blocks of this size. A Run accompanies the command, gathering the output text and counting
// errors and warnings, which decide the result. Its text goes to the caller's buffer at the end,
// while Progress posts events to the owner along the way. Archives and extracted files are written
// through ReplacingFileWriter and put in place only when complete. The owner outlives single calls
// and has its own mutex.
constexpr qsizetype kBlock = 256 * 1024;

QMutex g_ownerMutex;
QObject *g_owner = nullptr;

// ---------------------------------------------------------------- progress and output

class Progress
{
public:
    // The event number is looked up once per Run, so the posts made for each block don't go
    // through the registry and its lock.
    Progress()
        : m_type(RegisterWindowMessage(QStringLiteral("wm_arcextract")))
    {
    }

    void post(int state, const QString &name, quint64 size, quint64 done) const
    {
        TExtractingInfo info;
        // The record holds 32-bit sizes. Larger values are capped, not wrapped: a 5 GiB file is
        // reported as 4294967295 bytes.
        info.dwFileSize = static_cast<quint32>(std::min<quint64>(size, 0xFFFFFFFFu));
        info.dwWriteSize = static_cast<quint32>(std::min<quint64>(done, 0xFFFFFFFFu));
        info.szSourceFileName = name;
        // Held until the event is posted, so the owner can't be changed between the test and the
        // post. postEvent takes over the event and may be called from a worker thread.
        QMutexLocker lock(&g_ownerMutex);
        if (g_owner)
            QCoreApplication::postEvent(g_owner, new TArcExtractEvent(m_type, state, info));
    }

private:
    QEvent::Type m_type;
};

struct Run
{
    QString text;
    int errors = 0;
    int warnings = 0;
    Progress progress;

    void line(const QString &s) { text += s + QLatin1Char('\n'); }
    void error(const QString &s)
    {
        ++errors;
        line(QStringLiteral("ERROR: ") + s);
    }
    void warning(const QString &s)
    {
        ++warnings;
        line(QStringLiteral("WARNING: ") + s);
    }
    // Errors outrank warnings: one error and three warnings give FatalError, while warnings alone
    // give Warning.
    int status() const { return errors ? FatalError : warnings ? Warning : Ok; }
};

// Closes a descriptor on every way out.
struct Fd
{
    // Negative when open failed, and then nothing is closed. Don't copy an Fd, since both copies
    // would close the same descriptor.
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString errnoText()
{
    // Call this straight after the failing system call, because any call in between may overwrite
    // errno.
    return errorText(errno);
}

// ---------------------------------------------------------------- the command line

struct Command
{
    QString verb;
    // The words that are not switches, in order: the archive, then for adding an optional base
    // folder and the names.
    QStringList params;
    // Only wildcard specifications look at this, and collect treats WildcardsOnly and Always
    // alike. A folder given by its plain name is taken whole in any case.
    enum Recurse
    {
        NoRecurse,
        WildcardsOnly,
        Always
    } recurse
        = NoRecurse;
    bool sfx = false;
    bool overwriteAll = false;
    // Kept apart from the passphrase, so that a bare -p still counts as a request for a password.
    bool password = false;
    QByteArray passphrase;
    QString outputFolder;
};

// Reads the switches this engine knows; false with a message for any other.
bool parse(const QStringList &words, Command &c, Run &run)
{
    if (words.isEmpty()) {
        run.error(QStringLiteral("Cannot find command"));
        return false;
    }
    c.verb = words.first().toLower();
    bool switchesEnded = false;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString &w = words[i];
        // A lone "-" is an ordinary word, and after "--" even words that start with a dash are
        // taken as names.
        if (switchesEnded || !w.startsWith(QLatin1Char('-')) || w.size() < 2) {
            c.params << w;
            continue;
        }
        const QString sw = w.mid(1);
        // Switches are compared in lower case, but values are cut from sw, so a password or folder
        // keeps its case.
        const QString lower = sw.toLower();
        if (sw == QLatin1String("-"))
            switchesEnded = true;
        else if (lower == QLatin1String("r"))
            c.recurse = Command::Always;
        else if (lower == QLatin1String("r0"))
            c.recurse = Command::WildcardsOnly;
        else if (lower == QLatin1String("r-"))
            c.recurse = Command::NoRecurse;
        else if (lower == QLatin1String("hide") || lower == QLatin1String("y") || lower == QLatin1String("ms=off"))
            continue; // no window of our own, no questions, and no solid blocks to switch off
        else if (lower == QLatin1String("sfx"))
            c.sfx = true;
        else if (lower == QLatin1String("aoa"))
            c.overwriteAll = true;
        else if (lower.startsWith(QLatin1Char('p'))) {
            // Reached by prefix, after the whole-word switches: -Pass gives the password "ass". A
            // new switch that starts with p or o has to be tested above these two branches.
            c.password = true;
            c.passphrase = sw.mid(1).toUtf8();
        } else if (lower.startsWith(QLatin1Char('o')))
            c.outputFolder = sw.mid(1);
        else {
            // An unknown switch stops the command before add or extract starts, so nothing on disk
            // has been touched.
            run.error(QStringLiteral("Unsupported switch: ") + w);
            return false;
        }
    }
    return true;
}

bool hasWildcard(const QString &s)
{
    return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'));
}

// ---------------------------------------------------------------- adding

struct Source
{
    QString path; // on disk
    QString name; // in the archive, with "/" separators
    bool folder = false;
};

void addTree(const QString &path, const QString &name, QList<Source> &out)
{
    // The folder goes in ahead of its contents, so an empty folder is stored too. For "docs" the
    // list might run docs, docs/a.txt, docs/sub, docs/sub/b.txt.
    out.append({path, name, true});
    const QFileInfoList children
        = QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // isDir and isFile look through symbolic links, so a link is listed as what it points to.
    // Whatever is neither, such as a pipe or a dangling link, is left out.
    for (const QFileInfo &child : children) {
        const QString childName = name + QLatin1Char('/') + child.fileName();
        if (child.isDir())
            addTree(child.filePath(), childName, out);
        else if (child.isFile())
            out.append({child.filePath(), childName, false});
    }
}

// Compares the pattern with the bare name of each child. A matching folder is taken whole,
// whatever its contents are called. One that doesn't match is only searched, and only with
// recurse: for *.txt, sub/b.txt is listed but sub itself gets no entry.
void addMatches(
    const QString &folder, const QString &prefix, const QRegularExpression &pattern, bool recurse, QList<Source> &out)
{
    const QFileInfoList children
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &child : children) {
        const QString name = prefix + child.fileName();
        const bool matches = pattern.match(child.fileName()).hasMatch();
        if (child.isDir()) {
            if (matches)
                addTree(child.filePath(), name, out);
            else if (recurse)
                addMatches(child.filePath(), name + QLatin1Char('/'), pattern, recurse, out);
        } else if (child.isFile() && matches) {
            out.append({child.filePath(), name, false});
        }
    }
}

// The files and folders the specifications name, relative to the base folder.
QList<Source> collect(const QString &base, const QStringList &specs, Command::Recurse recurse, Run &run)
{
    QList<Source> found;
    for (QString item : specs) {
        item.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Trailing separators go, so that "docs/" and "docs" give the same name; a lone "/" is
        // kept.
        while (item.endsWith(QLatin1Char('/')) && item.size() > 1)
            item.chop(1);
        // Plain joining, so base must be empty or end with "/". add takes only a word with a
        // trailing separator as the base and turns its backslashes round.
        const QString full = item.startsWith(QLatin1Char('/')) ? item : base + item;
        QString name = item;
        // Names in the archive are relative: /srv/a.txt is stored as srv/a.txt.
        while (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        // Wildcards count in the last part only; the folders before it are taken literally.
        if (hasWildcard(QFileInfo(item).fileName())) {
            const QFileInfo info(full);
            const QString prefix
                = name.contains(QLatin1Char('/')) ? name.left(name.lastIndexOf(QLatin1Char('/')) + 1) : QString();
            const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(info.fileName()));
            addMatches(info.path(), prefix, pattern, recurse != Command::NoRecurse, found);
            continue;
        }
        const QFileInfo info(full);
        if (info.isDir())
            addTree(full, name, found);
        else if (info.isFile())
            found.append({full, name, false});
        else
            run.warning(QStringLiteral("No more files\n") + item);
    }
    // A name given twice is stored once.
    QList<Source> unique;
    QSet<QString> names;
    // Archive names are compared, not disk paths, and the first find wins. The order of the list
    // is kept, so a folder still precedes its contents.
    for (const Source &s : found) {
        if (!names.contains(s.name)) {
            names.insert(s.name);
            unique.append(s);
        }
    }
    return unique;
}

struct WriteArchive
{
    archive *a = archive_write_new();
    ~WriteArchive() { archive_write_free(a); }
};

bool check(archive *a, int rc, Run &run)
{
    // libarchive's codes fall with severity: warnings and better pass, while ARCHIVE_FAILED and
    // ARCHIVE_FATAL lie below ARCHIVE_WARN and are recorded as errors.
    if (rc >= ARCHIVE_WARN)
        return true;
    run.error(QString::fromUtf8(archive_error_string(a) ? archive_error_string(a) : "archive error"));
    return false;
}

// Settles names and refusals first, lists the sources, then writes them one after another into a
// temporary file that becomes the archive at the end. A source that can't be opened costs a
// warning; a failure once its entry has begun gives up the whole archive.
int add(Command &c, Run &run)
{
    if (c.params.isEmpty()) {
        run.error(QStringLiteral("Cannot find archive name"));
        return CommandLineError;
    }
    QString archivePath = c.params.takeFirst();
    QString base;
    // Only the trailing separator marks a word as the base folder. In a "out.zip" "/data/" docs,
    // the base is /data/ and docs is the one name left.
    if (!c.params.isEmpty()
        && (c.params.first().endsWith(QLatin1Char('/')) || c.params.first().endsWith(QLatin1Char('\\'))))
        base = c.params.takeFirst();
    if (!base.isEmpty())
        base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString suffix = QFileInfo(archivePath).suffix().toLower();
    // Done before the test for an existing file, so that test sees the final name: "backup"
    // becomes "backup.7z".
    if (suffix.isEmpty()) {
        archivePath += QStringLiteral(".7z"); // as 7-Zip names an archive given without extension
        suffix = QStringLiteral("7z");
    }
    if (c.sfx) {
        run.error(QStringLiteral("Self-extracting archives are not supported"));
        return FatalError;
    }
    // The suffix alone picks the format: "7z" in any case gives 7z, anything else ZIP.
    const bool zip = suffix != QLatin1String("7z");
    if (!zip && c.password) {
        run.error(QStringLiteral("Encrypted 7z archives are not supported; use a .zip archive"));
        return FatalError;
    }
    if (QFileInfo::exists(archivePath)) {
        run.error(QStringLiteral("Updating an existing archive is not supported: ") + archivePath);
        return FatalError;
    }
    if (c.params.isEmpty())
        c.params << QStringLiteral("*");
    // Listed before the temporary file is created, so the archive can't pick itself up when it is
    // written into the base folder.
    const QList<Source> sources = collect(base, c.params, c.recurse, run);

    run.line(QStringLiteral("Creating archive: ") + archivePath);
    run.progress.post(ARCEXTRACT_OPEN, archivePath, 0, 0);

    WriteArchive w;
    archive *a = w.a;
    // A last block of 1 byte means no padding: the archive ends right after its last byte.
    archive_write_set_bytes_in_last_block(a, 1);
    if (zip) {
        archive_write_set_format_zip(a);
        archive_write_set_options(a, "zip:hdrcharset=UTF-8");
        // Both results are checked, so a libarchive that can't encrypt ends the command here,
        // instead of storing the files in the clear.
        if (c.password) {
            if (!check(a, archive_write_set_options(a, "zip:encryption=aes256"), run)
                || !check(a, archive_write_set_passphrase(a, c.passphrase.constData()), run))
                return FatalError;
        }
    } else {
        archive_write_set_format_7zip(a);
    }

    // Written under a temporary name and put in place once complete and on disk.
    int openError = 0;
    ReplacingFileWriter out(archivePath, openError, archivePath + QStringLiteral(".tmp"));
    if (openError != 0) {
        run.error(QStringLiteral("Cannot create archive %1: %2").arg(archivePath, errorText(openError)));
        return FatalError;
    }
    const auto fail = [] { return FatalError; }; // the writer removes the temporary file
    if (!check(a, archive_write_open_fd(a, out.fd()), run))
        return fail();

    quint64 totalBytes = 0;
    int files = 0;
    QByteArray buffer(kBlock, Qt::Uninitialized);
    for (const Source &s : sources) {
        struct stat st
        {
        };
        // The file may have gone since it was listed. It is then left out with a warning, and the
        // others are still added.
        if (::stat(encoded(s.path).constData(), &st) != 0) {
            run.warning(QStringLiteral("%1 : %2").arg(s.path, errnoText()));
            continue;
        }
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname_utf8(entry.get(), s.name.toUtf8().constData());
        archive_entry_set_mtime(entry.get(), st.st_mtime, 0);
        if (s.folder) {
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0700);
            if (!check(a, archive_write_header(a, entry.get()), run))
                return fail();
            // A folder is a header without data; it posts no progress and isn't counted in files.
            continue;
        }
        // Opened before the header is written, so an unreadable file leaves no entry behind.
        Fd in {::open(encoded(s.path).constData(), O_RDONLY | O_CLOEXEC)};
        if (in.fd < 0) {
            run.warning(QStringLiteral("%1 : %2").arg(s.path, errnoText()));
            continue;
        }
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0600);
        archive_entry_set_size(entry.get(), st.st_size);
        if (!check(a, archive_write_header(a, entry.get()), run))
            return fail();
        const quint64 size = static_cast<quint64>(st.st_size);
        run.progress.post(ARCEXTRACT_BEGIN, s.name, size, 0);
        quint64 done = 0;
        for (;;) {
            // A read cut short by a signal is repeated. A result of 0 is the end of the file, and
            // a short read is just written as it is.
            const ssize_t n = ::read(in.fd, buffer.data(), static_cast<size_t>(buffer.size()));
            if (n < 0 && errno == EINTR)
                continue;
            // The entry's header is already in the archive, so the file can't be skipped any more.
            if (n < 0) {
                run.error(QStringLiteral("%1 : %2").arg(s.path, errnoText()));
                return fail();
            }
            if (n == 0)
                break;
            if (archive_write_data(a, buffer.constData(), static_cast<size_t>(n)) < 0) {
                // Called for its side effect only: the fixed ARCHIVE_FATAL makes check record
                // libarchive's message as an error.
                check(a, ARCHIVE_FATAL, run);
                return fail();
            }
            done += static_cast<quint64>(n);
            run.progress.post(ARCEXTRACT_INPROCESS, s.name, size, done);
        }
        run.progress.post(ARCEXTRACT_END, s.name, size, done);
        totalBytes += done;
        ++files;
    }
    // Closing writes the archive's closing records, such as a ZIP's central directory, so it has
    // to succeed before the file is put in place.
    if (!check(a, archive_write_close(a), run))
        return fail();
    if (const int error = out.put()) {
        run.error(QStringLiteral("Cannot write archive %1: %2").arg(archivePath, errorText(error)));
        return fail();
    }
    run.line(QStringLiteral("Add new data to archive: %1 files, %2 bytes").arg(files).arg(totalBytes));
    // With warnings the archive has been made all the same; only this line is left out and the
    // status is Warning.
    if (run.status() == Ok)
        run.line(QStringLiteral("Everything is Ok"));
    return run.status();
}

// ---------------------------------------------------------------- extracting

struct ReadArchive
{
    archive *a = archive_read_new();
    ~ReadArchive() { archive_read_free(a); }
};

// The entry's name as a relative path of plain parts, or empty when it must not be written:
// an absolute name, a drive, or a ".." part would reach outside the destination.
QString safeName(QString name)
{
    // The stored name is tested before it is cleaned, because the cleaning drops empty parts and
    // with them a leading "/". A harmless "./docs//a.txt" becomes "docs/a.txt".
    if (name.isEmpty() || ArchiveContents::escapes(name))
        return QString();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part != QLatin1String("."))
            parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

// Makes the folders of a relative path below root, refusing to pass through anything but real
// folders (a link planted in the destination must not lead the extraction elsewhere).
bool makeFolders(const QString &root, const QStringList &parts, QString &why)
{
    QString path = root;
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        struct stat st
        {
        };
        const QByteArray p = encoded(path);
        // lstat looks at the link itself, so even a link to a folder fails the S_ISDIR test. The
        // root is not examined here, only the parts below it.
        if (::lstat(p.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                why = QStringLiteral("not a folder: ") + path;
                return false;
            }
            continue;
        }
        if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
            why = QStringLiteral("%1 : %2").arg(path, errnoText());
            return false;
        }
    }
    return true;
}

// Takes the entries in archive order. Trouble with one entry is recorded and the loop goes on to
// the next; only a failed header read ends it early. Files already put in place stay there, even
// when the status is an error.
int extract(Command &c, Run &run)
{
    if (c.params.isEmpty()) {
        run.error(QStringLiteral("Cannot find archive name"));
        return CommandLineError;
    }
    const QString archivePath = c.params.first();
    QString dest = c.outputFolder.isEmpty() ? QDir::currentPath() : c.outputFolder;
    // Later paths are joined with "/", so trailing separators go; the root folder "/" is kept.
    while (dest.size() > 1 && (dest.endsWith(QLatin1Char('/')) || dest.endsWith(QLatin1Char('\\'))))
        dest.chop(1);
    if (!QFileInfo(dest).isDir() && !QDir().mkpath(dest)) {
        run.error(QStringLiteral("Cannot create folder ") + dest);
        return FatalError;
    }

    // Declared before the reader, so it is destroyed after it: the descriptor stays open until
    // libarchive has let go.
    Fd in {::open(encoded(archivePath).constData(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        run.error(QStringLiteral("The system cannot find the archive: %1 : %2").arg(archivePath, errnoText()));
        return FatalError;
    }
    ReadArchive r;
    archive *a = r.a;
    // Only these two formats are enabled, so a file of another kind fails to open as an archive.
    archive_read_support_format_zip(a);
    archive_read_support_format_7zip(a);
    if (c.password)
        archive_read_add_passphrase(a, c.passphrase.constData());
    run.line(QStringLiteral("Extracting archive: ") + archivePath);
    if (archive_read_open_fd(a, in.fd, kBlock) != ARCHIVE_OK) {
        run.error(QStringLiteral("Cannot open the file as archive: %1 : %2")
                      .arg(archivePath, QString::fromUtf8(archive_error_string(a) ? archive_error_string(a) : "")));
        return FatalError;
    }
    run.progress.post(ARCEXTRACT_OPEN, archivePath, 0, 0);

    int files = 0;
    quint64 totalBytes = 0;
    QByteArray buffer(kBlock, Qt::Uninitialized);
    archive_entry *entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(a, &entry);
        if (rc == ARCHIVE_EOF)
            break;
        // After a failed header the reader has no dependable position, so the loop ends. A mere
        // warning still gives a usable entry.
        if (rc < ARCHIVE_WARN) {
            check(a, rc, run);
            break;
        }
        const char *utf8 = archive_entry_pathname_utf8(entry);
        // The UTF-8 form is null when the stored name can't be converted; its raw bytes are then
        // read in the local encoding.
        const QString rawName = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(entry));
        const QString name = safeName(rawName);
        const mode_t type = archive_entry_filetype(entry);
        if (name.isEmpty()) {
            run.error(QStringLiteral("Dangerous path was ignored : ") + rawName);
            continue;
        }
        // A hard link can carry the type of a regular file, so the link fields are tested as well
        // as the type.
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || (type != AE_IFREG && type != AE_IFDIR)) {
            run.error(QStringLiteral("Link or special file was ignored : ") + rawName);
            continue;
        }
        QStringList parts = name.split(QLatin1Char('/'));
        QString why;
        if (type == AE_IFDIR) {
            if (!makeFolders(dest, parts, why))
                run.error(why);
            continue;
        }
        const QString fileName = parts.takeLast();
        // Parent folders are made from the file's own name, since an archive need not hold entries
        // for them.
        if (!makeFolders(dest, parts, why)) {
            run.error(why);
            continue;
        }
        const QString folder = parts.isEmpty() ? dest : dest + QLatin1Char('/') + parts.join(QLatin1Char('/'));
        const QString target = folder + QLatin1Char('/') + fileName;
        struct stat st
        {
        };
        // A rename can't put a file over a folder. lstat doesn't follow links, so a link to a
        // folder is not refused here.
        if (::lstat(encoded(target).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            run.error(QStringLiteral("Cannot replace a folder with a file : ") + target);
            continue;
        }
        if (::lstat(encoded(target).constData(), &st) == 0 && !c.overwriteAll) {
            run.warning(QStringLiteral("File exists, skipped : ") + target);
            continue;
        }

        // Written beside the target and renamed over it: a link of that name is replaced, never followed.
        int error = 0;
        ReplacingFileWriter out(target, error);
        if (error != 0) {
            run.error(QStringLiteral("%1 : %2").arg(target, errorText(error)));
            continue;
        }
        // Some entries carry no size in their header. The 0 then serves the progress events only,
        // as the loop reads until the data ends.
        const quint64 size = archive_entry_size_is_set(entry) ? static_cast<quint64>(archive_entry_size(entry)) : 0;
        run.progress.post(ARCEXTRACT_BEGIN, name, size, 0);
        quint64 done = 0;
        bool ok = true;
        for (;;) {
            // Returns 0 at the end of this entry's data and a negative code on failure. libarchive
            // checks the data as it is read, so damage may show only at the end.
            const la_ssize_t n = archive_read_data(a, buffer.data(), static_cast<size_t>(buffer.size()));
            if (n == 0)
                break;
            if (n < 0) {
                const QString text = QString::fromUtf8(archive_error_string(a) ? archive_error_string(a) : "");
                // For an encrypted entry, a message that mentions the passphrase, or no password
                // given at all, is reported as a wrong password. Other failures, also on encrypted
                // entries, count as damaged data.
                if (archive_entry_is_encrypted(entry)
                    && (text.contains(QLatin1String("passphrase"), Qt::CaseInsensitive) || !c.password))
                    run.error(QStringLiteral("Wrong password : ") + rawName);
                else
                    run.error(QStringLiteral("Data Error : %1 : %2").arg(rawName, text));
                ok = false;
                break;
            }
            if (const int error = out.writeBytes(buffer.constData(), static_cast<size_t>(n))) {
                run.error(QStringLiteral("%1 : %2").arg(target, errorText(error)));
                ok = false;
                break;
            }
            done += static_cast<quint64>(n);
            run.progress.post(ARCEXTRACT_INPROCESS, name, size, done);
        }
        if (ok) {
            // Only data that was read to its end gets here, so a damaged entry doesn't replace an
            // existing file.
            if (const int error = out.put()) {
                run.error(QStringLiteral("%1 : %2").arg(target, errorText(error)));
                ok = false;
            }
        }
        // No end event is posted for a failed file, so a receiver may see a begin without its end.
        if (!ok)
            continue; // the writer removes the temporary file
        run.progress.post(ARCEXTRACT_END, name, size, done);
        totalBytes += done;
        ++files;
    }
    // With warnings alone neither line is written; the counts follow in any case.
    if (run.status() == Ok)
        run.line(QStringLiteral("Everything is Ok"));
    else if (run.errors)
        run.line(QStringLiteral("Sub items Errors: %1").arg(run.errors));
    run.line(QStringLiteral("Files: %1").arg(files));
    run.line(QStringLiteral("Size: %1").arg(totalBytes));
    return run.status();
}

// Copies the text into the caller's buffer, cut at a character boundary, NUL-terminated.
void putOutput(const QString &text, char *buffer, quint32 size)
{
    if (!buffer || size == 0)
        return;
    QByteArray bytes = text.toUtf8();
    // Equal length is cut too, to leave room for the NUL. With size 3, "aé" has the bytes 61 C3
    // A9: cut starts at 2, finds the continuation byte A9, steps back to 1, and "a" remains.
    if (static_cast<quint32>(bytes.size()) >= size) {
        qsizetype cut = size - 1;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut; // not inside a multi-byte character
        bytes.truncate(cut);
    }
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
    buffer[bytes.size()] = '\0';
}

} // namespace

// Walks the line once with two flags: quoted, inside quotes, and inWord, a word has begun. Quotes
// don't end a word, so -o"my folder" is one word. In "a ""b""" the last three quotes are a literal
// one and the closing one. An unclosed quote runs to the end of the line.
QStringList SplitCommandLine(const QString &line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        if (ch == QLatin1Char('"')) {
            // Set even if no character follows, so that "" yields an empty word.
            inWord = true;
            if (quoted && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                word += ch; // two quotes inside a quoted part stand for one
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if ((ch == QLatin1Char(' ') || ch == QLatin1Char('\t')) && !quoted) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += ch;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

int SevenZip(QObject *_hwnd, const char *_szCmdLine, char *_szOutput, quint32 _dwSize)
{
    Q_UNUSED(_hwnd); // the owner of windows this engine never shows (-hide)
    Run run;
    run.line(QStringLiteral("7-Zip (libarchive %1)").arg(QString::fromLatin1(archive_version_string())));
    // Stands when parse refuses the line or the verb is unknown; add and extract replace it with
    // their own result.
    int status = CommandLineError;
    // Callers come through a plain function pointer and expect a status, so standard exceptions
    // are turned into an error line and FatalError.
    try {
        Command command;
        if (parse(SplitCommandLine(QString::fromUtf8(_szCmdLine ? _szCmdLine : "")), command, run)) {
            if (command.verb == QLatin1String("a"))
                status = add(command, run);
            else if (command.verb == QLatin1String("x"))
                status = extract(command, run);
            else
                run.error(QStringLiteral("Unsupported command: ") + command.verb);
        }
    } catch (const std::exception &e) {
        run.error(QString::fromUtf8(e.what()));
        status = FatalError;
    }
    // Outside the try block, so the text reaches the caller after an exception as well.
    putOutput(run.text, _szOutput, _dwSize);
    return status;
}

bool SevenZipSetOwnerWindow(QObject *_hwnd)
{
    // The object is not owned. Clear it with nullptr before destroying it; once this returns,
    // nothing more is posted to the previous owner.
    QMutexLocker lock(&g_ownerMutex);
    g_owner = _hwnd;
    return true;
}

quint16 SevenZipGetVersion()
{
    // One hundred times the version: libarchive 3.6.2 reads "3.6", sub-version 2.
    const int number = archive_version_number(); // 3006002
    // 3006002 gives major 3 and minor 6, and so 3 * 100 + 6 * 10 = 360. A minor of two digits is
    // added as it is: 3.12 gives 312.
    const int major = number / 1000000;
    const int minor = (number / 1000) % 1000;
    return static_cast<quint16>(major * 100 + (minor < 10 ? minor * 10 : minor));
}

quint16 SevenZipGetSubVersion()
{
    // The last three digits: 3006002 gives 2.
    return static_cast<quint16>(archive_version_number() % 1000);
}

} // namespace SevenZipEngine
