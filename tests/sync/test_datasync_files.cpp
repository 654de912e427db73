// Sync packages through files: export, import, "取込みのみ", the backups and their restoring, the
// default and typed archive passwords, and packages made elsewhere (by another installation,
// by real 7-Zip, or by someone who means harm).

#include "DataSyncFixture.h"

#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>

#include <archive.h>
#include <archive_entry.h>

TEST_F(DataSyncFiles, ExportThenImportIntoASecondDataFolderWithTheSameFileName)
{
    startA();
    const QString package = path("carried/Quillet3data.zip");
    QDir().mkpath(path("carried"));
    withDialog([&](TFormDataSync &d) {
        DialogService::script().queueFileName(package);
        d.btnUpload->click();
        EXPECT_EQ(d.StatusText(), QStringLiteral("同期ファイルを出力しました"));
        EXPECT_EQ(d.TaskName->text(), QStringLiteral("圧縮"));
    });
    ASSERT_EQ(DialogService::script().fileDialogs().size(), 1);
    const ShownFileDialog &save = DialogService::script().fileDialogs().first();
    EXPECT_TRUE(save.save);
    EXPECT_EQ(save.title, QStringLiteral("同期データ保存"));
    EXPECT_EQ(save.folder, QString());
    EXPECT_EQ(save.fileName, QStringLiteral("Quillet3data.zip"));
    EXPECT_EQ(save.filters, QStringList {QStringLiteral("*.zip")});
    EXPECT_EQ(save.defaultSuffix, QStringLiteral("zip"));
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_EQ(mode(package), 0600);
    EXPECT_EQ(mode(path("Quillet3data.zip")), 0600); // the local package stays in the data folder
    EXPECT_FALSE(QFileInfo::exists(path("Quillet3temp.zip")));
    const QStringList shapeA = treeShape();

    startB();
    const QByteArray oldData = readBytes(path("b/Quillet3.cds"));
    const QByteArray oldList = readBytes(path("b/Quillet3List.cds"));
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
    EXPECT_EQ(form->DataFileName(), path("b/Quillet3.cds"));
    EXPECT_EQ(readBytes(path("b/Quillet3.cds")), readBytes(path("Quillet3.cds")));
    EXPECT_EQ(readBytes(path("b/Quillet3List.cds")), readBytes(path("Quillet3List.cds")));
    // The data folder: the new pair, the backups of the old pair, the local package; nothing else.
    EXPECT_EQ(folderFiles(path("b")),
        (QStringList {
            "Quillet3.cds", "Quillet3.cds.sav", "Quillet3List.cds", "Quillet3List.cds.sav", "Quillet3data.zip"}));
    EXPECT_EQ(readBytes(path("b/Quillet3.cds.sav")), oldData);
    EXPECT_EQ(readBytes(path("b/Quillet3List.cds.sav")), oldList);
    for (const QString &f : folderFiles(path("b")))
        EXPECT_EQ(mode(path("b/" + f)), 0600) << f.toStdString();
}

TEST_F(DataSyncFiles, ExportTrimsThePasswordAndAnImportTypedWithASpaceDoesNotMatch)
{
    startA();
    withDialog([&](TFormDataSync &d) {
        d.edZipPass->setText(QStringLiteral("  abc  "));
        DialogService::script().queueFileName(QString()); // the save dialog is cancelled
        d.btnUpload->click();
        EXPECT_EQ(d.edZipPass->text(), QStringLiteral("abc"));
        EXPECT_EQ(d.StatusText(), QString());
    });
    EXPECT_TRUE(shownTexts().isEmpty()); // a cancelled save says nothing; the local package stays
    ASSERT_TRUE(QFileInfo::exists(path("Quillet3data.zip")));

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

    DialogService::script().clear();
    reloadWithPassword(QStringLiteral("abc"));
    EXPECT_TRUE(shownTexts().filter(QStringLiteral("解凍")).isEmpty());
    EXPECT_EQ(lastStatus, QStringLiteral("同期しました。"));
}

TEST_F(DataSyncFiles, PasswordsWithSpacesQuotesAndJapaneseCarryThePackage)
{
    for (const QString &password : {QStringLiteral("a b c"), QStringLiteral("say \"hi\""),
             QStringLiteral("合言葉は「山」"), QStringLiteral("ｶﾀｶﾅ と \"引用\"")}) {
        startA();
        exportWithPassword(password);
        changeDataOfA();
        reloadWithPassword(password);
        EXPECT_EQ(lastStatus, QStringLiteral("同期しました。")) << password.toStdString();
        EXPECT_EQ(treeShape(), shapeOfA()) << password.toStdString();
        DialogService::script().clear();
    }
}

TEST_F(DataSyncFiles, TheDefaultPasswordIsASettingNeverShown)
{
    // A: the shipped default; B: its own default in the settings file.
    startA();
    exportWithPassword(QString());
    const QString package = path("Quillet3data.zip");
    QFile::copy(package, path("carried.zip"));

    startB(QStringLiteral("OtherDef"));
    importFile(path("carried.zip"));
    EXPECT_EQ(reportedTexts(), QStringList {QStringLiteral("解凍できません。パスワードを確認してください。")});
    EXPECT_NE(treeShape(), shapeOfA());

    DialogService::script().clear();
    startB(TFormDataSync::ShippedArchivePassword);
    importFile(path("carried.zip"));
    EXPECT_EQ(lastStatus, QStringLiteral("同期しました。"));
    EXPECT_EQ(treeShape(), shapeOfA());

    // The value appears in no control of the dialog.
    withDialog([&](TFormDataSync &d) {
        for (QLineEdit *e : d.findChildren<QLineEdit *>())
            EXPECT_NE(e->text(), TFormDataSync::ShippedArchivePassword) << e->objectName().toStdString();
        for (QLabel *l : d.findChildren<QLabel *>())
            EXPECT_FALSE(l->text().contains(TFormDataSync::ShippedArchivePassword));
    });
    EXPECT_EQ(TFormDataSync::ShippedArchivePassword.size(), 8);
    for (QChar c : TFormDataSync::ShippedArchivePassword)
        EXPECT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7F);
}

TEST_F(DataSyncFiles, ReloadWithoutAPackageSaysSoAndChangesNothing)
{
    startA();
    const QByteArray data = readBytes(path("Quillet3.cds"));
    DialogService::script().queueAnswer(mrYes);
    withDialog([&](TFormDataSync &d) { d.btnReload->click(); });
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
    withDialog([&](TFormDataSync &d) { d.btnReload->click(); }); // unanswered: No
    EXPECT_EQ(shownTexts().size(), 1);
    EXPECT_EQ(treeShape(), shape);
    EXPECT_FALSE(QFileInfo::exists(path("Quillet3.cds.sav")));
}

TEST_F(DataSyncFiles, WithSampleDataExportIsDisabledAndImportWorks)
{
    startA();
    exportWithPassword(QString());
    QFile::copy(path("Quillet3data.zip"), path("carried.zip"));
    for (const char *f : {"Quillet3.cds", "Quillet3List.cds", "Quillet3data.zip"})
        QFile::remove(path(QString::fromLatin1(f)));

    DialogService::script().queueAnswer(mrYes); // "サンプルデータを表示しますか？"
    start();
    ASSERT_TRUE(form->pSampleData);
    DialogService::script().clear();
    withDialog([&](TFormDataSync &d) {
        EXPECT_FALSE(d.btnUpload->isEnabled());
        EXPECT_TRUE(d.btnDnLoad->isEnabled());
        DialogService::script().queueFileName(path("carried.zip"));
        d.btnDnLoad->click();
        EXPECT_EQ(d.StatusText(), QStringLiteral("同期しました。"));
    });
    EXPECT_FALSE(form->pSampleData);
    EXPECT_EQ(treeShape(), shapeOfA());
}

TEST_F(DataSyncFiles, CancelledOpenDialogIsAnAbort)
{
    startA();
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
    EXPECT_EQ(mode(target), 0600);
}

TEST_F(DataSyncFiles, ExportSavesTheCurrentDataFirst)
{
    startA();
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
    ArchiverLibrary::SetLibrary(QStringLiteral("7-zip32.dll"), nullptr);
    DialogService::script().clear();
    withDialog([&](TFormDataSync &d) {
        DialogService::script().queueFileName(path("never.zip"));
        d.btnUpload->click();
    });
    EXPECT_EQ(reportedTexts(), QStringList {QStringLiteral("Error: 7-zip32.dll not found.")});
    EXPECT_EQ(readBytes(path("Quillet3data.zip")), package); // the previous local package stays

    const QByteArray data = readBytes(path("Quillet3.cds"));
    DialogService::script().clear();
    reloadWithPassword(QString());
    EXPECT_EQ(reportedTexts(), QStringList {QStringLiteral("Error: 7-zip32.dll not found.")});
    EXPECT_EQ(readBytes(path("Quillet3.cds")), data);
    EXPECT_EQ(treeShape(), shapeOfA());
}

// Packages refused for what they hold: each is refused with the import's own words before it
// replaces anything. The pair, the backups of the import before and the data folder stay as they
// were, and the window shows the same data.
TEST_F(DataSyncFiles, RefusedPackagesReplaceNothing)
{
    const auto pack = [this](const QStringList &files, const QString &package, const QString &password) {
        TplArchiever7ZIP archiver(nullptr);
        archiver.SetPW(password);
        QString msg;
        EXPECT_TRUE(archiver.PackFiles(files, path(package), msg)) << msg.toStdString();
        return path(package);
    };
    const auto write = [this](const QString &file, const QByteArray &content) {
        QFile f(path(file));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    const QString shipped = TFormDataSync::ShippedArchivePassword;
    const QString cannotUnpack = QStringLiteral("解凍できません。パスワードを確認してください。");
    const QString cannotLoad = QStringLiteral("同期データを読み込めません。元のデータに戻しました。\n");
    struct Refusal
    {
        const char *what;
        std::function<QString()> makePackage; // in the folder "cases"
        QString typedPassword;
        QString message; // the whole text, or its first line with the line break
        QString detail; // something the text says after the first line
    };
    const QList<Refusal> refusals {
        {"a password other than the package's",
            [&] {
                return pack({path("Quillet3.cds"), path("Quillet3List.cds")}, "cases/right.zip", "right");
            },
            "wrong", cannotUnpack, {}},
        {"the pair of another data file name",
            [&] {
                QDir().mkpath(path("cases/other"));
                QFile::copy(path("Quillet3.cds"), path("cases/other/Other.cds"));
                QFile::copy(path("Quillet3List.cds"), path("cases/other/OtherList.cds"));
                return pack(
                    {path("cases/other/Other.cds"), path("cases/other/OtherList.cds")}, "cases/other.zip", shipped);
            },
            {}, cannotUnpack, {}},
        {"the data file without its list file",
            [&] { return pack({path("Quillet3.cds")}, "cases/half.zip", shipped); }, {}, cannotUnpack, {}},
        {"a pair of the right names that are no table files",
            [&] {
                QDir().mkpath(path("cases/fake"));
                write("cases/fake/Quillet3.cds", "not a table file");
                write("cases/fake/Quillet3List.cds", "not a table file");
                return pack({path("cases/fake/Quillet3.cds"), path("cases/fake/Quillet3List.cds")}, "cases/fake.zip",
                    shipped);
            },
            {}, cannotLoad, {}},
        {"a pair the window would refuse to load (a repeated key)",
            [&] {
                QDir().mkpath(path("cases/dup"));
                writeDataFile({{1, 0, QStringLiteral("Group")}, {2, 1, QStringLiteral("Entry"), true},
                                  {2, 1, QStringLiteral("Twin"), true}},
                    QStringLiteral("cases/dup/Quillet3.cds"), 1);
                return pack(
                    {path("cases/dup/Quillet3.cds"), path("cases/dup/Quillet3List.cds")}, "cases/dup.zip", shipped);
            },
            {}, cannotLoad, QStringLiteral("識別番号 2 が重複しています")},
    };

    startA();
    exportWithPassword(QString());
    reloadWithPassword(QString()); // backups of A's pair
    ASSERT_EQ(lastStatus, QStringLiteral("同期しました。"));
    const auto pairs = [this] {
        return QList<QByteArray> {readBytes(path("Quillet3.cds")), readBytes(path("Quillet3List.cds")),
            readBytes(path("Quillet3.cds.sav")), readBytes(path("Quillet3List.cds.sav"))};
    };
    const QList<QByteArray> before = pairs();
    QDir().mkpath(path("cases"));
    const QStringList folder = folderFiles(tmp.path());

    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        const QString package = refusal.makePackage();
        DialogService::script().clear();
        withDialog([&](TFormDataSync &d) {
            d.edZipPass->setText(refusal.typedPassword);
            DialogService::script().queueFileName(package);
            d.btnDnLoad->click();
            EXPECT_EQ(d.StatusText(), QString());
        });
        ASSERT_EQ(reportedTexts().size(), 1);
        const QString reported = reportedTexts().first();
        if (refusal.message.endsWith(QLatin1Char('\n')))
            EXPECT_EQ(reported.left(refusal.message.size()), refusal.message) << reported.toStdString();
        else
            EXPECT_EQ(reported, refusal.message);
        EXPECT_TRUE(reported.contains(refusal.detail)) << reported.toStdString();
        EXPECT_EQ(DialogService::script().dialogs().last().kind, mtError);
        EXPECT_EQ(pairs(), before);
        EXPECT_EQ(folderFiles(tmp.path()), folder); // nothing of the package stays
        EXPECT_EQ(treeShape(), shapeOfA());
    }
}

TEST_F(DataSyncFiles, AHostilePackageWritesNothingButThePair)
{
    startA();
    exportWithPassword(QString());
    const QString outside = path("outside.txt");
    // The pair of a real export plus entries that climb out, name an absolute path, or are links.
    QDir().mkpath(path("x"));
    TplArchiever7ZIP archiver(nullptr);
    archiver.SetPW(TFormDataSync::ShippedArchivePassword);
    QString msg;
    ASSERT_TRUE(archiver.UnPackFiles(path("Quillet3data.zip"), path("x"), msg));
    {
        archive *a = archive_write_new();
        archive_write_set_format_zip(a);
        archive_write_set_options(a, "zip:encryption=aes256");
        archive_write_set_passphrase(a, TFormDataSync::ShippedArchivePassword.toUtf8().constData());
        ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path("hostile.zip")).constData()), ARCHIVE_OK);
        const auto add = [a](const QByteArray &name, mode_t type, const QByteArray &content, const QByteArray &link) {
            archive_entry *e = archive_entry_new();
            archive_entry_set_pathname(e, name.constData());
            archive_entry_set_filetype(e, type);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_size(e, content.size());
            if (!link.isEmpty())
                archive_entry_set_symlink(e, link.constData());
            archive_write_header(a, e);
            archive_write_data(a, content.constData(), static_cast<size_t>(content.size()));
            archive_entry_free(e);
        };
        add("../outside.txt", AE_IFREG, "up", {});
        add(QFile::encodeName(outside), AE_IFREG, "abs", {});
        add("Quillet3.cds.sav", AE_IFLNK, {}, "/etc/passwd");
        add("Quillet3.usi", AE_IFREG, "[OPTIONS]\nDATAFILE=/tmp/x.cds\n", {});
        add("Quillet3.cds", AE_IFREG, readBytes(path("x/Quillet3.cds")), {});
        add("Quillet3List.cds", AE_IFREG, readBytes(path("x/Quillet3List.cds")), {});
        archive_write_close(a);
        archive_write_free(a);
    }
    const QByteArray settings = readBytes(path("Quillet3.usi"));
    importFile(path("hostile.zip"));
    EXPECT_EQ(lastStatus, QStringLiteral("同期しました。"));
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(path("../outside.txt")));
    EXPECT_FALSE(QFileInfo(path("Quillet3.cds.sav")).isSymLink());
    EXPECT_EQ(readBytes(path("Quillet3.usi")), settings);
    EXPECT_EQ(folderFiles(tmp.path()).filter(QStringLiteral(".quillet-sync")), QStringList());
}

TEST_F(DataSyncFiles, PackagesOfRealSevenZipImport)
{
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7zz"));
    if (sevenZip.isEmpty())
        GTEST_SKIP() << "7zz is not installed";
    startA();
    const QStringList shape = shapeOfA();
    for (const char *method : {"ZipCrypto", "AES256"}) {
        const QString package = path(QStringLiteral("by7zz-%1.zip").arg(QLatin1String(method)));
        QProcess p;
        p.setWorkingDirectory(tmp.path());
        p.start(sevenZip,
            {"a", "-tzip", QStringLiteral("-mem=") + QLatin1String(method), "-pa \"b\" c", package, "Quillet3.cds",
                "Quillet3List.cds"});
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();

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
        QObject::connect(d.ProgressBar1, &QProgressBar::valueChanged, [&](int v) { values << v; });
        DialogService::script().queueFileName(QString());
        d.btnUpload->click();
        EXPECT_TRUE(values.contains(100)) << values.size();
        EXPECT_EQ(d.ProgressBar1->maximum(), 100);
    });
}
