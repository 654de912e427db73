// The settings without any window: what a settings file gives, its defaults and the values it
// cannot hold as they stand, and what is written back.

#include "QuilletSettings.h"
#include "TIniFile.h"
#include "TempDir.h"
#include "UnitDataModuleQuillet3.h"

#include <QFile>

namespace {

// The folder is new for each test, so one fixed settings file name serves every case without
// clashes.
class Settings : public TempDirTest
{
protected:
    TDataModuleQuillet3 store;

    // Truncating drops whatever an earlier call wrote. The bytes are flushed when `out` is
    // destroyed on return, so a caller that opens the returned path finds them complete.
    QString iniWith(const QByteArray &text)
    {
        const QString file = path(QStringLiteral("Quillet3.usi"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
        return file;
    }

    // The path and file name are set before reading because a file without DATAFILE has to leave
    // them as they are; the empty-file case checks just that.
    QuilletSettings read(const QByteArray &text)
    {
        QuilletSettings s;
        s.pDatPath = QStringLiteral("/app/");
        s.pDatFile = QStringLiteral("Quillet3.cds");
        s.ReadSettings(TIniFile(iniWith(text)), store);
        return s;
    }

    QByteArray fileText() const
    {
        QFile in(path(QStringLiteral("Quillet3.usi")));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(Settings, WhatTheFileGivesAndWhatItCannotHoldAsItStands)
{
    const struct
    {
        // Printed through SCOPED_TRACE when a check fails; the row with an empty text goes with
        // the colour row before it.
        const char *what;
        QByteArray file;
        std::function<void(const QuilletSettings &)> expect;
    } cases[] = {
        {"an empty file: the defaults", "",
            [](const QuilletSettings &s) {
                EXPECT_EQ(s.pDatPath, QStringLiteral("/app/"));
                EXPECT_EQ(s.pDatFile, QStringLiteral("Quillet3.cds"));
                EXPECT_TRUE(s.pURLOpenMode);
                EXPECT_EQ(s.pCopyAction, 1);
                EXPECT_EQ(s.pTreePanelColor, clWindow);
                EXPECT_EQ(s.pRecoverRecID, -1);
                EXPECT_TRUE(s.pClearClipboard);
                EXPECT_EQ(s.pClearClipboardSeconds, 30);
                EXPECT_FALSE(s.pUseFTP);
                EXPECT_TRUE(s.pSavFTPPrm);
            }},
        {"another data file", "[OPTIONS]\r\nDATAFILE=/data/my folder/mine.cds\r\n",
            [](const QuilletSettings &s) {
                // The value is split after its last slash: the folder keeps that slash, and the
                // blank inside "my folder" survives.
                EXPECT_EQ(s.pDatPath, QStringLiteral("/data/my folder/"));
                EXPECT_EQ(s.pDatFile, QStringLiteral("mine.cds"));
            }},
        {"the two old tree colour numbers", "[OPTIONS]\r\nTreePanelColor=0\r\n",
            [](const QuilletSettings &s) { EXPECT_EQ(s.pTreePanelColor, clAppWorkSpace); }},
        {"", "[OPTIONS]\r\nTreePanelColor=1\r\n",
            [](const QuilletSettings &s) { EXPECT_EQ(s.pTreePanelColor, clWindow); }},
        {"a colour of its own", "[OPTIONS]\r\nTreePanelColor=65535\r\n",
            [](const QuilletSettings &s) { EXPECT_EQ(s.pTreePanelColor, 65535); }},
        {"clipboard seconds below the range", "[OPTIONS]\r\nClearClipboardSeconds=3\r\n",
            [](const QuilletSettings &s) { EXPECT_EQ(s.pClearClipboardSeconds, 10); }},
        {"clipboard seconds above the range", "[options]\r\nclearclipboardseconds=99999\r\nClearClipboard=0\r\n",
            [](const QuilletSettings &s) {
                // 99999 is held to the upper bound 300, as 3 is raised to 10 in the row before.
                // The section and keys are in lower case here, so this row also shows that names
                // match whatever their case.
                EXPECT_EQ(s.pClearClipboardSeconds, 300);
                EXPECT_FALSE(s.pClearClipboard);
            }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new QuilletSettings and a rewritten file, so no value carries over from
        // the row before.
        c.expect(read(c.file));
    }
}

TEST_F(Settings, TheFtpPasswordIsWrittenAsCipherTextAndReadBack)
{
    QuilletSettings s;
    s.pFTPPrmValidated = true;
    s.pUseFTP = true;
    s.pHostAddr = QStringLiteral("ftp.example.jp");
    s.pUserID = QStringLiteral("taro");
    // The Japanese part tests that text beyond ASCII survives the round trip; the ASCII part gives
    // the raw file bytes something to be searched for below.
    s.pPassword = QStringLiteral("パス s3cret");
    {
        // The block ends the life of `ini` before the file is looked at, so the checks don't
        // depend on when it writes to disk.
        TIniFile ini(iniWith(""));
        s.WriteFtpSettings(ini, store);
    }
    EXPECT_FALSE(fileText().contains("s3cret")) << fileText().toStdString();
    // fileText() is evaluated first, then read() writes the same bytes back, so the FTP keys are
    // still in the file for the second half of the test.
    const QuilletSettings back = read(fileText());
    EXPECT_EQ(back.pPassword, s.pPassword);
    EXPECT_EQ(back.pHostAddr, s.pHostAddr);
    EXPECT_TRUE(back.pUseFTP);

    // "ホスト情報を保存する" unticked: host, user and password leave the file.
    s.pSavFTPPrm = false;
    {
        // Opened by its path and not through iniWith(""), which would empty the file: the host,
        // user and password must be removed by WriteFtpSettings itself.
        TIniFile ini(path(QStringLiteral("Quillet3.usi")));
        s.WriteFtpSettings(ini, store);
    }
    const QuilletSettings without = read(fileText());
    EXPECT_TRUE(without.pHostAddr.isEmpty());
    EXPECT_TRUE(without.pUserID.isEmpty());
    EXPECT_TRUE(without.pPassword.isEmpty());
    EXPECT_FALSE(without.pSavFTPPrm);
}
