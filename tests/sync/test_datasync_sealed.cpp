// Sync between an installation whose data files are sealed and a plain one, both ways: the package
// keeps its format (plain table files in the AES ZIP), a sealing export needs a typed password, and
// a sealing import seals what it takes in.

#include "DataFiles.h"
#include "DataSealing.h"
#include "DataSyncFixture.h"
#include "SealingSwitch.h"
#include "SyncPackage.h"

namespace {

// Moves data between installation A in the data folder and installation B in its subfolder "b",
// once with A sealed and once with B. startA or startB has to come first, because sealWith,
// exportTyped and importTyped work on the installation started last. The package password is
// separate from the startup passwords that seal the files. After each transfer the tests look at
// the files on disk as well as at the tree.
const QString kTyped = QStringLiteral("typed package pass");

} // namespace

// Adds sealing and typed package passwords to the file-tab fixture. The dialog exists only inside
// withDialog, so its status is copied out there.
class DataSyncSealed : public DataSyncFiles
{
protected:
    void SetUp() override
    {
        DataSyncFiles::SetUp();
        // Set before a test can call sealWith, so the sealing done here uses these parameters.
        SealingSwitch::setParameters({1, 8192});
    }

    // Seals the current installation under its startup password and checks the files themselves,
    // not just the state of the store.
    void sealWith(const QString &password)
    {
        SealingSwitch(*store, form->Files(), *form).sealWith(password);
        ASSERT_TRUE(DataSealing::sealedOnDisk(form->Files()));
    }

    void exportTyped(const QString &password, QString *status = nullptr)
    {
        withDialog([&](TFormDataSync &d) {
            d.edZipPass->setText(password);
            // The empty name declines the save dialog; the package is then looked for in the data
            // folder.
            DialogService::script().queueFileName(QString());
            d.btnUpload->click();
            if (status)
                *status = d.StatusText();
        });
    }

    // The queued name answers the open dialog, so B can take the package straight from A's folder.
    void importTyped(const QString &package, const QString &password)
    {
        withDialog([&](TFormDataSync &d) {
            d.edZipPass->setText(password);
            DialogService::script().queueFileName(package);
            d.btnDnLoad->click();
            lastStatus = d.StatusText();
        });
    }

    // Folders the data folder has besides the second installation's: none may be left over.
    QStringList strayFolders() const
    {
        // Hidden folders are included, so a working folder with a leading dot is noticed too.
        QStringList folders = QDir(tmp.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        folders.removeAll(QStringLiteral("b"));
        return folders;
    }
};

TEST_F(DataSyncSealed, ASealingExportNeedsATypedPasswordAndAPlainInstallationImportsIt)
{
    startA();
    sealWith(QStringLiteral("startup of A"));

    // An empty field and the shipped password typed out must both be refused, and neither may
    // leave a package.
    for (const QString &password : {QString(), SyncPackage::shippedPassword()}) {
        DialogService::script().clear();
        QString status;
        exportTyped(password, &status);
        // The refusal may arrive in a box or in the status line, so both are searched.
        EXPECT_TRUE(QStringList(reportedTexts() << status).contains(SyncPackage::shippedPasswordRefusal()))
            << "password '" << password.toStdString() << "': " << reportedTexts().join('|').toStdString();
        EXPECT_FALSE(QFileInfo::exists(path("Quillet3data.zip"))) << "no package with the shipped password";
    }

    exportTyped(kTyped);
    ASSERT_TRUE(QFileInfo::exists(path("Quillet3data.zip"))) << reportedTexts().join('|').toStdString();
    EXPECT_TRUE(strayFolders().isEmpty()) << strayFolders().join(' ').toStdString();
    EXPECT_TRUE(DataSealing::isSealed(path("Quillet3.cds"))) << "the export leaves the pair sealed";

    startB();
    DialogService::script().clear();
    importTyped(path("Quillet3data.zip"), kTyped);
    EXPECT_EQ(lastStatus, QStringLiteral("同期しました。")) << reportedTexts().join('|').toStdString();
    EXPECT_EQ(treeShape(), shapeOfA());
    EXPECT_FALSE(store->sealing().active());
    // The import must not carry A's sealing over to B, whose files stay plain.
    for (const char *file : {"b/Quillet3.cds", "b/Quillet3List.cds"})
        EXPECT_FALSE(DataSealing::isSealed(path(file))) << file;
    EXPECT_TRUE(strayFolders().isEmpty());
}

TEST_F(DataSyncSealed, APlainPackageIsSealedAsASealingInstallationImportsIt)
{
    startA();
    exportTyped(kTyped);
    ASSERT_TRUE(QFileInfo::exists(path("Quillet3data.zip")));

    startB();
    sealWith(QStringLiteral("startup of B"));
    importTyped(path("Quillet3data.zip"), kTyped);
    EXPECT_EQ(lastStatus, QStringLiteral("同期しました。")) << reportedTexts().join('|').toStdString();
    EXPECT_EQ(treeShape(), shapeOfA());
    EXPECT_TRUE(store->sealing().active());
    // The .sav files count as well: a plain one beside the sealed pair would leave data readable.
    for (const char *file : {"b/Quillet3.cds", "b/Quillet3List.cds", "b/Quillet3.cds.sav", "b/Quillet3List.cds.sav"})
        EXPECT_TRUE(DataSealing::isSealed(path(file))) << file << " is left readable";
    EXPECT_TRUE(strayFolders().isEmpty()) << strayFolders().join(' ').toStdString();

    // The next start opens the imported pair with B's password.
    TDataModuleQuillet3 next;
    const TableFiles files(path("b/"), QStringLiteral("Quillet3.cds"));
    // The key comes from the files on disk and B's startup password, and has to be set before load
    // can read the sealed pair.
    next.sealing().setKey(DataSealing::open(files, QStringLiteral("startup of B")));
    DataFiles(next, files).load(files.list(), files.data());
    EXPECT_EQ(next.ClientDataSet1->RecordCount(), 4);
}
