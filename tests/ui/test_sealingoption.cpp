// "データファイルを暗号化する" in the options dialog: when it can be chosen, what turning it on, off
// and a changed startup password do to the pair, its backups, the store and the settings file's FTP
// password.

#include "DataFiles.h"
#include "DataSealing.h"
#include "SealingSwitch.h"
#include "TIniFile.h"
#include "UiFixture.h"
#include "UnitSetupOptions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Goes through the options dialog by clicks and typed text, then looks at the result in three
// places: the running store, the files on disk and the settings file. SetUp leaves a plain pair
// with backups and a stored FTP password. From there save() makes one pass through the dialog, and
// openAsNextStart() reads the pair into a separate store, so that a key still held by the running
// one cannot hide a mistake. The settings must be written before start(), or the form would not
// find the FTP password when it loads.
const QString kTitle = QStringLiteral("Bank of Tokushima");
const QString kFtpPassword = QStringLiteral("ftp-pass-77");
const QString kFirst = QStringLiteral("first pass");
const QString kSecond = QStringLiteral("second pass");

// Gives an empty array if the file cannot be opened, and a check that something is not contained
// would then pass, so call it with files known to exist.
QByteArray fileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class SealingOption : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SealingSwitch::setParameters({1, 8192});
        writeDataFile({{1, 0, kTitle, true}});
        {
            // The block ends this object before start(), so the form reads the settings after the
            // writing is over.
            TIniFile ini(appFile(QStringLiteral("Quillet3.usi")));
            ini.WriteString(QStringLiteral("FTP"), QStringLiteral("HostAddr"), QStringLiteral("127.0.0.1"));
            ini.WriteString(
                QStringLiteral("FTP"), QStringLiteral("Password"), TDataModuleQuillet3().pEncryptStr(kFtpPassword));
        }
        start();
        // A save before, so that the pair has its backups.
        store->SetModifyFlag(1, true);
        // The flags are raised by hand because no row was edited and the save is wanted only for
        // the backups it leaves.
        store->SetModifyFlag(2, true);
        form->ActionCheckpoint->trigger();
        ASSERT_TRUE(form->LastCheckpointSucceeded());
    }
    void TearDown() override
    {
        // The dialog was built on the form, so it has to go before the base class takes the form
        // down.
        dialog.reset();
        MainWindowTest::TearDown();
    }

    // Builds a new dialog from the present state of form and store and drops the one before it.
    // References taken from an earlier call are dead after this.
    TFormSetupOptions &open()
    {
        dialog = std::make_unique<TFormSetupOptions>(form.get());
        return *dialog;
    }
    // The mode is the index of a radio button: 0 変更しない, 1 変更する, 2 クリアする. It is clicked first
    // because it decides whether the sealing box is enabled. An ASSERT in here leaves only this
    // helper, not the test, so callers check ModalResult() afterwards; the dialog is kept for
    // that.
    void save(int mode, const QString &password, bool sealing)
    {
        open();
        dialog->rgWUPass->Buttons().at(mode)->click();
        dialog->edWakeupPass->setText(password);
        dialog->edWakeupPassConf->setText(password);
        ASSERT_TRUE(dialog->cbSealDataFiles->isEnabled() || !sealing);
        // A click toggles, so it is made only if the box is not yet as wanted.
        if (dialog->cbSealDataFiles->isChecked() != sealing) {
            // A click on the box, where a user clicks it.
            QCheckBox *box = dialog->cbSealDataFiles;
            // Without a position QTest clicks the middle of the widget, which in a wide box can
            // lie beyond the label and do nothing. Half the height from the left edge falls on the
            // tick square: a box 20 high is clicked at 10,10.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
        }
        ASSERT_EQ(dialog->cbSealDataFiles->isChecked(), sealing);
        dialog->BtnSave->click();
    }
    // The text as it stands in the file, still encoded or sealed, read afresh on each call.
    QString iniPassword() const
    {
        return TIniFile(appFile(QStringLiteral("Quillet3.usi")))
            .ReadString(QStringLiteral("FTP"), QStringLiteral("Password"), QString());
    }
    // Every file of the data folder that holds the pair's content: the pair, backups, temporaries.
    QStringList pairFiles() const
    {
        QStringList files;
        // The pattern takes in names such as Quillet3.cds, Quillet3List.cds.bak and
        // Quillet3Temp.cds, but not the settings file Quillet3.usi.
        for (const QString &name : QDir(tmp.path()).entryList({QStringLiteral("Quillet3*.cds*")}, QDir::Files))
            files << appFile(name);
        return files;
    }
    // Opens the pair in a store of its own as the next start would; the titles it holds.
    QStringList openAsNextStart(const QString &password)
    {
        TDataModuleQuillet3 other;
        DataFiles files(other, form->Files());
        // The key has to be in the store before load() meets the sealed rows. A wrong password
        // must leave this helper as a SealedFileError.
        other.sealing().setKey(DataSealing::open(form->Files(), password));
        files.load(form->Files().list(), form->Files().data());
        QStringList titles;
        for (int i = 0; i < other.ClientDataSet1->RecordCount(); ++i)
            titles << other.ClientDataSet1->FieldValueAt(i, other.ClientDataSet1TITLE).toString();
        return titles;
    }

    std::unique_ptr<TFormSetupOptions> dialog;
};

TEST_F(SealingOption, CanBeChosenOnlyWhileAStartupPasswordIsSetOrBeingSet)
{
    struct Case
    {
        const char *name;
        bool passwordSet;
        int mode;
        bool enabled;
    };
    // The box is enabled if a password will be in force after saving: mode 1 sets one, mode 0
    // keeps one that is there, mode 2 removes it.
    const QList<Case> cases {
        {"no password, 変更しない", false, 0, false},
        {"no password, 変更する", false, 1, true},
        {"a password, 変更しない", true, 0, true},
        {"a password, 変更する", true, 1, true},
        {"a password, クリアする", true, 2, false},
    };
    for (const Case &c : cases) {
        // Set before open(), so that the dialog is built on this state.
        store->pWakeupPass = c.passwordSet ? store->pEncryptStr(kFirst) : QString();
        open();
        dialog->rgWUPass->Buttons().at(c.mode)->click();
        EXPECT_EQ(dialog->cbSealDataFiles->isEnabled(), c.enabled) << c.name;
        EXPECT_FALSE(dialog->cbSealDataFiles->isChecked()) << c.name << ": the files are plain";
    }
}

TEST_F(SealingOption, ABoxThatCanNoLongerApplyIsNotLeftTicked)
{
    // Ticked with a password being set, then the password is no longer set or is cleared: the
    // greyed box must not still say that the files will be sealed.
    for (const int then : {0, 2}) {
        store->pWakeupPass.clear();
        open();
        dialog->rgWUPass->Buttons().at(1)->click();
        QCheckBox *box = dialog->cbSealDataFiles;
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
        // Without this, a box that was never ticked would pass the last check below.
        ASSERT_TRUE(box->isChecked());
        dialog->rgWUPass->Buttons().at(then)->click();
        EXPECT_FALSE(box->isEnabled()) << then;
        EXPECT_FALSE(box->isChecked()) << then;
    }
}

TEST_F(SealingOption, OnSealsThePairItsBackupsAndTheFtpPasswordAndOffNeedsThePasswordTyped)
{
    // Makes sure there is a backup to seal; otherwise the loop over the files would prove nothing
    // about backups.
    ASSERT_TRUE(QFileInfo::exists(form->DataFileName() + QStringLiteral(".bak")));
    save(1, kFirst, true);
    ASSERT_EQ(dialog->ModalResult(), mrOk) << DialogService::script().dialogs().size();
    EXPECT_TRUE(store->sealing().active());
    EXPECT_TRUE(form->pSealDataFiles);
    EXPECT_EQ(store->pWakeupPass, DataSealing::passwordNotKept()) << "no form of the password is kept";
    ASSERT_FALSE(pairFiles().isEmpty());
    for (const QString &file : pairFiles()) {
        EXPECT_TRUE(DataSealing::isSealed(file)) << file.toStdString() << " is left readable";
        EXPECT_FALSE(fileBytes(file).contains(kTitle.toUtf8())) << file.toStdString();
    }
    EXPECT_TRUE(iniPassword().startsWith(QStringLiteral("sealed:"))) << iniPassword().toStdString();
    // The sealed: prefix alone is not enough: the earlier encoding must not simply follow it.
    EXPECT_FALSE(iniPassword().contains(store->pEncryptStr(kFtpPassword)));
    // In memory the form keeps the password in clear for use; only the stored text changes.
    EXPECT_EQ(form->pPassword, kFtpPassword);
    EXPECT_EQ(openAsNextStart(kFirst), QStringList {kTitle});
    EXPECT_THROW(openAsNextStart(kSecond), SealedFileError);

    // Sealed files keep no form of the password: turning the option off needs it typed.
    save(0, QString(), false);
    EXPECT_EQ(dialog->ModalResult(), mrNone);
    EXPECT_TRUE(store->sealing().active());
    ASSERT_FALSE(DialogService::script().dialogs().isEmpty());
    EXPECT_EQ(DialogService::script().dialogs().constLast().text,
        QStringLiteral("データファイルの暗号化をやめるには、起動パスワードを「変更する」で入力してください。"));

    // Typing a password is what allows the switch-off, and it also becomes the new one: kSecond,
    // not kFirst, is in the store afterwards.
    save(1, kSecond, false);
    ASSERT_EQ(dialog->ModalResult(), mrOk);
    EXPECT_FALSE(store->sealing().active());
    // Comparing like this relies on pEncryptStr giving the same result for the same text.
    EXPECT_EQ(store->pWakeupPass, store->pEncryptStr(kSecond));
    for (const QString &file : pairFiles())
        EXPECT_FALSE(DataSealing::isSealed(file)) << file.toStdString();
    EXPECT_EQ(iniPassword(), store->pEncryptStr(kFtpPassword));
    // A store without a key, so loading works only if the files are plain again.
    TDataModuleQuillet3 plain;
    DataFiles(plain, form->Files()).load(form->Files().list(), form->Files().data());
    EXPECT_EQ(plain.pWakeupPass, store->pEncryptStr(kSecond)) << "the plain row has the new password";
}

TEST_F(SealingOption, AChangedPasswordWhileOnSealsUnderTheNewOneOnly)
{
    save(1, kFirst, true);
    ASSERT_EQ(dialog->ModalResult(), mrOk);
    // Kept to compare with the text after the second save, which must differ although the FTP
    // password itself is the same.
    const QString sealedFtp = iniPassword();
    save(1, kSecond, true);
    ASSERT_EQ(dialog->ModalResult(), mrOk);
    EXPECT_TRUE(store->sealing().active());
    EXPECT_EQ(openAsNextStart(kSecond), QStringList {kTitle});
    EXPECT_THROW(openAsNextStart(kFirst), SealedFileError);
    EXPECT_NE(iniPassword(), sealedFtp) << "the FTP password follows the new key";

    // The settings file read again under the new key gives the FTP password back.
    QuilletSettings reread;
    reread.ReadSettings(TIniFile(appFile(QStringLiteral("Quillet3.usi"))), *store);
    EXPECT_EQ(reread.pPassword, kFtpPassword);
    EXPECT_TRUE(reread.pPasswordSealed.isEmpty());
    // This store is never given a key, so it stands for a program that has not been unlocked: the
    // password stays empty and the sealed text is carried along unread.
    TDataModuleQuillet3 locked;
    reread.ReadSettings(TIniFile(appFile(QStringLiteral("Quillet3.usi"))), locked);
    EXPECT_TRUE(reread.pPassword.isEmpty()) << "without the key it stays sealed";
    EXPECT_EQ(reread.pPasswordSealed, iniPassword());
    reread.pFTPPrmValidated = true;
    {
        TIniFile ini(appFile(QStringLiteral("Quillet3.usi")));
        // Writing without the key must put the carried text back. Writing the empty pPassword
        // instead would lose the stored password.
        reread.WriteFtpSettings(ini, locked);
    }
    EXPECT_EQ(reread.pPasswordSealed, iniPassword()) << "written back as it was while it is not known";
    // The old sealed text is still held at this point, so this also shows which of the two wins
    // when both are present: the typed one, sealed with the key of the running store.
    reread.pPassword = QStringLiteral("typed anew");
    {
        TIniFile ini(appFile(QStringLiteral("Quillet3.usi")));
        reread.WriteFtpSettings(ini, *store);
    }
    reread.ReadSettings(TIniFile(appFile(QStringLiteral("Quillet3.usi"))), *store);
    EXPECT_EQ(reread.pPassword, QStringLiteral("typed anew")) << "one typed since replaces it";
}

TEST_F(SealingOption, TurningOnWithThePasswordSetNeedsNoTyping)
{
    // The password is in the store in encoded form only and both fields stay empty, so the dialog
    // has to get it from there. That kFirst opens the pair afterwards shows that it was recovered
    // correctly.
    store->pWakeupPass = store->pEncryptStr(kFirst);
    save(0, QString(), true);
    ASSERT_EQ(dialog->ModalResult(), mrOk);
    EXPECT_TRUE(store->sealing().active());
    EXPECT_EQ(openAsNextStart(kFirst), QStringList {kTitle});
}
