/*
 * These tests run TIniFile against a real settings file in a temporary folder. The tests that
 * start from an existing file lay down exact bytes with writeRaw, act through a TIniFile, then
 * check the outcome through the class, as raw bytes, or both. Results of a write are mostly read
 * back through a second TIniFile on the same path, so that they come from the disk and not from
 * the object that wrote. Together they fix the encoding, the parsing rules, what a write must
 * preserve, and how failures are reported.
 */
#include "AnsiCodePage.h"
#include "QuilletError.h"
#include "TIniFile.h"
#include "TempDir.h"

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives the same empty array as an empty file.
// FailedWriteRaisesAndLeavesTheFileAsItWas counts on this for the folder that does not exist.
QByteArray readRaw(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT_TRUE returns from this helper only, so the calling test goes on after it. No
// text mode is set, so "\r\n" and "\n" reach the disk as given, and the destructor closes the file
// before the caller reads it.
void writeRaw(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray cp932(const char *utf8)
{
    return AnsiCodePage::fromUnicode(QString::fromUtf8(utf8));
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. The
// struct starts zeroed, so a failed stat() gives 0, which cannot pass for 0600.
mode_t fileMode(const QString &fileName)
{
    struct stat st
    {
    };
    stat(QFile::encodeName(fileName).constData(), &st);
    return st.st_mode & 07777;
}

class TIniFileTest : public TempDirTest
{
protected:
    // googletest builds a new fixture for each test, so each gets its own path. Nothing exists
    // there until the test makes it.
    QString iniPath = path(QStringLiteral("Quillet3.usi"));
};

} // namespace

TEST_F(TIniFileTest, JapaneseValuesAreStoredAsCp932WithoutBom)
{
    {
        TIniFile ini(iniPath);
        ini.WriteString("LISTNAMES", "0", QString::fromUtf8("色の説明0"));
        // CP932 trail bytes that look like '[' and '\' must not confuse the parser.
        ini.WriteString("OPTIONS", "DATAFILE", QString::fromUtf8("/home/u/データ/表示ソフト.cds"));
        ini.WriteString("FTP", "HostAddr", QString::fromUtf8("ﾀｲﾄﾙ漢字ABC"));
    }
    // The comparison covers the whole file, so a BOM or a stray byte would fail it. A section
    // added to a file that has content follows two empty lines, hence the three "\n" before its
    // header.
    const QByteArray expected = "[LISTNAMES]\n0=" + cp932("色の説明0") + "\n\n\n[OPTIONS]\nDATAFILE="
        + cp932("/home/u/データ/表示ソフト.cds") + "\n\n\n[FTP]\nHostAddr=" + cp932("ﾀｲﾄﾙ漢字ABC") + "\n";
    EXPECT_EQ(readRaw(iniPath), expected);
    // Four half-width katakana take one byte each, two kanji two bytes each and ABC three: 4 + 4 +
    // 3 = 11. In UTF-8 the same text would take 21.
    EXPECT_EQ(cp932("ﾀｲﾄﾙ漢字ABC").size(), 11);

    TIniFile ini(iniPath);
    EXPECT_EQ(ini.ReadString("LISTNAMES", "0", {}), QString::fromUtf8("色の説明0"));
    // In CP932 the second byte of ー is 0x5B, and that of 表 and of ソ is 0x5C, so this path holds
    // both troublesome bytes.
    EXPECT_EQ(ini.ReadString("OPTIONS", "DATAFILE", {}), QString::fromUtf8("/home/u/データ/表示ソフト.cds"));
    EXPECT_EQ(ini.ReadString("FTP", "HostAddr", {}), QString::fromUtf8("ﾀｲﾄﾙ漢字ABC"));
}

TEST_F(TIniFileTest, ReadsAFileWrittenOnWindows)
{
    // The spaces around "=" and the "\r" at each line end must not become part of a value: "120\r"
    // has to read as the number 120.
    writeRaw(iniPath, "[OPTIONS]\r\nDATAFILE = " + cp932("C:\\データ\\Quillet3.cds") + "\r\nFormTop=120\r\n");
    TIniFile ini(iniPath);
    EXPECT_EQ(ini.ReadString("OPTIONS", "DATAFILE", {}), QString::fromUtf8("C:\\データ\\Quillet3.cds"));
    EXPECT_EQ(ini.ReadInteger("OPTIONS", "FormTop", 0), 120);
}

TEST_F(TIniFileTest, SectionAndKeyNamesIgnoreCase)
{
    writeRaw(iniPath, "[Options]\nFormTop=10\n");
    TIniFile ini(iniPath);
    EXPECT_EQ(ini.ReadInteger("OPTIONS", "FORMTOP", 0), 10);
    EXPECT_TRUE(ini.ValueExists("options", "formtop"));
    EXPECT_TRUE(ini.SectionExists("OPTIONS"));

    // This write must find the existing entry despite the different case. The two counts below,
    // which are case-sensitive, show that no second section was added.
    ini.WriteInteger("OPTIONS", "formtop", 20);
    EXPECT_EQ(readRaw(iniPath).count("[Options]"), 1);
    EXPECT_EQ(readRaw(iniPath).count("OPTIONS"), 0);
    EXPECT_EQ(TIniFile(iniPath).ReadInteger("Options", "FormTop", 0), 20);
    // The section header keeps the spelling found in the file, but the key takes that of the last
    // write: FormTop is now formtop.
    EXPECT_EQ(TIniFile(iniPath).ReadSection("options"), QStringList {"formtop"});
}

TEST_F(TIniFileTest, WritingKeepsEverythingElseInTheFile)
{
    writeRaw(iniPath,
        "; kept by hand\n"
        "[OPTIONS]\nFormTop=10\nMyOwnKey="
            + cp932("自分の値")
            + "\nFormLeft=30\n\n"
              "[PWRULES]\nPWSize=12\nSymbolsA=!#$%\n\n"
              "[Custom]\nx=1\n");
    TIniFile ini(iniPath);
    // One write changes a key that exists, the other needs a new section, so both ways of altering
    // the file are covered. The changed key must keep its place, and the new section goes last.
    ini.WriteInteger("OPTIONS", "FormLeft", 40);
    ini.WriteString("FTP", "HostAddr", "ftp.example.jp");

    TIniFile after(iniPath);
    EXPECT_EQ(after.ReadSection("OPTIONS"), (QStringList {"FormTop", "MyOwnKey", "FormLeft"}));
    EXPECT_EQ(after.ReadInteger("OPTIONS", "FormTop", 0), 10);
    EXPECT_EQ(after.ReadString("OPTIONS", "MyOwnKey", {}), QString::fromUtf8("自分の値"));
    EXPECT_EQ(after.ReadInteger("OPTIONS", "FormLeft", 0), 40);
    EXPECT_EQ(after.ReadInteger("PWRULES", "PWSize", 0), 12);
    EXPECT_EQ(after.ReadString("PWRULES", "SymbolsA", {}), "!#$%");
    EXPECT_EQ(after.ReadString("Custom", "x", {}), "1");
    EXPECT_EQ(after.ReadString("FTP", "HostAddr", {}), "ftp.example.jp");
    EXPECT_TRUE(readRaw(iniPath).startsWith("; kept by hand\n"));
    // The sections in file order; one without keys does not count.
    EXPECT_EQ(after.ReadSections(), (QStringList {"OPTIONS", "PWRULES", "Custom", "FTP"}));
    writeRaw(iniPath, "[A]\n[B]\nk=1\n");
    EXPECT_EQ(TIniFile(iniPath).ReadSections(), QStringList {"B"});
}

// Settings objects live for one pass each; a write must not undo what another object wrote meanwhile.
TEST_F(TIniFileTest, EveryWriteReachesTheFileAtOnce)
{
    // Both objects exist before the file does. The checks at the end hold only if a write starts
    // from what the file contains at that moment: second must keep FormTop=1, and first must then
    // keep PWSize=9, which it never wrote.
    TIniFile first(iniPath);
    TIniFile second(iniPath);
    first.WriteInteger("OPTIONS", "FormTop", 1);
    EXPECT_EQ(TIniFile(iniPath).ReadInteger("OPTIONS", "FormTop", 0), 1);
    second.WriteInteger("PWRULES", "PWSize", 9);
    first.WriteInteger("OPTIONS", "FormLeft", 2);

    TIniFile after(iniPath);
    EXPECT_EQ(after.ReadInteger("OPTIONS", "FormTop", 0), 1);
    EXPECT_EQ(after.ReadInteger("OPTIONS", "FormLeft", 0), 2);
    EXPECT_EQ(after.ReadInteger("PWRULES", "PWSize", 0), 9);
}

TEST_F(TIniFileTest, MissingFileOrKeyGivesTheDefault)
{
    {
        TIniFile ini(iniPath);
        EXPECT_EQ(ini.ReadString("OPTIONS", "DATAFILE", "def"), "def");
        EXPECT_EQ(ini.ReadInteger("OPTIONS", "CurrentNode", -1), -1);
        EXPECT_TRUE(ini.ReadBool("OPTIONS", "AutoExpand", true));
        EXPECT_FALSE(ini.SectionExists("OPTIONS"));
        EXPECT_TRUE(ini.ReadSection("OPTIONS").isEmpty());
        // Removing something that is not there is no error, even without a file.
        ini.DeleteKey("OPTIONS", "DATAFILE");
        ini.EraseSection("FTP");
    }
    EXPECT_FALSE(QFile::exists(iniPath)) << "reading or deleting nothing must not create the file";

    writeRaw(iniPath, "[OPTIONS]\nFormTop=5\nHostAddr=\n[EMPTY]\n");
    TIniFile ini(iniPath);
    EXPECT_EQ(ini.ReadInteger("OPTIONS", "CurrentNode", -1), -1);
    EXPECT_EQ(ini.ReadString("FTP", "HostAddr", "def"), "def");
    EXPECT_EQ(ini.ReadString("OPTIONS", "HostAddr", "def"), "") << "a key with an empty value is present";
    // An empty value counts as present for ReadString, but it is not a number, so ReadInteger
    // still falls back to its default.
    EXPECT_EQ(ini.ReadInteger("OPTIONS", "HostAddr", 7), 7);
    EXPECT_FALSE(ini.SectionExists("EMPTY")) << "a section without keys does not count";
}

TEST_F(TIniFileTest, NumbersAreReadAsWindowsReadsThem)
{
    // The default differs from each expected value below, so a fallback cannot be mistaken for a
    // parsed number.
    constexpr int def = 77;
    struct Case
    {
        const char *text;
        std::optional<int> value; // nullopt: the default
    };
    // Decimal text must fit a signed 32-bit int. Hexadecimal text may use all 32 bits and is then
    // taken as signed: $FF000005 is 4278190085, less 4294967296 gives -16777211. A sign before
    // hexadecimal is refused, leading zeros do not mean octal, and text after the digits voids the
    // whole number. The lowest int is written as -2147483647 - 1 because 2147483648 itself does
    // not fit an int.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"007", 7},
        {"-16777211", -16777211},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"0xFF", 255},
        {"0XfF", 255},
        {"$ff", 255},
        {"$FF000005", -16777211}, // a system colour, as the options write it in decimal
        {"0xFFFFFFFF", -1},
        {"$100000000", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"-", std::nullopt},
        {"-$10", std::nullopt},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
        {"1 2", std::nullopt},
        {"\xEF\xBC\x91\xEF\xBC\x92", std::nullopt}, // full-width "１２"
        {"", std::nullopt},
        {"  13  ", 13},
        {"\"14\"", 14},
    };
    QByteArray file = "[N]\n";
    // All cases share one file, as k0, k1 and so on. The loop below forms the same names from the
    // index.
    for (size_t i = 0; i < std::size(cases); ++i)
        file += "k" + QByteArray::number(qulonglong(i)) + "=" + cp932(cases[i].text) + "\n";
    writeRaw(iniPath, file);

    TIniFile ini(iniPath);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString key = "k" + QString::number(i);
        EXPECT_EQ(ini.ReadInteger("N", key, def), cases[i].value.value_or(def)) << "value \"" << cases[i].text << '"';
        // Both defaults are tried to tell a parsed value from a fallback: "0" is false even when
        // the default is true, "42" is true even when it is false, and "abc" returns whichever was
        // passed.
        EXPECT_EQ(ini.ReadBool("N", key, true), cases[i].value ? *cases[i].value != 0 : true) << cases[i].text;
        EXPECT_EQ(ini.ReadBool("N", key, false), cases[i].value ? *cases[i].value != 0 : false) << cases[i].text;
    }
}

TEST_F(TIniFileTest, IntegersAndBooleansAreWrittenAsDecimalAndDigits)
{
    TIniFile ini(iniPath);
    ini.WriteInteger("OPTIONS", "TreePanelColor", -16777211);
    ini.WriteBool("OPTIONS", "AutoExpand", true);
    ini.WriteBool("OPTIONS", "CopyMode", false);
    EXPECT_EQ(readRaw(iniPath), "[OPTIONS]\nTreePanelColor=-16777211\nAutoExpand=1\nCopyMode=0\n");
}

TEST_F(TIniFileTest, TextValuesReadBackAsWritten)
{
    // Reading strips a matching pair of quotes, as the next test shows, so the writer must store
    // such values in a form that survives it. The empty string must come back as itself and not as
    // "def", and the full-width space at the end must not be trimmed.
    const QString values[] = {
        "  padded  ",
        "\"quoted\"",
        "'single'",
        "\"",
        "a=b;c # d",
        "",
        QString::fromUtf8("全角　空白　"),
    };
    {
        TIniFile ini(iniPath);
        for (int i = 0; i < int(std::size(values)); ++i)
            ini.WriteString("T", QString::number(i), values[i]);
    }
    TIniFile ini(iniPath);
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(ini.ReadString("T", QString::number(i), "def"), values[i]);
}

TEST_F(TIniFileTest, HandWrittenQuotesAndDuplicatesReadAsOnWindows)
{
    // A matching pair of quotes, double or single, is removed, while the lone quote of Half
    // belongs to the value.
    writeRaw(iniPath, "[OPTIONS]\nDATAFILE=\"/home/u/my data.cds\"\nName='x'\nHalf=\"x\nFormTop=1\nformtop=2\n");
    TIniFile ini(iniPath);
    EXPECT_EQ(ini.ReadString("OPTIONS", "DATAFILE", {}), "/home/u/my data.cds");
    EXPECT_EQ(ini.ReadString("OPTIONS", "Name", {}), "x");
    EXPECT_EQ(ini.ReadString("OPTIONS", "Half", {}), "\"x");
    EXPECT_EQ(ini.ReadInteger("OPTIONS", "FormTop", 0), 1) << "the first of two equal keys counts";

    // With two equal keys in the file, the write must change the one that reads take. Changing
    // only the second would still read as 1.
    ini.WriteInteger("OPTIONS", "FORMTOP", 3);
    EXPECT_EQ(TIniFile(iniPath).ReadInteger("OPTIONS", "FormTop", 0), 3);
}

// Without the fix the keys after "[Broken" read as a section "Broken\nFormLeft" that the next write lost.
TEST_F(TIniFileTest, ASectionLineWithoutItsBracketKeepsTheKeysAfterIt)
{
    writeRaw(iniPath, "[OPTIONS]\nFormTop=1\n  [Broken\nFormLeft=2\n[FTP]\nHostAddr=h\n");
    TIniFile ini(iniPath);
    EXPECT_EQ(ini.ReadSections(), (QStringList {"OPTIONS", "FTP"}));
    EXPECT_EQ(ini.ReadInteger("OPTIONS", "FormLeft", 0), 2);
    // Changing another section rewrites the file, which is where badly parsed lines would be lost.
    // The broken line survives as a comment, with ";" directly before its bracket.
    ini.WriteString("FTP", "UserID", "u");

    TIniFile after(iniPath);
    EXPECT_EQ(after.ReadSection("OPTIONS"), (QStringList {"FormTop", "FormLeft"}));
    EXPECT_EQ(after.ReadString("FTP", "HostAddr", {}), "h");
    EXPECT_TRUE(readRaw(iniPath).contains(";[Broken"));
}

TEST_F(TIniFileTest, LineBreaksInAValueCannotAddKeys)
{
    TIniFile ini(iniPath);
    // Stored as they are, these breaks would start an OPTIONS section with its own DATAFILE. Each
    // break becomes one space, and "\r\n" counts as a single break.
    ini.WriteString("FTP", "SyncFolder", "/sync\n[OPTIONS]\r\nDATAFILE=/elsewhere.cds");
    TIniFile after(iniPath);
    EXPECT_FALSE(after.SectionExists("OPTIONS"));
    EXPECT_EQ(after.ReadSection("FTP"), QStringList {"SyncFolder"});
    EXPECT_EQ(after.ReadString("FTP", "SyncFolder", {}), "/sync [OPTIONS] DATAFILE=/elsewhere.cds");
}

TEST_F(TIniFileTest, DeleteKeyAndEraseSection)
{
    writeRaw(iniPath, "[OPTIONS]\nDATAFILE=/x.cds\nFormTop=1\n[FTP]\nHostAddr=h\nUserID=u\n[LISTNAMES]\n0=a\n");
    TIniFile ini(iniPath);
    ini.DeleteKey("options", "datafile");
    ini.EraseSection("ftp");

    TIniFile after(iniPath);
    EXPECT_FALSE(after.ValueExists("OPTIONS", "DATAFILE"));
    EXPECT_EQ(after.ReadInteger("OPTIONS", "FormTop", 0), 1);
    EXPECT_FALSE(after.SectionExists("FTP"));
    // The raw bytes are searched because removing only the "[FTP]" line would leave its keys
    // behind, now belonging to OPTIONS.
    EXPECT_FALSE(readRaw(iniPath).contains("HostAddr"));
    EXPECT_EQ(after.ReadString("LISTNAMES", "0", {}), "a");
}

TEST_F(TIniFileTest, CreatedFileIsPrivateToTheUser)
{
    TIniFile(iniPath).WriteBool("OPTIONS", "StartAsIcon", false);
    // With the common umask 022, a file created the ordinary way would get 0644.
    EXPECT_EQ(fileMode(iniPath), 0600u);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"Quillet3.usi"})
        << "no temporary file is left behind";
}

TEST_F(TIniFileTest, WriteThroughASymbolicLinkUpdatesItsTarget)
{
    const QString target = path("real.usi");
    writeRaw(target, "[OPTIONS]\nFormTop=1\n");
    ASSERT_TRUE(QFile::link(target, iniPath));
    // Renaming a new file onto the link's own path would turn the link into a plain file and leave
    // the target at 1. The two checks below catch both effects.
    TIniFile(iniPath).WriteInteger("OPTIONS", "FormTop", 2);
    EXPECT_TRUE(QFileInfo(iniPath).isSymLink());
    EXPECT_EQ(TIniFile(target).ReadInteger("OPTIONS", "FormTop", 0), 2);
}

TEST_F(TIniFileTest, FailedWriteRaisesAndLeavesTheFileAsItWas)
{
    const QByteArray original = "[OPTIONS]\nFormTop=10\n";
    const QString roFolder = path("ro");
    const QString missingFolder = path("missing");
    const QString unflushableFolder = path("unflushable");
    struct Case
    {
        const char *name;
        QString file;
        bool needsNonRoot; // the superuser writes into a read-only folder anyway
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"read-only file", iniPath, false,
            [&] {
                // Replacing a file by rename needs write permission on the folder only, and root
                // passes permission checks. As this case runs for root too, it holds only if the
                // file's own mode is respected.
                writeRaw(iniPath, original);
                chmod(QFile::encodeName(iniPath).constData(), 0444);
            }},
        {"read-only folder", roFolder + "/Quillet3.usi", true,
            [&] {
                // The folder is filled before its mode changes, since nothing can be created in it
                // afterwards.
                QDir().mkpath(roFolder);
                writeRaw(roFolder + "/Quillet3.usi", original);
                chmod(QFile::encodeName(roFolder).constData(), 0555);
            }},
        {"missing folder", missingFolder + "/Quillet3.usi", false, [] {}},
        // Writable but not readable: the folder cannot be opened to flush the new name, so the
        // write fails, and before the file is replaced.
        {"folder that cannot be flushed", unflushableFolder + "/Quillet3.usi", true,
            [&] {
                QDir().mkpath(unflushableFolder);
                writeRaw(unflushableFolder + "/Quillet3.usi", original);
                chmod(QFile::encodeName(unflushableFolder).constData(), 0300);
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && geteuid() == 0) {
            std::printf("(%s: not checked, the superuser writes anyway)\n", c.name);
            continue;
        }
        c.prepare();
        const QByteArray before = readRaw(c.file);
        TIniFile ini(c.file);
        try {
            ini.WriteInteger("OPTIONS", "FormTop", 99);
            ADD_FAILURE() << "no error raised";
        } catch (const QuilletError &e) {
            EXPECT_TRUE(e.message().contains(c.file)) << e.message().toStdString();
        }
        EXPECT_EQ(readRaw(c.file), before);
        // Only the missing folder leaves before empty, and there the default -1 is due. The other
        // cases must still give the original 10; a 99 would mean the object kept the value it
        // failed to save.
        EXPECT_EQ(ini.ReadInteger("OPTIONS", "FormTop", -1), before.isEmpty() ? -1 : 10)
            << "reads show the file, not the write that failed";
        // Without a file there is nothing to delete and so no write to fail. Where the key exists,
        // deleting it needs a write and must raise as well.
        if (!before.isEmpty()) {
            EXPECT_THROW(ini.DeleteKey("OPTIONS", "FormTop"), QuilletError);
        }
    }
    for (const QString &folder : {roFolder, unflushableFolder}) {
        // For root both folder cases are skipped before prepare() runs, so neither folder exists.
        if (QFileInfo::exists(folder)) {
            // A folder of mode 0300 cannot be listed, and one of mode 0555 cannot be emptied when
            // the temporary folder is removed.
            chmod(QFile::encodeName(folder).constData(), 0755);
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {"Quillet3.usi"})
                << "no temporary file is left behind";
        }
    }
}

TEST_F(TIniFileTest, UnreadableFileRaisesInsteadOfReadingAsEmpty)
{
    // A folder where the file should be: it exists but cannot be read, and must not be replaced.
    QDir().mkpath(iniPath);
    // The constructor stands outside EXPECT_THROW, so the error has to come from the calls that
    // need the content.
    TIniFile ini(iniPath);
    EXPECT_THROW(ini.ReadString("OPTIONS", "DATAFILE", {}), QuilletError);
    EXPECT_THROW(ini.WriteString("OPTIONS", "DATAFILE", "x"), QuilletError);
    EXPECT_TRUE(QFileInfo(iniPath).isDir());
}

TEST_F(TIniFileTest, OnlyARegularFileOfASaneSizeIsRead)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> make;
        const char *reason;
    };
    // Opening a FIFO for reading normally waits for a writer, so the kind of file must be known
    // before such an open. The 2 MiB file must stay last, because the size check after the loop
    // looks at it.
    const QList<Case> cases {
        {"a FIFO (would block for ever)",
            [](const QString &f) { ASSERT_EQ(::mkfifo(QFile::encodeName(f).constData(), 0600), 0); },
            "通常のファイルではありません"},
        {"a link to /dev/zero (would read without end)",
            [](const QString &f) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), f)); },
            "通常のファイルではありません"},
        {"a file of 2 MiB",
            [](const QString &f) {
                QFile file(f);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                ASSERT_TRUE(file.resize(2 * 1024 * 1024));
            },
            "設定ファイルとしては大きすぎます"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // mkfifo() and link() fail if the name is taken, so the previous case's object goes first.
        // Removing a link leaves its target alone.
        QFile::remove(iniPath);
        c.make(iniPath);
        TIniFile ini(iniPath);
        try {
            ini.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("DATAFILE"), QString());
            ADD_FAILURE() << "read without a word";
        } catch (const QuilletError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << qPrintable(e.message());
        }
        EXPECT_THROW(
            ini.WriteString(QStringLiteral("OPTIONS"), QStringLiteral("DATAFILE"), QStringLiteral("x")), QuilletError);
    }
    // The last case's file is still in place: 2097152 bytes against a bound of 1048576. A write
    // that had replaced it would leave only a few bytes.
    EXPECT_GT(QFileInfo(iniPath).size(), 1024 * 1024) << "the odd file is left as it was";
}

TEST_F(TIniFileTest, ANulByteDropsNothingAfterIt)
{
    // The length is given because construction from the bare literal would stop at the NUL. It
    // counts the NUL and must be adjusted whenever the text changes: 31 bytes up to the end of the
    // Name line, then 11 + 6 + 11 make 59.
    writeRaw(iniPath, QByteArray("[OPTIONS]\nFormTop=1\nName=ab\0cd\nFormLeft=2\n[FTP]\nHostAddr=h\n", 59));
    TIniFile ini(iniPath);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("OPTIONS"), QStringLiteral("FormLeft"), 0), 2);
    EXPECT_EQ(ini.ReadString(QStringLiteral("FTP"), QStringLiteral("HostAddr"), QString()), QStringLiteral("h"));
    // Only the NUL itself disappears from the value, and the text on both sides is joined.
    EXPECT_EQ(ini.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("Name"), QString()), QStringLiteral("abcd"));

    // The next write keeps every line that was after the NUL byte.
    ini.WriteInteger(QStringLiteral("OPTIONS"), QStringLiteral("FormTop"), 3);
    const TIniFile reread(iniPath);
    EXPECT_EQ(reread.ReadInteger(QStringLiteral("OPTIONS"), QStringLiteral("FormLeft"), 0), 2);
    EXPECT_EQ(reread.ReadString(QStringLiteral("FTP"), QStringLiteral("HostAddr"), QString()), QStringLiteral("h"));
}
