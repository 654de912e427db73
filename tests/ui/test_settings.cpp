// The settings file: what the start-up read pass takes from it and what the two save passes write.

#include "AnsiCodePage.h"
#include "TIniFile.h"
#include "UiFixture.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Replaces the whole file with text in the ANSI code page, the encoding in which Japanese names
// such as 至急 are read back. The file closes on return, so the bytes are written out before a
// following start() reads them.
void writeIni(const QString &file, const QString &text)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(AnsiCodePage::fromUnicode(text));
}

} // namespace

// Leaves out start(), unlike the main window's fixture, because a test has to put its settings
// file in place before the program reads it. Tests that call start() a second time check what a
// save pass left behind for the next run.
class Settings : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The second record has identifier 7 and the name E. The CurrentNode tests rely on both.
        writeDataFile({ { 1, 0, QStringLiteral("A") }, { 7, 1, QStringLiteral("E"), true } });
    }
    QString ini() const { return path("Quillet3.usi"); }
};

TEST_F(Settings, WithoutAFileEveryValueKeepsItsDefaultAndNothingIsWritten)
{
    start();
    EXPECT_EQ(form->width(), 300);
    EXPECT_EQ(form->pTreePanelColor, clWindow);
    // Without a file this is 0, whereas a file that lacks the key gives -1. The two cases must
    // stay distinct.
    EXPECT_EQ(form->pRecoverRecID, 0);
    EXPECT_TRUE(form->pAutoExpand);
    EXPECT_EQ(form->pCopyAction, 1);
    EXPECT_EQ(ListStatusNames[3], QStringLiteral("色の説明3"));
    EXPECT_EQ(ListStatusColors[2], 53760);
    EXPECT_TRUE(form->ActionAutoExpand->isChecked());
    EXPECT_FALSE(form->ActionCopyMode->isChecked());
    // Starting and taking the defaults must not create the file.
    EXPECT_FALSE(QFileInfo::exists(ini()));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect's right() and bottom() are inclusive on both sides of the comparison, so the frame
    // meets the work area's last pixel column and row.
    EXPECT_EQ(form->frameGeometry().right(), area.right()) << "home position";
    EXPECT_EQ(form->frameGeometry().bottom(), area.bottom());
}

TEST_F(Settings, TheReadPassTakesEachValueOrItsDefault)
{
    struct Case
    {
        const char *name;
        QString file;
        // Gets the form after start(), so that a check can look at the members, the actions and
        // the widgets of that run.
        std::function<void(TFormQuillet3 &)> check;
    };
    // A case names the keys it needs and leaves the others to their defaults. Where it can, the
    // value in the file differs from the default, as the result would otherwise prove nothing.
    const QList<Case> cases {
        { "TreePanelColor 0 is the work-area colour", "[OPTIONS]\nTreePanelColor=0\n",
          [](TFormQuillet3 &f) { EXPECT_EQ(f.pTreePanelColor, clAppWorkSpace); } },
        { "TreePanelColor 1 is the window colour", "[OPTIONS]\nTreePanelColor=1\n",
          [](TFormQuillet3 &f) { EXPECT_EQ(f.pTreePanelColor, clWindow); } },
        { "TreePanelColor 255 is red", "[OPTIONS]\nTreePanelColor=255\n",
          [](TFormQuillet3 &f) {
              EXPECT_EQ(f.pTreePanelColor, 255);
              // Colour numbers keep red in the lowest byte, so 255 is pure red and not blue. The
              // tree's palette must show it too, not just the member.
              EXPECT_EQ(f.TreeView1->palette().color(QPalette::Base), QColor(255, 0, 0));
          } },
        { "a missing CurrentNode is -1", "[OPTIONS]\nAutoExpand=1\n",
          [](TFormQuillet3 &f) { EXPECT_EQ(f.pRecoverRecID, -1); } },
        { "CurrentNode selects its node", "[options]\ncurrentnode=7\n",
          [](TFormQuillet3 &f) {
              EXPECT_EQ(f.pRecoverRecID, 7);
              // The section and key are in lower case here, so this also proves that names are
              // matched without regard to case. Node 7 must end up selected in the tree as well as
              // remembered.
              EXPECT_EQ(TFormQuillet3::NodeRecID(f.TreeView1->currentItem()), 7);
          } },
        { "text where a number belongs gives the default", "[OPTIONS]\nCopyPWFirst=two\nAutoExpand=yes\n",
          [](TFormQuillet3 &f) {
              // Neither "two" nor "yes" is a number, so CopyPWFirst falls back to 1 and AutoExpand
              // to true, as if the keys were absent.
              EXPECT_EQ(f.pCopyAction, 1);
              EXPECT_TRUE(f.pAutoExpand);
          } },
        { "hexadecimal values", "[OPTIONS]\nCopyPWFirst=0x2\n[LISTCOLORS]\n3=$FF\n",
          [](TFormQuillet3 &f) {
              // Both hexadecimal notations count as numbers: 0x2 gives 2 and $FF gives 255.
              EXPECT_EQ(f.pCopyAction, 2);
              EXPECT_EQ(ListStatusColors[3], 255);
          } },
        { "hand-set AutoExpand and CopyMode take effect", "[OPTIONS]\nAutoExpand=0\nCopyMode=1\n",
          [](TFormQuillet3 &f) {
              // Both values are the reverse of the defaults, and the actions' check marks must
              // follow them.
              EXPECT_FALSE(f.ActionAutoExpand->isChecked());
              EXPECT_TRUE(f.ActionCopyMode->isChecked());
          } },
        { "status names and the FTP password", "[LISTNAMES]\n2=至急\n[FTP]\nHostAddr=ftp.example.jp\nPassword=",
          [](TFormQuillet3 &f) {
              EXPECT_EQ(ListStatusNames[2], QStringLiteral("至急"));
              // The file names status 2 alone, so status 1 keeps its default text: a missing key
              // does not empty the other entries.
              EXPECT_EQ(ListStatusNames[1], QStringLiteral("色の説明1"));
              EXPECT_EQ(f.pHostAddr, QStringLiteral("ftp.example.jp"));
          } },
        // The key belongs to the file format: a settings file cannot change how passwords read.
        { "a CipherKey key is ignored", "[OPTIONS]\nCipherKey=$1234\n",
          [](TFormQuillet3 &f) {
              EXPECT_EQ(f.Store()->pEncryptStr(QStringLiteral("abc")), EncryptStr(QStringLiteral("abc"), 0x2F1D));
          } },
        { "window size and place, home position off",
          "[OPTIONS]\nHomePosition=0\nFormTop=40\nFormLeft=30\nFormHeight=450\nFormWidth=320\n",
          [](TFormQuillet3 &f) {
              EXPECT_EQ(f.height(), 450);
              EXPECT_EQ(f.width(), 320);
              // The place is that of the outer frame, whereas width and height are those of the
              // area inside it. HomePosition=0 is needed, or the window would go to the corner of
              // the screen.
              EXPECT_EQ(f.frameGeometry().topLeft(), QPoint(30, 40));
          } },
        // A hand-edited place or size the screen cannot show is brought inside its work area.
        { "a size and place beyond the screen",
          "[OPTIONS]\nHomePosition=0\nFormTop=2147483647\nFormLeft=99999\nFormHeight=2147483647\n"
          "FormWidth=2147483647\n",
          [](TFormQuillet3 &f) {
              const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
              // The numbers are at the limit of a 32-bit integer, so a left edge of 99999 plus the
              // width no longer fits in one. Clamping has to work without forming that sum in an
              // int.
              EXPECT_TRUE(area.contains(f.geometry())) << f.geometry().width() << "x" << f.geometry().height();
          } },
    };
    for (const Case &c : cases) {
        writeIni(ini(), c.file);
        // The file is replaced before the program starts anew, because the settings are taken in
        // at start-up. The trace then adds the case's name to a failed check.
        start();
        SCOPED_TRACE(c.name);
        c.check(*form);
    }
}

TEST_F(Settings, TheFtpPasswordIsStoredEncrypted)
{
    start();
    // Without this flag the save pass leaves the FTP keys alone, and the check on the raw bytes
    // would pass without a password having been written.
    form->pFTPPrmValidated = true;
    form->pHostAddr = QStringLiteral("ftp.example.jp");
    form->pPassword = QStringLiteral("ftp-secret");
    form->ActionSaveBaseSettings->trigger();
    const QByteArray raw = readBytes(ini());
    EXPECT_FALSE(raw.contains("ftp-secret"));
    // A second start has to decrypt the stored text, which shows that the file holds the password
    // in a form the program can read back.
    start();
    EXPECT_EQ(form->pPassword, QStringLiteral("ftp-secret"));
}

TEST_F(Settings, TheBasePassWritesDataFileNodePlaceAndValidatedFtpKeys)
{
    // The file names the default data file on purpose, so that the save is seen to remove the key
    // and not merely to leave it out.
    writeIni(ini(), "[OPTIONS]\nDATAFILE=" + path("Quillet3.cds") + "\n[FTP]\nHostAddr=kept.example.jp\nUserID=kept\n");
    start();
    select(QStringLiteral("E"));
    // The host is changed in memory but no connection has been validated, so the file must keep
    // kept.example.jp.
    form->pHostAddr = QStringLiteral("new.example.jp");
    form->ActionSaveBaseSettings->trigger();
    {
        // This reader lives in its own block and is gone before the next save. The one further
        // down opens the file again and so sees the new contents.
        const TIniFile file(ini());
        EXPECT_FALSE(file.ValueExists(QStringLiteral("OPTIONS"), QStringLiteral("DATAFILE")))
            << "the default data file in the program folder is not named";
        EXPECT_EQ(file.ReadInteger(QStringLiteral("OPTIONS"), QStringLiteral("CurrentNode"), 0), 7);
        EXPECT_EQ(file.ReadInteger(QStringLiteral("OPTIONS"), QStringLiteral("FormWidth"), 0), form->width());
        EXPECT_EQ(file.ReadString(QStringLiteral("FTP"), QStringLiteral("HostAddr"), {}), QStringLiteral("kept.example.jp"))
            << "FTP keys stay as they were unless a connection succeeded";
        EXPECT_FALSE(file.ValueExists(QStringLiteral("FTP"), QStringLiteral("SyncFolder")));
    }
    // Two flags are involved, one for the connection and one for the folder. Both are set here,
    // after which the new host and SyncFolder are expected in the file.
    form->pFTPPrmValidated = true;
    form->pFTPDirValidated = true;
    form->pSyncFolder = QStringLiteral("/quillet");
    form->pDatFile = QStringLiteral("Other.cds");
    form->ActionSaveBaseSettings->trigger();
    const TIniFile file(ini());
    EXPECT_EQ(file.ReadString(QStringLiteral("FTP"), QStringLiteral("HostAddr"), {}), QStringLiteral("new.example.jp"));
    EXPECT_EQ(file.ReadString(QStringLiteral("FTP"), QStringLiteral("SyncFolder"), {}), QStringLiteral("/quillet"));
    // A data file other than the default one is written with its full path.
    EXPECT_EQ(file.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("DATAFILE"), {}), form->pDatPath + "Other.cds");
}

// With "ホスト情報を保存する" unticked a validated connection writes no host, user or password,
// and takes out those an earlier run wrote; the choice itself is kept.
TEST_F(Settings, UntickedHostInfoKeepsTheHostAndPasswordOutOfTheFile)
{
    writeIni(ini(), "[FTP]\nHostAddr=old.example.jp\nUserID=old\nPassword=" + EncryptStr(QStringLiteral("old-secret"), 0x2F1D) + "\n");
    start();
    // Validation is turned on so that the unticked choice alone is left to keep the three keys
    // out. The old values in the file must go as well.
    form->pFTPPrmValidated = true;
    form->pSavFTPPrm = false;
    form->pUseFTP = true;
    form->pHostAddr = QStringLiteral("ftp.example.jp");
    form->pUserID = QStringLiteral("me");
    form->pPassword = QStringLiteral("ftp-secret");
    form->ActionSaveBaseSettings->trigger();
    {
        const TIniFile file(ini());
        for (const char *key : {"HostAddr", "UserID", "Password"})
            EXPECT_FALSE(file.ValueExists(QStringLiteral("FTP"), QString::fromLatin1(key))) << key;
        // UseFTP is still written, so the choice removes the host, user and password but not the
        // whole section.
        EXPECT_TRUE(file.ReadBool(QStringLiteral("FTP"), QStringLiteral("UseFTP"), false));
    }
    start();
    EXPECT_FALSE(form->pSavFTPPrm);
    EXPECT_TRUE(form->pHostAddr.isEmpty());
    EXPECT_TRUE(form->pPassword.isEmpty());
}

TEST_F(Settings, TheOptionsPassWritesOptionsAndTheStatusTable)
{
    start();
    form->pTreePanelColor = clWindow;
    form->pURLOpenMode = false;
    // The status table is global and not part of the form. The save pass writes it under the index
    // as key, so entry 0 becomes key 0 in LISTNAMES and entry 7 becomes key 7 in LISTCOLORS.
    ListStatusNames[0] = QStringLiteral("未着手");
    ListStatusColors[7] = 0x123456;
    form->ActionSaveOptionSettings->trigger();
    const TIniFile file(ini());
    // clWindow is 0xFF000005, which is -16777211 as a signed 32-bit number. It is written in that
    // form and not as the short code 1 that the read pass accepts as well.
    EXPECT_EQ(file.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("TreePanelColor"), {}), QStringLiteral("-16777211"));
    EXPECT_EQ(file.ReadString(QStringLiteral("OPTIONS"), QStringLiteral("URLOpenMode"), {}), QStringLiteral("0"));
    EXPECT_EQ(file.ReadString(QStringLiteral("LISTNAMES"), QStringLiteral("0"), {}), QStringLiteral("未着手"));
    EXPECT_EQ(file.ReadInteger(QStringLiteral("LISTCOLORS"), QStringLiteral("7"), 0), 0x123456);
    EXPECT_FALSE(file.ValueExists(QStringLiteral("OPTIONS"), QStringLiteral("AutoExpand"))) << "never written";
}

TEST_F(Settings, AReadOnlySettingsFileIsReportedAndLeftAlone)
{
    writeIni(ini(), "[OPTIONS]\nCopyPWFirst=0\n");
    ASSERT_TRUE(QFile::setPermissions(ini(), QFileDevice::ReadOwner));
    // The bytes are kept before the start, so that a write at start-up would show up too and not
    // just one by the save passes.
    const QByteArray before = readBytes(ini());
    start();
    form->ActionSaveOptionSettings->trigger();
    form->ActionSaveBaseSettings->trigger();
    // Both passes report their own failure, hence the same message twice and in place of a crash
    // or silence.
    EXPECT_EQ(shownTexts(), (QStringList { " -- error : cannot save setup info.", " -- error : cannot save setup info." }));
    EXPECT_EQ(readBytes(ini()), before);
    // Gives the write permission back, so that the file can be replaced or removed after the test.
    QFile::setPermissions(ini(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
