// Sync packages through files: export, import, "取込みのみ", the backups and their restoring, the
// default and typed archive passwords, and packages made elsewhere (by another installation,
// by real 7-Zip, or by someone who means harm).

#include "DataSyncFixture.h"

#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>

#include <archive.h>
#include <archive_entry.h>

// The round trip between two installations: A exports through the save dialog, B starts on its own
// data in the folder "b" and imports that file. Since both use the same file names, the checks
// compare bytes and not just names.
TEST_F(DataSyncFiles, ExportThenImportIntoASecondDataFolderWithTheSameFileName)
{
    startA();
    const QString package = path("carried/Quillet3data.zip");
    QDir().mkpath(path("carried"));
    withDialog([&](TFormDataSync &d) {
        // The file name has to be queued before the click, because the dialog is asked for and
        // answered while click() runs. The other tests follow the same order.
        DialogService::script().queueFileName(package);
        d.btnUpload->click();
        EXPECT_EQ(d.StatusText(), QStringLiteral("同期ファイルを出力しました"));
        EXPECT_EQ(d.TaskName->text(), QStringLiteral("圧縮"));
    });
    // ASSERT and not EXPECT: first() below needs a list that isn't empty.
    ASSERT_EQ(DialogService::script().fileDialogs().size(), 1);
    const ShownFileDialog &save = DialogService::script().fileDialogs().first();
    EXPECT_TRUE(save.save);
    EXPECT_EQ(save.title, QStringLiteral("同期データ保存"));
    EXPECT_EQ(save.folder, QString());
    EXPECT_EQ(save.fileName, QStringLiteral("Quillet3data.zip"));
    EXPECT_EQ(save.filters, QStringList {QStringLiteral("*.zip")});
    EXPECT_EQ(save.defaultSuffix, QStringLiteral("zip"));
    // The program's own choice is to replace without a question;
    // ExportReplacesAnExistingFileWithoutAsking checks what that does to the file.
    EXPECT_FALSE(save.askBeforeReplacing);
    EXPECT_TRUE(shownTexts().isEmpty());
    // 0600 means read and write for the owner and nothing for group or others. It is expected of
    // the exported copy as well as of the local package.
    EXPECT_EQ(mode(package), 0600);
    EXPECT_EQ(mode(path("Quillet3data.zip")), 0600); // the local package stays in the data folder
    EXPECT_FALSE(QFileInfo::exists(path("Quillet3temp.zip")));
    // Taken while A's window is still the current one; after startB() the form works on
    // b/Quillet3.cds and treeShape() describes B.
    const QStringList shapeA = treeShape();

    startB();
    // B's bytes before the import. They must turn up again unchanged in the two .sav files, which
    // shows that the backup was made from the old pair and not from the new one.
    const QByteArray oldData = readBytes(path("b/Quillet3.cds"));
    const QByteArray oldList = readBytes(path("b/Quillet3List.cds"));
    // Forgets the save dialog of the export, so that fileDialogs().first() below is B's open
    // dialog.
    DialogService::script().clear();
    withDialog([&](TFormDataSync &d) {
        DialogService::script().queueFileName(package);
        d.btnDnLoad->click();
        EXPECT_EQ(d.StatusText(), QStringLiteral("同期しました。"));
        EXPECT_EQ(d.TaskName->text(), QStringLiteral("解凍"));
    });
    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join('|').toStdString();
    const ShownFileDialog &open = DialogService::script().fileDialogs().first();
    EXPECT_FALSE(open.save);
    EXPECT_EQ(open.title, QStringLiteral("データ同期"));
    EXPECT_EQ(open.fileName, QStringLiteral("Quillet3data.zip"));
    EXPECT_EQ(treeShape(), shapeA);
    // The import replaces the contents under B's own path; the window must not move over to A's
    // file.
    EXPECT_EQ(form->DataFileName(), path("b/Quillet3.cds"));
    EXPECT_EQ(readBytes(path("b/Quillet3.cds")), readBytes(path("Quillet3.cds")));
    EXPECT_EQ(readBytes(path("b/Quillet3List.cds")), readBytes(path("Quillet3List.cds")));
    // The data folder: the new pair, the backups of the old pair, the local package; nothing else.
    EXPECT_EQ(folderFiles(path("b")),
        (QStringList {
            "Quillet3.cds", "Quillet3.cds.sav", "Quillet3List.cds", "Quillet3List.cds.sav", "Quillet3data.zip"}));
    EXPECT_EQ(readBytes(path("b/Quillet3.cds.sav")), oldData);
    EXPECT_EQ(readBytes(path("b/Quillet3List.cds.sav")), oldList);
    // Covers the .sav backups too, so neither a replaced file nor a backup may end up with wider
    // permissions than the pair.
    for (const QString &f : folderFiles(path("b")))
        EXPECT_EQ(mode(path("b/" + f)), 0600) << f.toStdString();
}

// The two directions treat the typed text differently: export trims it, import takes it as typed.
// So "  abc  " packs with "abc", and "abc " later fails to open that package.
TEST_F(DataSyncFiles, ExportTrimsThePasswordAndAnImportTypedWithASpaceDoesNotMatch)
{
    startA();
    withDialog([&](TFormDataSync &d) {
        d.edZipPass->setText(QStringLiteral("  abc  "));
        // An empty name stands for a cancelled dialog. The local package is written all the same,
        // which is why it can be reloaded further down.
        DialogService::script().queueFileName(QString()); // the save dialog is cancelled
        d.btnUpload->click();
        EXPECT_EQ(d.edZipPass->text(), QStringLiteral("abc"));
        EXPECT_EQ(d.StatusText(), QString());
    });
    EXPECT_TRUE(shownTexts().isEmpty()); // a cancelled save says nothing; the local package stays
    ASSERT_TRUE(QFileInfo::exists(path("Quillet3data.zip")));

    // Snapshots of files and window before the failing reload; all three must be the same after
    // it.
    const QByteArray data = readBytes(path("Quillet3.cds"));
    const QByteArray list = readBytes(path("Quillet3List.cds"));
    const QStringList shape = treeShape();
    reloadWithPassword(QStringLiteral("abc "));
    EXPECT_EQ(reportedTexts(), QStringList {QStringLiteral("解凍できません。パスワードを確認してください。")});
    EXPECT_EQ(DialogService::script().dialogs().last().kind, mtError);
    EXPECT_EQ(DialogService::script().beepCount(), 1);
    EXPECT_EQ(readBytes(path("Quillet3.cds")), data);
    EXPECT_EQ(readBytes(path("Quillet3List.cds")), list);
    EXPECT_EQ(treeShape(), shape);

    // Drops the error of the first attempt, which would otherwise be found by the filter for "解凍"
    // below.
    DialogService::script().clear();
    reloadWithPassword(QStringLiteral("abc"));
    // The list can't simply be expected to be empty, since a reload shows its confirmation
    // question first. Filtering on "解凍" leaves that question out and catches the unpacking error.
    EXPECT_TRUE(shownTexts().filter(QStringLiteral("解凍")).isEmpty());
    EXPECT_EQ(lastStatus, QStringLiteral("同期しました。"));
}

TEST_F(DataSyncFiles, PasswordsWithSpacesQuotesAndJapaneseCarryThePackage)
{
    // Every password goes through a whole cycle of export, change and reload. The change in
    // between matters: without it the tree would match shapeOfA() even if the reload had read
    // nothing.
    for (const QString &password : {QStringLiteral("a b c"), QStringLiteral("say \"hi\""),
             QStringLiteral("合言葉は「山」"), QStringLiteral("ｶﾀｶﾅ と \"引用\"")}) {
        startA();
        exportWithPassword(password);
        changeDataOfA();
        reloadWithPassword(password);
        EXPECT_EQ(lastStatus, QStringLiteral("同期しました。")) << password.toStdString();
        EXPECT_EQ(treeShape(), shapeOfA()) << password.toStdString();
        // Keeps dialogs and queued answers of one password from reaching the next round.
        DialogService::script().clear();
    }
}

TEST_F(DataSyncFiles, TheDefaultPasswordIsASettingNeverShown)
{
    // A: the shipped default; B: its own default in the settings file.
    startA();
    // An empty password field makes the export use the default password, here the shipped one.
    exportWithPassword(QString());
    const QString package = path("Quillet3data.zip");
    QFile::copy(package, path("carried.zip"));

    // B now has "OtherDef" as its default, so an import with an empty field tries the wrong
    // password. The message is the same as for a wrongly typed one.
    startB(QStringLiteral("OtherDef"));
    importFile(path("carried.zip"));
    EXPECT_EQ(reportedTexts(), QStringList {QStringLiteral("解凍できません。パスワードを確認してください。")});
    // Also shows that B's data differs from A's to begin with, so the equality after the second
    // import means something.
    EXPECT_NE(treeShape(), shapeOfA());

    DialogService::script().clear();
    // The same package and the same empty field, but with the shipped default: this time it opens.
    // The setting is the one thing that changed.
    startB(TFormDataSync::ShippedArchivePassword);
    importFile(path("carried.zip"));
    EXPECT_EQ(lastStatus, QStringLiteral("同期しました。"));
    EXPECT_EQ(treeShape(), shapeOfA());

    // The value appears in no control of the dialog.
    withDialog([&](TFormDataSync &d) {
        // Edit fields are compared as a whole, labels are searched for the value inside a longer
        // text.
        for (QLineEdit *e : d.findChildren<QLineEdit *>())
            EXPECT_NE(e->text(), TFormDataSync::ShippedArchivePassword) << e->objectName().toStdString();
        for (QLabel *l : d.findChildren<QLabel *>())
            EXPECT_FALSE(l->text().contains(TFormDataSync::ShippedArchivePassword));
    });
    EXPECT_EQ(TFormDataSync::ShippedArchivePassword.size(), 8);
    // The range is 0x21 to 0x7E: printable ASCII without the space. A password of such characters
    // comes through trimming unchanged and has the same bytes in ASCII and UTF-8.
    for (QChar c : TFormDataSync::ShippedArchivePassword)
        EXPECT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7F);
}

TEST_F(DataSyncFiles, ReloadWithoutAPackageSaysSoAndChangesNothing)
{
    startA();
    const QByteArray data = readBytes(path("Quillet3.cds"));
    // Yes to the replacement question, so that the reload gets as far as looking for the package.
    DialogService::script().queueAnswer(mrYes);
    withDialog([&](TFormDataSync &d) { d.btnReload->click(); });
    // Two dialogs in a fixed order: the question comes first, and the missing package is reported
    // after the answer.
    ASSERT_EQ(DialogService::script().dialogs().size(), 2);
    const ShownDialog &asked = DialogService::script().dialogs().first();
    EXPECT_EQ(asked.text, QStringLiteral("現データをダウンロード済みの同期データで置換します"));
    EXPECT_EQ(asked.kind, mtConfirmation);
    EXPECT_EQ(asked.position, poScreenCenter);
    EXPECT_EQ(DialogService::script().dialogs().last().text, QStringLiteral("ZIP ファイルが見つかりません。"));
    EXPECT_EQ(readBytes(path("Quillet3.cds")), data);
    EXPECT_EQ(treeShape(), shapeOfA());
}

TEST_F(DataSyncFiles, ReloadAnsweredNoDoesNothing)
{
    startA();
    exportWithPassword(QString());
    changeDataOfA();
    const QStringList shape = treeShape();
    // No answer is queued, and the script then takes the question as No. One shown text means that
    // nothing followed it.
    withDialog([&](TFormDataSync &d) { d.btnReload->click(); }); // unanswered: No
    EXPECT_EQ(shownTexts().size(), 1);
    EXPECT_EQ(treeShape(), shape);
    // A missing .sav file shows that the reload stopped before making backups, not that it
    // replaced the data and put it back.
    EXPECT_FALSE(QFileInfo::exists(path("Quillet3.cds.sav")));
}

TEST_F(DataSyncFiles, WithSampleDataExportIsDisabledAndImportWorks)
{
    startA();
    exportWithPassword(QString());
    // The package is carried to another name first, because the loop below deletes the local one
    // together with the pair.
    QFile::copy(path("Quillet3data.zip"), path("carried.zip"));
    // With the pair gone, start() finds no data of the user and offers the sample data.
    for (const char *f : {"Quillet3.cds", "Quillet3List.cds", "Quillet3data.zip"})
        QFile::remove(path(QString::fromLatin1(f)));

    DialogService::script().queueAnswer(mrYes); // "サンプルデータを表示しますか？"
    start();
    ASSERT_TRUE(form->pSampleData);
    DialogService::script().clear();
    withDialog([&](TFormDataSync &d) {
        // Sample data can't be exported, but it may be replaced by an import, so just one of the
        // two buttons is disabled.
        EXPECT_FALSE(d.btnUpload->isEnabled());
        EXPECT_TRUE(d.btnDnLoad->isEnabled());
        DialogService::script().queueFileName(path("carried.zip"));
        d.btnDnLoad->click();
        EXPECT_EQ(d.StatusText(), QStringLiteral("同期しました。"));
    });
    // The import must also end the sample state; otherwise the imported data would still be
    // treated as a sample.
    EXPECT_FALSE(form->pSampleData);
    EXPECT_EQ(treeShape(), shapeOfA());
}

TEST_F(DataSyncFiles, ImportingTheDataFoldersOwnPackageImportsItInPlace)
{
    startA();
    exportWithPassword(QString());
    // Here the chosen file and the local package are one and the same. Copying a file onto itself
    // can empty or delete it, so its bytes are kept for the comparison at the end.
    const QByteArray package = readBytes(path("Quillet3data.zip"));
    changeDataOfA();
    DialogService::script().clear();
    importFile(path("Quillet3data.zip")); // what the open dialog proposes, in the data folder
    EXPECT_TRUE(reportedTexts().isEmpty()) << reportedTexts().join('|').toStdString();
    EXPECT_EQ(lastStatus, QStringLiteral("同期しました。"));
    EXPECT_EQ(treeShape(), shapeOfA());
    EXPECT_EQ(readBytes(path("Quillet3data.zip")), package);
}

TEST_F(DataSyncFiles, CancelledOpenDialogIsAnAbort)
{
    startA();
    // No file name is queued, which cancels the open dialog. Unlike a cancelled save, which stays
    // silent, this is reported, and no backup has been made by then.
    withDialog([&](TFormDataSync &d) { d.btnDnLoad->click(); });
    EXPECT_EQ(reportedTexts(), QStringList {QStringLiteral("中止しました")});
    EXPECT_FALSE(QFileInfo::exists(path("Quillet3.cds.sav")));
}

TEST_F(DataSyncFiles, ExportReplacesAnExistingFileWithoutAsking)
{
    startA();
    QDir().mkpath(path("carried"));
    const QString target = path("carried/old.zip");
    {
        // The inner block closes the file when it ends, so the old content is on disk before the
        // export replaces it.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content");
    }
    withDialog([&](TFormDataSync &d) {
        DialogService::script().queueFileName(target);
        d.btnUpload->click();
    });
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_EQ(readBytes(target), readBytes(path("Quillet3data.zip")));
    // The old file was created with ordinary permissions, so 0600 shows that the export sets the
    // mode itself instead of keeping that of the file it replaces.
    EXPECT_EQ(mode(target), 0600);
}

TEST_F(DataSyncFiles, ExportSavesTheCurrentDataFirst)
{
    startA();
    // The new name is set in the window and not saved here. It can reach the package only if the
    // export writes the current data to the files before packing them.
    renameFirstNode(QStringLiteral("Renamed before export"));
    exportWithPassword(QString());
    changeDataOfA();
    reloadWithPassword(QString());
    EXPECT_EQ(treeShape().first(), QStringLiteral("Renamed before export(0)"));
}

TEST_F(DataSyncFiles, AMissingArchiverIsReportedAndImportRestoresTheFiles)
{
    startA();
    exportWithPassword(QString());
    const QByteArray package = readBytes(path("Quillet3data.zip"));
    // Registers no library under this name, so packing and unpacking both fail from here on. The
    // good package has to be made before this line.
    ArchiverLibrary::SetLibrary(QStringLiteral("7-zip32.dll"), nullptr);
    DialogService::script().clear();
    withDialog([&](TFormDataSync &d) {
        DialogService::script().queueFileName(path("never.zip"));
        d.btnUpload->click();
    });
    EXPECT_EQ(reportedTexts(), QStringList {QStringLiteral("Error: 7-zip32.dll not found.")});
    EXPECT_EQ(readBytes(path("Quillet3data.zip")), package); // the previous local package stays

    // The reload finds its package but has nothing to unpack it with; the data file must then hold
    // the same bytes as before the attempt.
    const QByteArray data = readBytes(path("Quillet3.cds"));
    DialogService::script().clear();
    reloadWithPassword(QString());
    EXPECT_EQ(reportedTexts(), QStringList {QStringLiteral("Error: 7-zip32.dll not found.")});
    EXPECT_EQ(readBytes(path("Quillet3.cds")), data);
    EXPECT_EQ(treeShape(), shapeOfA());
}

// Packages refused for what they hold, made by this program, by real 7-Zip and by hand: each is
// refused with words that say what was wrong before it replaces anything. The pair, the backups of
// the import before and the data folder stay as they were, and the window shows the same data.
TEST_F(DataSyncFiles, APackageMustProveItselfOrIsRefused)
{
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    // A failure and not a skip: without 7zz most refusals in the table couldn't be built, and the
    // test would pass without having tested them. PackagesOfRealSevenZipImport skips instead.
    ASSERT_FALSE(sevenZip.isEmpty()) << "7zz (Debian's 7zip) is missing";
    const QString shipped = TFormDataSync::ShippedArchivePassword;
    const auto pack = [this](const QStringList &files, const QString &package, const QString &password) {
        TplArchiever7ZIP archiver(nullptr);
        archiver.SetPW(password);
        QString msg;
        EXPECT_TRUE(archiver.PackFiles(files, path(package), msg)) << msg.toStdString();
        return path(package);
    };
    // 7zz in the folder "cases/src", which holds a copy of the pair and a note.
    const auto sevenZ = [&](const QString &package, const QStringList &args) {
        QProcess p;
        // The names in args are relative to this folder, so the entries get bare names such as
        // "Quillet3.cds", without a path in front.
        p.setWorkingDirectory(path("cases/src"));
        // "a" adds to an archive that already exists. The case with one encrypted and one plain
        // entry relies on this by calling twice with the same package.
        p.start(sevenZip, QStringList {"a", path(package)} + args);
        // Gives 7zz the end of its input at once, so a question from it can't wait for an answer
        // until the time limit.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
        return path(package);
    };
    const auto write = [this](const QString &file, const QByteArray &content) {
        QFile f(path(file));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path(file);
    };
    // Entries written one by one, encrypted with the shipped password.
    struct Entry
    {
        // Raw bytes, passed on as they are, so that names such as "../outside.txt" reach the
        // archive without being tidied.
        QByteArray name;
        mode_t type;
        QByteArray content;
        // The target of a symbolic link; empty for ordinary files, and then no link is set.
        QByteArray link;
    };
    const auto byHand = [&](const QString &package, const QList<Entry> &entries) {
        // libarchive is used directly because it writes whatever entry names and types it is
        // given. The format must be chosen before its options are set.
        archive *a = archive_write_new();
        archive_write_set_format_zip(a);
        archive_write_set_options(a, "zip:encryption=aes256");
        archive_write_set_passphrase(a, shipped.toUtf8().constData());
        EXPECT_EQ(archive_write_open_filename(a, QFile::encodeName(path(package)).constData()), ARCHIVE_OK);
        for (const Entry &entry : entries) {
            archive_entry *e = archive_entry_new();
            archive_entry_set_pathname(e, entry.name.constData());
            archive_entry_set_filetype(e, entry.type);
            archive_entry_set_perm(e, 0644);
            // The size goes into the header, so it must be set before the header is written and
            // must equal the number of bytes that follow. For the link both are 0.
            archive_entry_set_size(e, entry.content.size());
            if (!entry.link.isEmpty())
                archive_entry_set_symlink(e, entry.link.constData());
            archive_write_header(a, e);
            archive_write_data(a, entry.content.constData(), size_t(entry.content.size()));
            archive_entry_free(e);
        }
        // Closing writes the central directory at the end of the ZIP; before that the file is no
        // complete package.
        archive_write_close(a);
        archive_write_free(a);
        return path(package);
    };
    const QString pw = QStringLiteral("-p") + shipped;
    const QString cannotUnpack = QStringLiteral("解凍できません。パスワードを確認してください。");
    // Ends with a line break because the cause follows on the next line. The cases below add "…"
    // to compare just this beginning, or the beginning and a piece of the cause.
    const QString cannotLoad = QStringLiteral("同期データを読み込めません。元のデータに戻しました。\n");
    const QString outside = path("outside.txt");
    struct Refusal
    {
        const char *what;
        // A function and not a finished path: the table is built before startA(), when neither the
        // pair nor "cases/src" is there to pack. The loop calls it once all of that exists.
        std::function<QString()> makePackage; // in the folder "cases"
        QString typedPassword;
        QString message; // the whole text, or its beginning when it ends with "…"
    };
    const QList<Refusal> refusals {
        {"a password other than the package's",
            [&] {
                return pack({path("Quillet3.cds"), path("Quillet3List.cds")}, "cases/right.zip", "right");
            },
            "wrong", cannotUnpack},
        {"7-Zip's ZipCrypto with another password",
            [&] {
                return sevenZ(
                    "cases/zipcrypto.zip", {"-tzip", "-mem=ZipCrypto", "-pright", "Quillet3.cds", "Quillet3List.cds"});
            },
            "wrong", cannotUnpack},
        {"the pair of another data file name",
            [&] {
                // The password is right here, yet the expected message is that of a wrong one:
                // with neither expected name in the package, this refusal reads the same.
                return sevenZ("cases/other.zip", {"-tzip", "-mem=AES256", pw, "Other.cds", "OtherList.cds"});
            },
            {}, cannotUnpack},
        {"no encryption at all",
            [&] {
                return sevenZ("cases/plain.zip", {"-tzip", "Quillet3.cds", "Quillet3List.cds"});
            },
            {}, QStringLiteral("同期ファイルが暗号化されていません：「Quillet3.cds」、「Quillet3List.cds」")},
        {"the data file encrypted, the list file not",
            [&] {
                // The first call makes the package with an encrypted entry, the second adds the
                // list file without -p. The message must name the unencrypted file alone.
                sevenZ("cases/mixed.zip", {"-tzip", "-mem=AES256", pw, "Quillet3.cds"});
                return sevenZ("cases/mixed.zip", {"-tzip", "Quillet3List.cds"});
            },
            {}, QStringLiteral("同期ファイルが暗号化されていません：「Quillet3List.cds」")},
        {"the pair and another file",
            [&] {
                return sevenZ(
                    "cases/extra.zip", {"-tzip", "-mem=AES256", pw, "Quillet3.cds", "Quillet3List.cds", "notes.txt"});
            },
            {}, QStringLiteral("同期ファイルにデータファイルとリストファイル以外のものがあります：「notes.txt」")},
        {"the data file without its list file",
            [&] {
                return sevenZ("cases/half.zip", {"-tzip", "-mem=AES256", pw, "Quillet3.cds"});
            },
            {}, QStringLiteral("同期ファイルにリストファイル「Quillet3List.cds」がありません。")},
        {"a 7z archive named .zip",
            [&] {
                // The format has to be told from the content, since the name ends in .zip like
                // that of a good package.
                return sevenZ("cases/seven.zip", {"-t7z", pw, "Quillet3.cds", "Quillet3List.cds"});
            },
            {}, QStringLiteral("同期ファイルが7z形式です。ZIP形式の同期ファイルを選んでください。")},
        {"a file of zero bytes", [&] { return write("cases/empty.zip", {}); }, {},
            QStringLiteral("同期ファイルが空です（0 バイト）。")},
        {"a file that is no archive", [&] { return write("cases/text.zip", "just some text\n"); }, {},
            QStringLiteral("同期ファイルがZIP形式ではありません。")},
        {"a package cut short",
            [&] {
                // Two thirds of a real package, for example 600 of 900 bytes. It still begins like
                // a ZIP but has lost the central directory at its end, which sets it apart from a
                // file that is no archive.
                const QByteArray whole = readBytes(path("cases/src/exported.zip"));
                return write("cases/cut.zip", whole.left(whole.size() * 2 / 3));
            },
            {}, QStringLiteral("同期ファイルが途中で切れています。")},
        {"the pair with entries that climb out, are absolute or links",
            [&] {
                // The real pair is included, so the package can't be refused for something
                // missing. The three bad entries must be listed in package order, and the link
                // bears the name of a backup file.
                return byHand("cases/hostile.zip",
                    {{"../outside.txt", AE_IFREG, "up", {}}, {QFile::encodeName(outside), AE_IFREG, "abs", {}},
                        {"Quillet3.cds.sav", AE_IFLNK, {}, "/etc/passwd"},
                        {"Quillet3.cds", AE_IFREG, readBytes(path("Quillet3.cds")), {}},
                        {"Quillet3List.cds", AE_IFREG, readBytes(path("Quillet3List.cds")), {}}});
            },
            {},
            QStringLiteral("同期ファイルに使えない項目があります：「../outside.txt」、「%1」、「Quillet3.cds.sav」")
                .arg(outside)},
        {"a pair of the right names that are no table files",
            [&] {
                // Names and encryption are in order, so this package gets past the checks of the
                // archive itself and fails when its content is loaded.
                return byHand("cases/fake.zip",
                    {{"Quillet3.cds", AE_IFREG, "not a table file", {}},
                        {"Quillet3List.cds", AE_IFREG, "not a table file", {}}});
            },
            {}, cannotLoad + QStringLiteral("…")},
        {"a pair the window would refuse to load (a repeated key)",
            [&] {
                QDir().mkpath(path("cases/dup"));
                // The key 2 is used by two rows, "Entry" and "Twin"; the cause in the message must
                // name that number.
                writeDataFile({{1, 0, QStringLiteral("Group")}, {2, 1, QStringLiteral("Entry"), true},
                                  {2, 1, QStringLiteral("Twin"), true}},
                    QStringLiteral("cases/dup/Quillet3.cds"), 1);
                return pack(
                    {path("cases/dup/Quillet3.cds"), path("cases/dup/Quillet3List.cds")}, "cases/dup.zip", shipped);
            },
            {}, cannotLoad + QStringLiteral("…識別番号 2 が重複しています")},
    };

    startA();
    exportWithPassword(QString());
    // Reloading the package just exported leaves the data as it was but creates the .sav files.
    // Every refusal can then be checked for leaving earlier backups alone too.
    reloadWithPassword(QString()); // backups of A's pair
    ASSERT_EQ(lastStatus, QStringLiteral("同期しました。"));
    const auto pairs = [this] {
        return QList<QByteArray> {readBytes(path("Quillet3.cds")), readBytes(path("Quillet3List.cds")),
            readBytes(path("Quillet3.cds.sav")), readBytes(path("Quillet3List.cds.sav"))};
    };
    const QList<QByteArray> before = pairs();
    QDir().mkpath(path("cases/src"));
    for (const char *f : {"Quillet3.cds", "Quillet3List.cds"}) {
        QFile::copy(path(f), path(QStringLiteral("cases/src/") + QLatin1String(f)));
        // The same contents under the other base name: "Quillet3List.cds" becomes "OtherList.cds".
        QFile::copy(path(f), path(QStringLiteral("cases/src/") + QString::fromLatin1(f).replace("Quillet3", "Other")));
    }
    write("cases/src/notes.txt", "a note\n");
    QFile::copy(path("Quillet3data.zip"), path("cases/src/exported.zip"));
    // Listed after all preparations. The packages made in the loop go into "cases", so a
    // difference in this folder would come from the import.
    const QStringList folder = folderFiles(tmp.path());

    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        const QString package = refusal.makePackage();
        // Gives each case its own count of dialogs and beeps; the checks for exactly one of them
        // depend on it.
        DialogService::script().clear();
        withDialog([&](TFormDataSync &d) {
            d.edZipPass->setText(refusal.typedPassword);
            DialogService::script().queueFileName(package);
            d.btnDnLoad->click();
            EXPECT_EQ(d.StatusText(), QString());
        });
        ASSERT_EQ(reportedTexts().size(), 1);
        const QString reported = reportedTexts().first();
        // Without "…" there is one part and the whole text must match. "A…B" gives two: the text
        // must begin with A and contain B. "A…" gives an empty second part, which any text
        // contains, so just the beginning counts.
        const QStringList parts = refusal.message.split(QStringLiteral("…"));
        if (parts.size() == 1) {
            EXPECT_EQ(reported.toStdString(), refusal.message.toStdString());
        } else {
            EXPECT_TRUE(reported.startsWith(parts.first())) << reported.toStdString();
            EXPECT_TRUE(reported.contains(parts.last())) << reported.toStdString();
        }
        EXPECT_EQ(DialogService::script().dialogs().last().kind, mtError);
        EXPECT_EQ(DialogService::script().beepCount(), 1);
        EXPECT_EQ(pairs(), before);
        EXPECT_EQ(folderFiles(tmp.path()), folder); // nothing of the package stays
        EXPECT_EQ(treeShape(), shapeOfA());
        // The two places where the absolute and the climbing entry would land if they were
        // unpacked by their names.
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_FALSE(QFileInfo::exists(path("../outside.txt")));
    }
}

TEST_F(DataSyncFiles, PackagesOfRealSevenZipImport)
{
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    if (sevenZip.isEmpty())
        GTEST_SKIP() << "7zz is not installed";
    startA();
    // Both rounds compare with this one shape. The second package is made from the data that the
    // first import brought back, so a loss in the first round would show in the second as well.
    const QStringList shape = shapeOfA();
    for (const char *method : {"ZipCrypto", "AES256"}) {
        // One file for each method; with a shared name, "a" would update the first package instead
        // of making a new one.
        const QString package = path(QStringLiteral("by7zz-%1.zip").arg(QLatin1String(method)));
        QProcess p;
        p.setWorkingDirectory(tmp.path());
        // The arguments go to 7zz as a list, without a shell, so the quotes and spaces after -p
        // belong to the password. It must equal the text typed into the dialog below: a "b" c.
        p.start(sevenZip,
            {"a", "-tzip", QStringLiteral("-mem=") + QLatin1String(method), "-pa \"b\" c", package, "Quillet3.cds",
                "Quillet3List.cds"});
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();

        // Comes after the packing, so the package holds the old data and the import has something
        // to bring back.
        changeDataOfA();
        DialogService::script().clear();
        withDialog([&](TFormDataSync &d) {
            d.edZipPass->setText(QStringLiteral("a \"b\" c"));
            DialogService::script().queueFileName(package);
            d.btnDnLoad->click();
            lastStatus = d.StatusText();
        });
        EXPECT_EQ(lastStatus, QStringLiteral("同期しました。")) << method << shownTexts().join('|').toStdString();
        EXPECT_EQ(treeShape(), shape) << method;
    }
}

TEST_F(DataSyncFiles, ProgressShowsWhilePackingAndTheDialogStaysResponsive)
{
    startA(200);
    withDialog([&](TFormDataSync &d) {
        QList<int> values;
        // Collects the values as they come, because looking at the bar after the click would show
        // just its last state.
        QObject::connect(d.ProgressBar1, &QProgressBar::valueChanged, [&](int v) { values << v; });
        // Cancelling the save is enough here, since the packing, and with it the progress, takes
        // place anyway.
        DialogService::script().queueFileName(QString());
        d.btnUpload->click();
        // 100 has to be among the values but needn't be the last, so the bar may be set back
        // afterwards. On failure the number of collected values is printed.
        EXPECT_TRUE(values.contains(100)) << values.size();
        EXPECT_EQ(d.ProgressBar1->maximum(), 100);
    });
}
