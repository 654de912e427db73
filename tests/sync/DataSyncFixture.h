/*
 * Drives the data exchange dialog from a test, playing two installations in turn within one
 * temporary folder. startA and startB each write a data file and replace the one settings file
 * both share, so the installation started last is the one in force. The export, reload and import
 * helpers go through withDialog, queueing the replies to any further dialogs before the click that
 * asks for them. Reload and import leave the dialog's final status in lastStatus, while the
 * remaining helpers look at message boxes, folder contents and file permissions.
 */
#pragma once

#include "QtPrinters.h"
#include "SevenZip.h"
#include "TIniFile.h"
#include "UiFixture.h"
#include "UnitDataSync.h"
#include "plArchiever7ZIP.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <sys/stat.h>

// Two installations in one test: A keeps its data in the program folder, B in the folder "b"
// (named in the settings file); both call their data file Quillet3.cds.
class DataSyncFiles : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The call is static and so reaches state that outlives this object; making it at both
        // ends keeps one test's libraries from the next.
        ArchiverLibrary::ResetLibraries();
    }
    void TearDown() override
    {
        ArchiverLibrary::ResetLibraries();
        MainWindowTest::TearDown();
    }

    // The number in brackets equals the second value of the row startA writes: Entry A1 is written
    // with 1 and expected as "Entry A1(1)".
    static QStringList shapeOfA()
    {
        return {QStringLiteral("Group A(0)"), QStringLiteral("Entry A1(1)"), QStringLiteral("Entry A2(1)"),
            QStringLiteral("Group B(0)")};
    }

    // Removing the settings file drops a DATAFILE entry left by startB, which would otherwise
    // still point to B's data. A failing ASSERT leaves just this helper; the calling test runs on.
    void startA(int itemsPerEntry = 2)
    {
        QFile::remove(path(QStringLiteral("Quillet3.usi")));
        writeDataFile({{1, 0, QStringLiteral("Group A")}, {2, 1, QStringLiteral("Entry A1"), true},
                          {3, 1, QStringLiteral("Entry A2"), true}, {4, 0, QStringLiteral("Group B")}},
            QStringLiteral("Quillet3.cds"), itemsPerEntry);
        start();
        ASSERT_EQ(treeShape(), shapeOfA());
    }

    // Other data in A's files, keeping its local package.
    void changeDataOfA()
    {
        // The settings file is not touched, so call this while A's settings are in force; after
        // startB, DATAFILE would still name B's file.
        writeDataFile({{10, 0, QStringLiteral("Changed")}, {11, 1, QStringLiteral("Changed entry"), true}});
        start();
    }

    void startB(const QString &defaultPassword = {})
    {
        QDir().mkpath(path(QStringLiteral("b")));
        writeDataFile({{1, 0, QStringLiteral("Group of B")}, {2, 1, QStringLiteral("Entry of B"), true}},
            QStringLiteral("b/Quillet3.cds"), 1);
        QList<std::pair<QString, QString>> keys {{QStringLiteral("DATAFILE"), path(QStringLiteral("b/Quillet3.cds"))}};
        // Without a default password the key is absent from the file, not present with an empty
        // value.
        if (!defaultPassword.isEmpty())
            keys.append({QStringLiteral("SyncPackagePass"), defaultPassword});
        writeSettings(keys);
        start();
    }

    // Replaces the whole file, so keys from an earlier call are gone. `ini` is destroyed on
    // return, before startB starts the program.
    void writeSettings(const QList<std::pair<QString, QString>> &keys)
    {
        QFile::remove(path(QStringLiteral("Quillet3.usi")));
        TIniFile ini(path(QStringLiteral("Quillet3.usi")));
        for (const auto &[key, value] : keys)
            ini.WriteString(QStringLiteral("OPTIONS"), key, value);
    }

    // Opens the dialog through the window menu and runs work while it shows, then closes it.
    void withDialog(const std::function<void(TFormDataSync &)> &work)
    {
        bool ran = false;
        // Must be queued before trigger(), which holds this function until the dialog closes; the
        // shot fires in the dialog's own event loop. If the dialog isn't showing, `ran` stays
        // false and the check at the end fails too.
        QTimer::singleShot(0, [&] {
            TFormDataSync *dialog = TFormDataSync::Instance();
            if (!dialog || !dialog->isVisible()) {
                ADD_FAILURE() << "the dialog is not showing";
                return;
            }
            work(*dialog);
            ran = true;
            // Reached even when an ASSERT fails inside `work`, since that returns from `work`
            // alone; without this click trigger() would not come back.
            dialog->btnCloseT->click();
        });
        form->ActionSyncData->trigger();
        EXPECT_TRUE(ran);
    }

    // Export with the save dialog cancelled: the package stays in the data folder.
    void exportWithPassword(const QString &password)
    {
        withDialog([&](TFormDataSync &d) {
            d.edZipPass->setText(password);
            // An empty name plays the cancelled dialog. It has to be queued before the click,
            // which asks for the name before it returns.
            DialogService::script().queueFileName(QString());
            d.btnUpload->click();
        });
    }

    // "取込みのみ" with the password typed, answered Yes.
    void reloadWithPassword(const QString &password)
    {
        DialogService::script().queueAnswer(mrYes);
        withDialog([&](TFormDataSync &d) {
            d.edZipPass->setText(password);
            d.btnReload->click();
            lastStatus = d.StatusText();
        });
    }

    // Types no password, unlike the two helpers above: edZipPass keeps what the dialog put there
    // on opening.
    void importFile(const QString &file)
    {
        withDialog([&](TFormDataSync &d) {
            DialogService::script().queueFileName(file);
            d.btnDnLoad->click();
            lastStatus = d.StatusText();
        });
    }

    void renameFirstNode(const QString &title)
    {
        TClientDataSet *entries = store->ClientDataSet1;
        // RECID 1 exists in the data of both startA and startB, but not after changeDataOfA, whose
        // rows are 10 and 11; the ASSERT then stops before another row is edited.
        ASSERT_TRUE(entries->Locate(QStringLiteral("RECID"), 1));
        entries->Edit();
        store->ClientDataSet1TITLE->SetAsString(title);
        entries->Post();
    }

    // Hidden files and subfolders are listed too, so leftovers show up in a comparison; sorting by
    // name makes the order predictable.
    static QStringList folderFiles(const QString &dir)
    {
        return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // lstat describes a symbolic link itself, not its target. The mask drops the file type bits: a
    // regular file's 0100600 gives 0600. A file that can't be examined gives -1, which no real
    // mode equals.
    static int mode(const QString &file)
    {
        struct stat st
        {
        };
        return ::lstat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    // What the user was told in message boxes (questions left out).
    QStringList reportedTexts() const
    {
        QStringList texts;
        for (const ShownDialog &d : DialogService::script().dialogs()) {
            if (d.kind != mtConfirmation)
                texts << d.text;
        }
        return texts;
    }

    // Set by reloadWithPassword and importFile; after exportWithPassword it still holds the
    // earlier text.
    QString lastStatus;
};
