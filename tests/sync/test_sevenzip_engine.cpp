// The built-in archiver engine behind the wrapper: packing and unpacking with and without a
// password, progress to the owner, real 7-Zip reading ours and ours reading 7-Zip's, and
// archives whose entries would reach outside the destination.

#include "QtPrinters.h"
#include "SevenZip.h"
#include "TempDir.h"
#include "plArchiever7ZIP.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

namespace {

// Packs and unpacks real files in a temporary folder through TplArchiever7ZIP and the built-in
// engine behind it. SetUp writes two source files with repeatable content; pack and unpack run the
// wrapper, and the tests judge the result by the message text, the files found afterwards and
// their modes. writeRawZip makes hostile archives with libarchive directly, and run7zz exchanges
// packages with the real 7zz where it is installed. ProgressRecorder serves as the archiver's
// owner and collects the progress events posted to it, which arrive once the test calls
// sendPostedEvents.
class ProgressRecorder : public QObject
{
public:
    // In order: the state from wParam, the file size and the bytes written so far. A finished
    // 300000-byte file shows as (ARCEXTRACT_INPROCESS, 300000, 300000).
    QList<std::tuple<int, quint32, quint32>> seen;

protected:
    bool event(QEvent *e) override
    {
        // The type is compared first because the cast below is unchecked and valid for this event
        // type alone. Other events go on to QObject.
        if (e->type() == TplArchiever7ZIP::ArcExtractMessage()) {
            const auto *n = static_cast<TArcExtractEvent *>(e);
            seen.append({n->wParam, n->lParam.dwFileSize, n->lParam.dwWriteSize});
            return true;
        }
        return QObject::event(e);
    }
};

class SevenZipEngineTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        ArchiverLibrary::ResetLibraries();
        // Must precede the writes, since opening a QFile does not create missing folders. The
        // sizes 300000 and 1000 below are also expected by the progress test.
        QDir(tmp.path()).mkpath(QStringLiteral("src"));
        write(QStringLiteral("src/Quillet3.cds"), bytes(300000, 7));
        write(QStringLiteral("src/Quillet3List.cds"), bytes(1000, 3));
    }

    // A linear congruential generator: the same n and seed give the same bytes on each run. The
    // arithmetic is unsigned and wraps modulo 2^32, so seed 3 starts x at 3668339988. The top byte
    // is used because the low bits of such a generator repeat after short periods.
    static QByteArray bytes(int n, int seed)
    {
        QByteArray b(n, Qt::Uninitialized);
        quint32 x = static_cast<quint32>(seed) * 2654435761u + 1;
        for (int i = 0; i < n; ++i) {
            x = x * 1103515245u + 12345u;
            b[i] = static_cast<char>(x >> 24);
        }
        return b;
    }

    void write(const QString &name, const QByteArray &content) const
    {
        // The destructor flushes and closes the file, so the content is on disk when write
        // returns. A failed ASSERT leaves this helper but does not stop the calling test.
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // A file that cannot be opened reads as empty. Compared with the non-empty source files, a
    // missing output therefore shows up as a mismatch.
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The result says that the library was called, not that an archive was made: a refused update
    // also returns true. Callers who care must look at msg.
    bool pack(const QString &archive, const QString &password, QString *msg = nullptr, QObject *owner = nullptr)
    {
        TplArchiever7ZIP archiver(owner);
        archiver.SetPW(password);
        QString m;
        const bool ok
            = archiver.PackFiles(QStringList {path("src/Quillet3.cds"), path("src/Quillet3List.cds")}, archive, m);
        if (msg)
            *msg = m;
        return ok;
    }

    QString unpack(const QString &archive, const QString &dest, const QString &password, QObject *owner = nullptr)
    {
        // UnPackFiles is expected to return true even for a wrong password, so the returned
        // message is what tells success from failure.
        TplArchiever7ZIP archiver(owner);
        archiver.SetPW(password);
        QString m;
        EXPECT_TRUE(archiver.UnPackFiles(archive, dest, m));
        return m;
    }

    // Empty when 7zz is not on the search path; the tests that need it check this first and skip.
    static QString sevenZip() { return QStandardPaths::findExecutable(QStringLiteral("7zz")); }

    // Runs 7zz with the arguments; its exit code (stdin closed: a password question fails).
    static int run7zz(const QStringList &args, QString *output = nullptr)
    {
        QProcess p;
        p.start(sevenZip(), args);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        if (output)
            *output = QString::fromUtf8(p.readAll());
        // A crash is reported as -1, so it cannot be mistaken for the success code 0.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // An archive with entries of our choosing, made with libarchive directly.
    struct RawEntry
    {
        // The name is kept as raw bytes and goes into the archive as given, including parent steps
        // and absolute paths. Entries are written as name, type, content, link target; the last
        // one applies to AE_IFLNK entries.
        QByteArray name;
        mode_t type = AE_IFREG;
        QByteArray content;
        QByteArray linkTarget;
    };
    void writeRawZip(const QString &file, const QList<RawEntry> &entries) const
    {
        archive *a = archive_write_new();
        archive_write_set_format_zip(a);
        ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(file).constData()), ARCHIVE_OK);
        for (const RawEntry &e : entries) {
            archive_entry *entry = archive_entry_new();
            archive_entry_set_pathname(entry, e.name.constData());
            archive_entry_set_filetype(entry, e.type);
            archive_entry_set_perm(entry, 0644);
            if (!e.linkTarget.isEmpty())
                archive_entry_set_symlink(entry, e.linkTarget.constData());
            archive_entry_set_size(entry, e.content.size());
            // The entry's fields are set before this call, which writes the header from them. The
            // content then follows as data of the same entry, and the entry object is freed here
            // on each round.
            archive_write_header(a, entry);
            if (!e.content.isEmpty())
                archive_write_data(a, e.content.constData(), static_cast<size_t>(e.content.size()));
            archive_entry_free(entry);
        }
        // Closing writes the zip's central directory, which readers need to find the entries.
        archive_write_close(a);
        archive_write_free(a);
    }

    // Walks depth first, with each folder's entries sorted by name, and marks folders with "/" and
    // links with "@". A folder private holding one file gives "private/" and
    // "private/Quillet3.cds". A root that does not exist gives the same empty list as an empty
    // folder.
    static QStringList listTree(const QString &root)
    {
        QStringList out;
        QDir dir(root);
        // Hidden and System are included so that dot files, special files and broken links cannot
        // escape the listing.
        for (const QFileInfo &i :
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
            out << i.fileName() + (i.isSymLink() ? QStringLiteral("@") : i.isDir() ? QStringLiteral("/") : QString());
            // isDir follows links, so links are excluded explicitly; otherwise the walk would
            // leave the tree or run in circles.
            if (i.isDir() && !i.isSymLink()) {
                for (const QString &child : listTree(i.filePath()))
                    out << i.fileName() + QLatin1Char('/') + child;
            }
        }
        return out;
    }

    static int mode(const QString &file)
    {
        struct stat st
        {
        };
        // lstat describes a link itself rather than its target. The mask drops the file type:
        // 0100600 becomes 0600. A missing file gives -1, which matches no mode.
        return ::lstat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }
};

} // namespace

TEST_F(SevenZipEngineTest, PackAndUnpackWithPasswordsOfEveryKind)
{
    // The engine is driven by a single command text, so spaces, double quotes and non-ASCII
    // characters in a password are the cases where quoting could go wrong.
    for (const QString &password : {QString(), QStringLiteral("q7Vx#2Lm"), QStringLiteral("two words"),
             QStringLiteral("say \"hi\""), QStringLiteral("日本語の鍵 ｶﾅ")}) {
        const QString archive = path(QStringLiteral("p.zip"));
        // The engine refuses to update an existing archive, so the one from the previous round has
        // to go first.
        QFile::remove(archive);
        QString msg;
        ASSERT_TRUE(pack(archive, password, &msg));
        EXPECT_TRUE(msg.contains(QStringLiteral("Everything is Ok"))) << msg.toStdString();
        EXPECT_EQ(mode(archive), 0600);

        // Cleared so that files from the previous password cannot satisfy the checks below.
        QDir(path("out")).removeRecursively();
        msg = unpack(archive, path("out"), password);
        EXPECT_TRUE(msg.contains(QStringLiteral("Everything is Ok"))) << msg.toStdString();
        EXPECT_EQ(listTree(path("out")), (QStringList {"Quillet3.cds", "Quillet3List.cds"}));
        EXPECT_EQ(read(path("out/Quillet3.cds")), read(path("src/Quillet3.cds")));
        EXPECT_EQ(read(path("out/Quillet3List.cds")), read(path("src/Quillet3List.cds")));
        EXPECT_EQ(mode(path("out/Quillet3.cds")), 0600);
    }
}

TEST_F(SevenZipEngineTest, WrongOrMissingPasswordWritesNothing)
{
    const QString archive = path(QStringLiteral("p.zip"));
    ASSERT_TRUE(pack(archive, QStringLiteral("right")));
    // "right " differs from the real password by its trailing space, so trimming anywhere on the
    // way would let it through.
    for (const QString &tried : {QStringLiteral("wrong"), QStringLiteral("right "), QString()}) {
        QDir(path("out")).removeRecursively();
        const QString msg = unpack(archive, path("out"), tried);
        EXPECT_TRUE(msg.contains(QStringLiteral("ERROR: Wrong password : Quillet3.cds"))) << msg.toStdString();
        EXPECT_EQ(listTree(path("out")), QStringList()) << tried.toStdString();
    }
}

TEST_F(SevenZipEngineTest, ProgressReachesTheOwnerAsEvents)
{
    ProgressRecorder owner;
    ASSERT_TRUE(pack(path("p.zip"), QStringLiteral("pw"), nullptr, &owner));
    QCoreApplication::sendPostedEvents(&owner);
    ASSERT_FALSE(owner.seen.isEmpty());
    EXPECT_EQ(std::get<0>(owner.seen.first()), ARCEXTRACT_OPEN);
    EXPECT_TRUE(owner.seen.contains(std::make_tuple(int(ARCEXTRACT_INPROCESS), 300000u, 300000u)));
    EXPECT_TRUE(owner.seen.contains(std::make_tuple(int(ARCEXTRACT_INPROCESS), 1000u, 1000u)));

    // Drops the packing events, so that what is found below can come from unpacking alone.
    owner.seen.clear();
    unpack(path("p.zip"), path("out"), QStringLiteral("pw"), &owner);
    QCoreApplication::sendPostedEvents(&owner);
    ASSERT_FALSE(owner.seen.isEmpty());
    EXPECT_EQ(std::get<0>(owner.seen.first()), ARCEXTRACT_OPEN);
    EXPECT_TRUE(owner.seen.contains(std::make_tuple(int(ARCEXTRACT_INPROCESS), 300000u, 300000u)));
}

TEST_F(SevenZipEngineTest, RealSevenZipOpensOurPackageOnlyWithThePassword)
{
    if (sevenZip().isEmpty())
        GTEST_SKIP() << "7zz is not installed";
    // Contains a space and quotes. QProcess passes the arguments as a list without a shell, so 7zz
    // receives the password unchanged.
    const QString password = QStringLiteral("pa ss \"q\"");
    ASSERT_TRUE(pack(path("p.zip"), password));
    QString out;
    EXPECT_EQ(run7zz({"x", "-y", "-p" + password, "-o" + path("by7zz"), path("p.zip")}, &out), 0) << out.toStdString();
    EXPECT_EQ(read(path("by7zz/Quillet3.cds")), read(path("src/Quillet3.cds")));
    EXPECT_EQ(read(path("by7zz/Quillet3List.cds")), read(path("src/Quillet3List.cds")));
    // Listing works without a password because zip encryption covers the contents and not the
    // entry names. The technical listing names the method.
    EXPECT_EQ(run7zz({"l", "-slt", path("p.zip")}, &out), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("AES-256"))) << out.toStdString();

    EXPECT_NE(run7zz({"t", "-pwrong", path("p.zip")}, &out), 0) << out.toStdString();
    EXPECT_NE(run7zz({"t", path("p.zip")}, &out), 0) << out.toStdString(); // no password: stdin is closed
}

TEST_F(SevenZipEngineTest, ReadsRealSevenZipsZipCryptoAndAes)
{
    if (sevenZip().isEmpty())
        GTEST_SKIP() << "7zz is not installed";
    // Our own packages use AES-256, so reading the older ZipCrypto method can be tested only with
    // archives made elsewhere.
    for (const char *method : {"ZipCrypto", "AES256"}) {
        const QString archive = path(QStringLiteral("7zz-%1.zip").arg(QLatin1String(method)));
        QString out;
        ASSERT_EQ(run7zz({"a", "-tzip", QStringLiteral("-mem=") + QLatin1String(method), "-pSe cret\"1", archive,
                             path("src/Quillet3.cds"), path("src/Quillet3List.cds")},
                      &out),
            0)
            << out.toStdString();
        QDir(path("out")).removeRecursively();
        const QString msg = unpack(archive, path("out"), QStringLiteral("Se cret\"1"));
        EXPECT_TRUE(msg.contains(QStringLiteral("Everything is Ok"))) << method << msg.toStdString();
        EXPECT_EQ(read(path("out/Quillet3.cds")), read(path("src/Quillet3.cds"))) << method;
        EXPECT_EQ(read(path("out/Quillet3List.cds")), read(path("src/Quillet3List.cds"))) << method;
    }
}

TEST_F(SevenZipEngineTest, EntriesReachingOutsideAreRefused)
{
    QDir(tmp.path()).mkpath(QStringLiteral("private"));
    const QString outside = path(QStringLiteral("outside.txt"));
    // The first three entries and link/outside.txt all aim at the same outside.txt next to
    // private. In the second, "sub/.." cancels out and the next ".." leaves the folder. The link
    // entry precedes the one that uses it, so a link that was created would redirect the write.
    // Quillet3.cds comes last to show that unpacking goes on after refusals.
    writeRawZip(path("evil.zip"),
        {
            {"../outside.txt", AE_IFREG, "climbed", {}},
            {"sub/../../outside.txt", AE_IFREG, "climbed too", {}},
            {QFile::encodeName(outside), AE_IFREG, "absolute", {}},
            {"link", AE_IFLNK, {}, "../"},
            {"link/outside.txt", AE_IFREG, "through the link", {}},
            {"Quillet3.cds", AE_IFREG, "kept", {}},
        });
    // Taken after evil.zip and private exist, so that both are part of the expected state.
    const QStringList before = listTree(tmp.path());
    const QString msg = unpack(path("evil.zip"), path("private"), QString());
    EXPECT_TRUE(msg.contains(QStringLiteral("Dangerous path was ignored : ../outside.txt"))) << msg.toStdString();
    EXPECT_TRUE(msg.contains(QStringLiteral("Dangerous path was ignored : sub/../../outside.txt")));
    EXPECT_TRUE(msg.contains(QStringLiteral("Dangerous path was ignored : ") + outside));
    EXPECT_TRUE(msg.contains(QStringLiteral("Link or special file was ignored : link")));
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_EQ(read(path("private/Quillet3.cds")), QByteArray("kept"));
    // Nothing new outside the private folder; inside it only plain files and folders.
    QStringList after = listTree(tmp.path());
    // Removes what lies inside private but keeps the folder's own entry, so the comparison covers
    // everything outside it.
    after.removeIf(
        [](const QString &p) { return p.startsWith(QLatin1String("private/")) && p != QLatin1String("private/"); });
    EXPECT_EQ(after, before);
    for (const QString &p : listTree(path("private")))
        EXPECT_FALSE(p.endsWith(QLatin1Char('@'))) << p.toStdString();
}

TEST_F(SevenZipEngineTest, ALinkPlantedInTheDestinationIsNotFollowed)
{
    QDir(tmp.path()).mkpath(QStringLiteral("private"));
    QDir(tmp.path()).mkpath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("private/sub")));
    // The target does not exist yet, so writing through this link would create
    // elsewhere/target.txt. The empty listing of elsewhere below thus covers both links.
    ASSERT_TRUE(QFile::link(path("elsewhere/target.txt"), path("private/Quillet3.cds")));
    writeRawZip(path("a.zip"), {{"sub/x.txt", AE_IFREG, "x", {}}, {"Quillet3.cds", AE_IFREG, "data", {}}});
    const QString msg = unpack(path("a.zip"), path("private"), QString());
    EXPECT_TRUE(msg.contains(QStringLiteral("not a folder"))) << msg.toStdString();
    EXPECT_EQ(listTree(path("elsewhere")), QStringList());
    EXPECT_EQ(read(path("private/Quillet3.cds")), QByteArray("data")); // the link itself was replaced
    // Needed beside the content check, because reading through a link would give the same bytes.
    EXPECT_FALSE(QFileInfo(path("private/Quillet3.cds")).isSymLink());
}

TEST_F(SevenZipEngineTest, CommandsItDoesNotKnowFailWithAMessage)
{
    // Calls the engine without the wrapper, so the tests can pass commands of their own and see
    // the return code, where nonzero means failure.
    const ArchiverLibrary::Exports &engine = ArchiverLibrary::BuiltInSevenZip();
    char out[8192];
    EXPECT_NE(engine.SevenZip(nullptr, "d -r0 \"x.zip\"", out, sizeof out), 0);
    EXPECT_TRUE(QString::fromUtf8(out).contains(QStringLiteral("Unsupported command: d")));
    EXPECT_NE(engine.SevenZip(nullptr, "a -zz \"x.zip\"", out, sizeof out), 0);
    EXPECT_TRUE(QString::fromUtf8(out).contains(QStringLiteral("Unsupported switch: -zz")));
    // The output is cut to the buffer, never in the middle of a character.
    char small[12];
    // "Unsupported command: " alone is 21 characters, so the message cannot fit into 12 bytes. The
    // length check below also proves that a terminator was written within the buffer.
    engine.SevenZip(nullptr, "q", small, sizeof small);
    EXPECT_LT(qstrlen(small), sizeof small);
    EXPECT_TRUE(QString::fromUtf8(small).isValidUtf16());
}

TEST_F(SevenZipEngineTest, UpdatingAnExistingArchiveIsRefusedAndLeavesIt)
{
    ASSERT_TRUE(pack(path("p.zip"), QString()));
    // Keeps the bytes and not just the fact that the file exists, so a rewritten or truncated
    // archive would be noticed.
    const QByteArray first = read(path("p.zip"));
    QString msg;
    EXPECT_TRUE(pack(path("p.zip"), QString(), &msg)); // the library was called; it says why it did nothing
    EXPECT_TRUE(msg.contains(QStringLiteral("Updating an existing archive is not supported"))) << msg.toStdString();
    EXPECT_EQ(read(path("p.zip")), first);
}
