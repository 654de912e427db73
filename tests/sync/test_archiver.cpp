// The archiver wrapper: the command lines it hands to the library, the base folder of several
// sources, the version text, and a library that cannot be loaded.

#include "SevenZipEngine.h"
#include "TempDir.h"
#include "plArchiever7ZIP.h"

#include <QDir>
#include <QFile>

namespace {

// A library that records the command line it is given and answers with a fixed text.
QByteArray g_lastCommand;
int recordingSevenZip(QObject *, const char *cmd, char *out, quint32 size)
{
    // The assignment copies the text, so it can still be read after the caller's buffer is gone.
    g_lastCommand = cmd;
    // qstrncpy writes at most size bytes, the closing zero included.
    qstrncpy(out, "recorded", size);
    return 0;
}
bool ownerWindow(QObject *)
{
    return true;
}
quint16 version()
{
    return 938;
}
quint16 subVersion()
{
    return 2;
}
const ArchiverLibrary::Exports kRecorder {&recordingSevenZip, &ownerWindow, &version, &subVersion};
// The library is there, but its command entry point is null.
const ArchiverLibrary::Exports kNoSevenZip {nullptr, &ownerWindow, &version, &subVersion};

class ArchiverWrapper : public TempDirTest
{
protected:
    void SetUp() override
    {
        // From here on a pack or unpack only records its command line, and no archive is written.
        // The table is registered globally, which is why TearDown has to reset it.
        ArchiverLibrary::SetLibrary(QStringLiteral("7-zip32.dll"), &kRecorder);
        // Left empty, it later proves that no command was sent.
        g_lastCommand.clear();
        // Gives the path "data/sub" a real folder behind it, for the case that names it without a
        // trailing separator.
        QDir(tmp.path()).mkpath(QStringLiteral("data/sub"));
        for (const char *name : {"data/Quillet3.cds", "data/Quillet3List.cds", "data/sub/x.txt"}) {
            QFile f(path(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    void TearDown() override { ArchiverLibrary::ResetLibraries(); }

    // Ends with a separator, because the tests append bare file names and the expected base folder
    // has one too.
    QString dir() const { return path(QStringLiteral("data")) + QLatin1Char('/'); }

    QString pack(const QStringList &sources, const QString &dest, const QString &password = {})
    {
        // A new archiver for each call, so the password of one case cannot carry over into the
        // next.
        TplArchiever7ZIP archiver(nullptr);
        archiver.SetPW(password);
        QString msg;
        // EXPECT and not ASSERT, since a function that returns a value cannot hold a gtest ASSERT.
        EXPECT_TRUE(archiver.PackFiles(sources, dest, msg));
        EXPECT_EQ(msg, QStringLiteral("recorded"));
        return QString::fromUtf8(g_lastCommand);
    }
};

} // namespace

TEST_F(ArchiverWrapper, PackCommandLines)
{
    // The extension of the destination picks the switches: .zip gives -r0, .exe gives -r and -sfx,
    // .7z or no extension gives -r and -ms=off. Then come the password if there is one, the
    // archive, the base folder and the names relative to it.
    const QString d = dir();
    const QStringList pair {d + "Quillet3.cds", d + "Quillet3List.cds"};
    struct Case
    {
        const char *what;
        QStringList sources;
        QString dest;
        QString password;
        QString expected;
    };
    // With d = /t/data/ the first case reads: a -r0 -hide -y -p"pw" "/t/data/Quillet3temp.zip"
    // "/t/data/" "Quillet3.cds" "Quillet3List.cds". The comparison is exact, blanks included: a
    // list of several sources ends with a blank, a single source does not.
    const QList<Case> cases {
        {"the sync package: two files of one folder into a ZIP", pair, d + "Quillet3temp.zip", "pw",
            QString("a -r0 -hide -y -p\"pw\" \"%1Quillet3temp.zip\" \"%1\" \"Quillet3.cds\" \"Quillet3List.cds\" ")
                .arg(d)},
        {"no extension: a 7z archive, non-solid", pair, d + "archive", "",
            QString("a -r -hide -y -ms=off \"%1archive\" \"%1\" \"Quillet3.cds\" \"Quillet3List.cds\" ").arg(d)},
        {".7z in any case", pair, d + "a.7Z", "",
            QString("a -r -hide -y -ms=off \"%1a.7Z\" \"%1\" \"Quillet3.cds\" \"Quillet3List.cds\" ").arg(d)},
        {".exe: self-extracting", pair, d + "a.exe", "",
            QString("a -r -hide -sfx -y \"%1a.exe\" \"%1\" \"Quillet3.cds\" \"Quillet3List.cds\" ").arg(d)},
        {".EXE: self-extracting too", pair, d + "a.EXE", "",
            QString("a -r -hide -sfx -y \"%1a.EXE\" \"%1\" \"Quillet3.cds\" \"Quillet3List.cds\" ").arg(d)},
        {"empty password: no password switch", pair, d + "p.zip", "",
            QString("a -r0 -hide -y \"%1p.zip\" \"%1\" \"Quillet3.cds\" \"Quillet3List.cds\" ").arg(d)},
        {"password with spaces and double quotes", pair, d + "p.zip", "my \"secret\" pw",
            QString(
                "a -r0 -hide -y -p\"my \"\"secret\"\" pw\" \"%1p.zip\" \"%1\" \"Quillet3.cds\" \"Quillet3List.cds\" ")
                .arg(d)},
        {"one folder: everything in it", {d + "sub"}, d + "f.zip", "",
            QString("a -r0 -hide -y \"%1f.zip\" \"%1sub/\" *").arg(d)},
        {"one folder with a trailing separator", {d + "sub/"}, d + "f.zip", "",
            QString("a -r0 -hide -y \"%1f.zip\" \"%1sub/\" *").arg(d)},
        {"one file", {d + "Quillet3.cds"}, d + "f.zip", "",
            QString("a -r0 -hide -y \"%1f.zip\" \"%1\" \"Quillet3.cds\"").arg(d)},
        {"a folder and a file: relative to their common folder", {d + "sub/", d + "Quillet3.cds"}, d + "f.zip", "",
            QString("a -r0 -hide -y \"%1f.zip\" \"%1\" \"sub\" \"Quillet3.cds\" ").arg(d)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pack(c.sources, c.dest, c.password), c.expected) << c.what;
}

TEST_F(ArchiverWrapper, PathsWithDoubleQuotesAreQuotedByDoubling)
{
    const QString d = dir();
    // The sources do not exist on disk, and the command line is built all the same. A quote inside
    // a name is doubled: a"b.cds becomes "a""b.cds".
    EXPECT_EQ(pack({d + "a\"b.cds", d + "c.cds"}, d + "x\"y.zip"),
        QString("a -r0 -hide -y \"%1x\"\"y.zip\" \"%1\" \"a\"\"b.cds\" \"c.cds\" ").arg(d));
}

TEST_F(ArchiverWrapper, APasswordArrivesAsOneArgumentAndChangesNothingElse)
{
    const QString d = dir();
    const QStringList pair {d + "Quillet3.cds", d + "Quillet3List.cds"};
    // Nine words: a, -r0, -hide, -y, -px, the archive, the base folder and two names. The password
    // is therefore word 4, counted from zero.
    const QStringList plain = SevenZipEngine::SplitCommandLine(pack(pair, d + "p.zip", "x"));
    for (const QString &password : {QStringLiteral("two words"), QStringLiteral("say \"hi\""), QStringLiteral("\""),
             QStringLiteral("日本語 の\"鍵\""), QStringLiteral(" lead and trail ")}) {
        QStringList words = SevenZipEngine::SplitCommandLine(pack(pair, d + "p.zip", password));
        // Checked first, because a password that broke apart would shift the words and make index
        // 4 meaningless.
        ASSERT_EQ(words.size(), plain.size()) << password.toStdString();
        EXPECT_EQ(words[4], QStringLiteral("-p") + password);
        // With the password word made equal, the comparison of the whole list shows that no other
        // argument changed.
        words[4] = plain[4];
        EXPECT_EQ(words, plain) << password.toStdString();
    }
}

TEST_F(ArchiverWrapper, UnpackCommandLine)
{
    TplArchiever7ZIP archiver(nullptr);
    QString msg;
    archiver.SetPW(QStringLiteral("p w"));
    EXPECT_TRUE(archiver.UnPackFiles(QStringLiteral("/d/Quillet3data.zip"), QStringLiteral("/d/"), msg));
    // -aoa overwrites existing files without asking. The target folder follows -o directly and
    // keeps its trailing separator only if the caller gave one, as "/d/" and "/e" show.
    EXPECT_EQ(g_lastCommand, QByteArray("x -r -hide -aoa -y -p\"p w\" \"/d/Quillet3data.zip\" -o\"/d/\""));
    // The same archiver goes on without a password, so the -p switch has to disappear.
    archiver.SetPW(QString());
    EXPECT_TRUE(archiver.UnPackFiles(QStringLiteral("/d/a.zip"), QStringLiteral("/e"), msg));
    EXPECT_EQ(g_lastCommand, QByteArray("x -r -hide -aoa -y \"/d/a.zip\" -o\"/e\""));
}

TEST_F(ArchiverWrapper, MissingLibraryAnswersFalseWithItsMessage)
{
    ArchiverLibrary::SetLibrary(QStringLiteral("7-zip32.dll"), nullptr);
    TplArchiever7ZIP archiver(nullptr);
    // A leftover text shows whether the call really replaces the message.
    QString msg = QStringLiteral("old");
    EXPECT_FALSE(archiver.PackFiles(dir() + "Quillet3.cds", dir() + "a.zip", msg));
    EXPECT_EQ(msg, QStringLiteral("7-zip32.dll not found."));
    msg.clear();
    EXPECT_FALSE(archiver.UnPackFiles(dir() + "a.zip", dir(), msg));
    EXPECT_EQ(msg, QStringLiteral("7-zip32.dll not found."));
    EXPECT_EQ(archiver.GetVersion(), QString());
    // Neither call reached the recorder.
    EXPECT_TRUE(g_lastCommand.isEmpty());
}

TEST_F(ArchiverWrapper, MissingEntryPointAnswersFalseWithoutText)
{
    ArchiverLibrary::SetLibrary(QStringLiteral("7-zip32.dll"), &kNoSevenZip);
    TplArchiever7ZIP archiver(nullptr);
    QString msg = QStringLiteral("old");
    EXPECT_FALSE(archiver.PackFiles(dir() + "Quillet3.cds", dir() + "a.zip", msg));
    // Unlike a missing library, a missing entry point clears the message and puts no text in its
    // place.
    EXPECT_EQ(msg, QString());
}

TEST_F(ArchiverWrapper, VersionText)
{
    TplArchiever7ZIP archiver(nullptr);
    EXPECT_EQ(archiver.GetVersion(), QStringLiteral("Ver. 9.38.2"));
    // The number splits at the hundreds, and zeros at the end of the last two digits are dropped:
    // 940 gives 9.4 and 900 gives 9. A leading zero stays: 1602 gives 16.02 and 5 gives 0.05. The
    // sub-version is appended even when it is 0.
    EXPECT_EQ(TplArchiever7ZIP::FormatVersion(940, 0), QStringLiteral("Ver. 9.4.0"));
    EXPECT_EQ(TplArchiever7ZIP::FormatVersion(900, 11), QStringLiteral("Ver. 9.11"));
    EXPECT_EQ(TplArchiever7ZIP::FormatVersion(1602, 3), QStringLiteral("Ver. 16.02.3"));
    EXPECT_EQ(TplArchiever7ZIP::FormatVersion(5, 1), QStringLiteral("Ver. 0.05.1"));

    ArchiverLibrary::ResetLibraries(); // the built-in engine: libarchive 3.6.2 reads 3.6, sub-version 2
    // Only the start is compared, since the rest depends on the libarchive in use.
    TplArchiever7ZIP builtIn(nullptr);
    EXPECT_TRUE(builtIn.GetVersion().startsWith(QStringLiteral("Ver. 3."))) << builtIn.GetVersion().toStdString();
}

TEST(ExtractBasePath, DeepestCommonFolder)
{
    struct Case
    {
        QStringList in;
        QString base;
        QStringList out;
    };
    // The base keeps its trailing separator, and the list is cut down to what follows it: /d/x/a
    // and /d/x/b/c give /d/x/ with a and b/c. Without a common folder the base is empty and the
    // list stays as it was.
    const QList<Case> cases {
        {{}, "", {}},
        {{"/d/Quillet3.cds", "/d/Quillet3List.cds"}, "/d/", {"Quillet3.cds", "Quillet3List.cds"}},
        {{"/d/x/a", "/d/y/b"}, "/d/", {"x/a", "y/b"}},
        {{"/d/x/a", "/d/x/b/c"}, "/d/x/", {"a", "b/c"}},
        {{"/d/sub/", "/d/f"}, "/d/", {"sub/", "f"}}, // a folder counts from its parent
        {{"/d/ab/x", "/d/a/y"}, "/d/", {"ab/x", "a/y"}}, // whole folder names, not a common prefix
        {{"/a/x", "/b/y"}, "/", {"a/x", "b/y"}},
        {{"/D/x", "/d/y"}, "/", {"D/x", "d/y"}}, // case-sensitive
        {{"a", "b"}, "", {"a", "b"}},
        {{"/d/only"}, "/d/", {"only"}},
    };
    for (const Case &c : cases) {
        // ExtractBasePath rewrites the list it is given, so it works on a copy and c.in remains
        // for the failure text.
        QStringList list = c.in;
        EXPECT_EQ(TplArchiever7ZIP::ExtractBasePath(list), c.base) << c.in.join(',').toStdString();
        EXPECT_EQ(list, c.out) << c.in.join(',').toStdString();
    }
}

TEST(SevenZipCommandLine, SplitsByQuotingRules)
{
    struct Case
    {
        QString line;
        QStringList words;
    };
    // Blanks and tabs split words only outside quotes, and quotes may open in the middle of a
    // word. Inside quotes a doubled quote stands for one: in """" the first opens, the next two
    // give ", the last closes. A bare "" is an empty word, not a missing one.
    const QList<Case> cases {
        {"a -r0 \"x y\" z", {"a", "-r0", "x y", "z"}},
        {"-p\"pass word\"", {"-ppass word"}},
        {"-p\"say \"\"hi\"\"\"", {"-psay \"hi\""}},
        {"\"\"\"\"", {"\""}},
        {"\"\"", {""}},
        {"  a\t b  ", {"a", "b"}},
        {"-o\"/d/x y/\"", {"-o/d/x y/"}},
        {"a\"b c\"d", {"ab cd"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SevenZipEngine::SplitCommandLine(c.line), c.words) << c.line.toStdString();
}
