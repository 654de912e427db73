// The FTP tab of the sync dialog against a real FTP server (pyftpdlib on 127.0.0.1): connect,
// the folder tree, export and import through the server, delete, cancel, and what reaches the
// main window when.

#include "FtpSyncFixture.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

namespace {

// Drives the dialog's FTP tab through its own widgets, with the server's files under serverRoot.
// The usual path is startServer, open, typeHostFields, a click on btnConnect and the choice of a
// folder; connectAndSelect stands in for the steps after open. A click on an operation's button
// returns only when that operation has ended, so answers to its message boxes are queued
// beforehand, and a test that must act in the middle hooks a progress signal or a timer first. The
// results are then read from the widgets, the recorded boxes, the files on both sides and the
// fields of form.
class DataSyncFtp : public FtpSyncTest
{
};

// Connects with an empty host folder field. The root is listed, but the login alone does not make
// the parameters count as validated, so form keeps nothing of what was typed.
TEST_F(DataSyncFtp, FirstUseListsTheRootAndRecordsNoHostInformation)
{
    startServer();
    open();
    EXPECT_FALSE(dialog->TreeView1->isEnabled());
    EXPECT_TRUE(dialog->edHostFolder->text().isEmpty());
    typeHostFields();
    click(dialog->btnConnect);

    EXPECT_TRUE(dialog->FtpConnected());
    EXPECT_TRUE(dialog->TreeView1->isEnabled());
    // Without an argument childNames gives the top level of the tree. The comparison covers the
    // order as well as the names.
    EXPECT_EQ(childNames(), (QStringList {"backup", "empty", "日本語フォルダ"})); // folders only
    EXPECT_EQ(dialog->TaskName->text(), QStringLiteral("フォルダー情報"));
    EXPECT_TRUE(dialog->btnConnect->isEnabled());
    EXPECT_FALSE(dialog->btnCancel->isEnabled());
    // No host folder was reached: nothing is recorded in the main window.
    EXPECT_FALSE(form->pFTPPrmValidated);
    EXPECT_TRUE(form->pHostAddr.isEmpty());
    EXPECT_TRUE(form->pUserID.isEmpty());
    EXPECT_TRUE(form->pPassword.isEmpty());
}

// Walks down two levels, over to another branch and back. A click on a node both sets the path and
// fetches the folders below it, so the tree grows only where the user goes.
TEST_F(DataSyncFtp, SelectingFoldersShowsTheirPathsAndListsSubfoldersOnce)
{
    startServer();
    open();
    typeHostFields();
    click(dialog->btnConnect);

    clickNode(node(QStringLiteral("日本語フォルダ")));
    // The path has a slash at both ends and grows by one name for each level: "サブ" below this node
    // gives "/日本語フォルダ/サブ/". The text field and fFolderPath have to agree.
    EXPECT_EQ(dialog->edHostFolder->text(), QStringLiteral("/日本語フォルダ/"));
    EXPECT_EQ(dialog->fFolderPath, QStringLiteral("/日本語フォルダ/"));
    // This pointer is used again after clicks elsewhere in the tree, so the node has to survive
    // them; a dialog that rebuilt the tree on selection would leave it dangling.
    QTreeWidgetItem *japanese = node(QStringLiteral("日本語フォルダ"));
    EXPECT_EQ(childNames(japanese), QStringList {"サブ"});
    EXPECT_TRUE(japanese->isExpanded());

    clickNode(node(QStringLiteral("サブ"), japanese));
    EXPECT_EQ(dialog->edHostFolder->text(), QStringLiteral("/日本語フォルダ/サブ/"));
    EXPECT_EQ(dialog->FolderPath(), QStringLiteral("/日本語フォルダ/サブ/"));

    // A folder created on the server meanwhile shows only below a folder listed again: one
    // with children is not asked again.
    ASSERT_TRUE(QDir().mkpath(serverRoot + QStringLiteral("/日本語フォルダ/新しい")));
    // The detour over a sibling makes the later click on the Japanese folder a new selection.
    // "backup" has not been listed before, so its subfolder "pc" is fetched now.
    clickNode(node(QStringLiteral("backup")));
    EXPECT_EQ(dialog->edHostFolder->text(), QStringLiteral("/backup/"));
    EXPECT_EQ(childNames(node(QStringLiteral("backup"))), QStringList {"pc"});
    EXPECT_FALSE(japanese->isExpanded()); // only the way to the selected folder stays open
    clickNode(japanese);
    // "新しい" exists on the server by now, yet the list still holds only the folder found at the
    // first click.
    EXPECT_EQ(childNames(japanese), QStringList {"サブ"});

    // The icons: the folder, and the open folder for the selected node.
    const QIcon icon = japanese->icon(0);
    EXPECT_FALSE(icon.isNull());
    // QPixmap offers no comparison of contents, so both are turned into QImage, whose operator
    // compares the pixels.
    EXPECT_NE(icon.pixmap(16, QIcon::Normal).toImage(), icon.pixmap(16, QIcon::Selected).toImage());
}

// Three clicks on "接続" with three results: the first logs in but cannot enter the folder, the
// second finds the connection already open, and the third connects afresh from "/" and fills the
// tree.
TEST_F(DataSyncFtp, MissingHostFolderStepByStep)
{
    startServer();
    // Set before open, because the dialog takes its fields from form when it opens; nothing is
    // typed in this test until the user ID is edited.
    form->pHostAddr = server.hostAddress();
    form->pUserID = kFtpUser;
    form->pPassword = kFtpPassword;
    form->pSyncFolder = QStringLiteral("/gone/");
    open();
    EXPECT_EQ(dialog->edHostFolder->text(), QStringLiteral("/gone/"));
    // The counter runs on through the test, so only its growth after this point tells of the beep
    // for the failed connect.
    const int beeps = DialogService::script().beepCount();

    click(dialog->btnConnect);
    const QString why = QStringLiteral("フォルダー「/gone/」に移動できません。（No such file or directory.）");
    EXPECT_EQ(dialog->StatusText(), QStringLiteral("接続に失敗しました ： ") + why);
    EXPECT_EQ(lastBoxText(), why); // the general error report
    EXPECT_EQ(boxes().last().kind, mtCustom);
    EXPECT_GT(DialogService::script().beepCount(), beeps);
    EXPECT_EQ(dialog->edHostFolder->text(), QStringLiteral("/")); // the server's current folder
    EXPECT_TRUE(dialog->FtpConnected()); // the connection stays open
    EXPECT_TRUE(dialog->TreeView1->isEnabled());
    EXPECT_EQ(dialog->TreeView1->topLevelItemCount(), 0);
    // Login succeeded, but the host folder was not reached, and that is what the flag depends on.
    EXPECT_FALSE(form->pFTPPrmValidated);
    EXPECT_TRUE(dialog->btnConnect->isEnabled());

    // With the connection still open the click only reports that state. It does not list the
    // folder, so the tree stays empty although the field now shows a valid path.
    click(dialog->btnConnect);
    EXPECT_EQ(dialog->StatusText(), QStringLiteral("接続済み"));
    EXPECT_EQ(dialog->TreeView1->topLevelItemCount(), 0);

    // Editing a host field closes the connection; "接続" then starts from the folder shown.
    QTest::keyClick(dialog->edUserID, Qt::Key_End);
    QTest::keyClick(dialog->edUserID, Qt::Key_X);
    EXPECT_FALSE(dialog->FtpConnected());
    EXPECT_FALSE(dialog->TreeView1->isEnabled());
    // Takes the typed x away again, so the next connect logs in with the right user ID. The edit
    // itself has already closed the connection, and restoring the text does not bring it back.
    QTest::keyClick(dialog->edUserID, Qt::Key_Backspace);
    // Clearing the box affects only pSavFTPPrm: the address, user ID and password still reach form
    // after the connect, as the checks below show.
    dialog->cbHostInfo->setChecked(false);
    click(dialog->btnConnect);
    EXPECT_TRUE(dialog->FtpConnected());
    EXPECT_EQ(childNames(), (QStringList {"backup", "empty", "日本語フォルダ"}));
    // The field held "/" at this connect, which counts as a host folder reached. On first use the
    // field was empty and the flag stayed false, though the tree showed the same folders.
    EXPECT_TRUE(form->pFTPPrmValidated);
    EXPECT_EQ(form->pHostAddr, server.hostAddress());
    EXPECT_EQ(form->pUserID, kFtpUser);
    EXPECT_EQ(form->pPassword, kFtpPassword);
    EXPECT_FALSE(form->pSavFTPPrm);

    // The next opening keeps the choice.
    click(dialog->btnCloseT);
    open();
    EXPECT_FALSE(dialog->cbHostInfo->isChecked());
}

// Every failure as the user meets it, against real peers: the words they read, and the data files
// and the server's package as they were. A failure that ends the connection leaves the tree empty
// and the next server operation asks for a connect.
TEST_F(DataSyncFtp, EveryFailureSaysWhatHappenedAndLeavesTheData)
{
    // The operation in which a row fails. Connect rows end at the click on btnConnect; Export and
    // Import rows have to connect and select "backup" first.
    enum Step
    {
        Connect,
        Export,
        Import,
    };
    // One failure and its traces. The loop below derives the peer, the password typed and the
    // checks from these fields, so a new case normally needs only a new row.
    struct Row
    {
        const char *what;
        Step step;
        // "none" and "silent" are read by the loop itself, which then uses a plain QTcpServer
        // instead of the FTP server. Other settings are handed to peer.start, "limit" also as a
        // separate argument.
        QJsonObject server; // further settings of the server (ftp_server.py)
        QString message; // the box the user reads; for a connect also the status after "接続に失敗しました ： "
        // False for the export rows: there the server refuses one command and the session goes on,
        // so the tree and the connection must remain.
        bool connectionGone;
    };
    // First line of the box for a failed export; the reason follows on the next line.
    const QString aborted = QStringLiteral("アップロードを中止しました。\n");
    const QList<Row> rows {
        {"a wrong password", Connect, {},
            QStringLiteral("ユーザＩＤまたはパスワードが違います。（Authentication failed.）"), true},
        {"no server at that address", Connect, {{"none", true}},
            QStringLiteral("このアドレスにＦＴＰサーバが見つかりません。"), true},
        {"a server that never answers", Connect, {{"silent", true}}, QStringLiteral("サーバから応答がありません。"),
            true},
        {"no permission to store", Export, {{"perm", "elradfmMT"}},
            aborted + QStringLiteral("サーバで許可されていない操作です。（Not enough privileges.）"), false},
        {"a full disk on the server", Export, {{"full", true}},
            aborted + QStringLiteral("サーバのディスクに空きがありません。（Disk full: no space left on device.）"),
            false},
        {"no renames on the server", Export, {{"perm", "elradmwMT"}},
            aborted + QStringLiteral("サーバで名前を変更できないため、サーバの同期ファイルを置き換えられません。"),
            false},
        {"the server stops during the download", Import, {{"limit", 64 * 1024}},
            QStringLiteral("ダウンロードを中止しました。\nサーバとの接続が切れました。"), true},
    };
    // The size matters for the import row: at 64 KiB a second, 2 MiB take 2048 / 64 = 32 seconds,
    // which leaves time to stop the server in the middle.
    const QByteArray earlier = QByteArray(2 * 1024 * 1024, 'e'); // the server's package before
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Written anew for each row, so one row's outcome cannot hide or cause a failure in the
        // next.
        putOnServer(QStringLiteral("backup/Quillet3data.zip"), earlier);
        // Both peers live until the end of the round, since the clicks further down still need
        // them after the branch that starts them.
        FtpTestServer peer;
        QTcpServer silent; // takes the connection, never greets
        QString host;
        if (row.server.contains("none")) {
            // Listening for a moment lets the system pick a free port; once closed, that port
            // refuses the connection.
            ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
            host = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
            silent.close(); // nobody listens there now
        } else if (row.server.contains("silent")) {
            ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
            host = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
        } else {
            ASSERT_TRUE(peer.start(serverRoot, kFtpUser, kFtpPassword, row.server.value("limit").toInt(), row.server))
                << peer.error().toStdString();
            host = peer.hostAddress();
        }
        // Drops the boxes of the row before, so lastBoxText can only return one raised in this
        // round.
        DialogService::script().clear();
        open();
        if (row.server.contains("silent"))
            dialog->IdFTP1->ConnectTimeout = 500; // the real limit is longer; the message is the same
        // Taken before the operation and compared after it: neither a failed export nor a failed
        // import may alter the local data files.
        const QByteArray before = dataFiles();
        type(dialog->edHostAddr, host);
        type(dialog->edUserID, kFtpUser);
        // Only the first row types "wrong". The other two Connect rows never get as far as a
        // login, and the remaining rows need the right password to reach their failing step.
        type(dialog->edPassword,
            row.step == Connect && !row.server.contains("silent") && !row.server.contains("none")
                ? QStringLiteral("wrong")
                : kFtpPassword);
        click(dialog->btnConnect);
        if (row.step == Connect) {
            // Compared as std::string because gtest prints that as text when the check fails.
            EXPECT_EQ(dialog->StatusText().toStdString(),
                (QStringLiteral("接続に失敗しました ： ") + row.message).toStdString());
            EXPECT_EQ(dialog->TaskName->text(), QStringLiteral("・・・"));
        } else {
            ASSERT_TRUE(dialog->FtpConnected());
            selectFolder({QStringLiteral("backup")});
            if (row.step == Export) {
                click(dialog->btnUpload);
            } else {
                // Stops the server at the first progress of the download itself; the test of fTask
                // keeps other changes of the bar from triggering it. The lambda holds peer by
                // reference, so the connection is tied to the dialog, which goes first.
                QObject::connect(dialog->ProgressBar1, &QProgressBar::valueChanged, dialog.get(), [&](int value) {
                    if (value > 0 && dialog->fTask == TFptTask::dnload)
                        peer.stop();
                });
                // Agrees to the import, so that the row fails in the transfer and not at the
                // question.
                DialogService::script().queueAnswer(mrYes);
                click(dialog->btnDnLoad);
            }
        }
        EXPECT_EQ(lastBoxText().toStdString(), row.message.toStdString());
        EXPECT_EQ(dataFiles(), before);
        // Ends the server before its folder is read. In the import row the progress hook has
        // already done so.
        peer.stop();
        EXPECT_EQ(readBytes(serverFile(QStringLiteral("backup/Quillet3data.zip"))), earlier);
        // The exact list shows that a failed export leaves no partly uploaded or not yet renamed
        // file beside the package.
        EXPECT_EQ(QDir(serverFile(QStringLiteral("backup"))).entryList(QDir::Files), QStringList {"Quillet3data.zip"});
        EXPECT_EQ(dialog->FtpConnected(), !row.connectionGone);
        EXPECT_TRUE(dialog->btnConnect->isEnabled());
        EXPECT_FALSE(dialog->btnCancel->isEnabled());
        if (row.connectionGone) {
            EXPECT_EQ(dialog->TreeView1->topLevelItemCount(), 0);
            EXPECT_FALSE(dialog->TreeView1->isEnabled());
            click(dialog->btnDnLoad); // asks for a new connect
            EXPECT_EQ(lastBoxText(), QStringLiteral("ＦＴＰサーバに接続されていません"));
        }
        EXPECT_FALSE(form->pFTPPrmValidated);
        // Destroys the dialog, and with it the progress hook that refers to peer, while peer still
        // exists. The next round opens a new one.
        dialog.reset();
    }
}

// One round trip in a single session: export, import of the same package, deletion on the server.
// Each step relies on what the one before left behind.
TEST_F(DataSyncFtp, ExportImportAndDeleteThroughTheServer)
{
    startServer();
    open();
    connectAndSelect({QStringLiteral("日本語フォルダ")});

    click(dialog->btnUpload);
    EXPECT_EQ(dialog->StatusText(), QStringLiteral("同期ファイルをアップロードしました。"));
    const QByteArray package = readBytes(localPackage());
    ASSERT_FALSE(package.isEmpty());
    EXPECT_EQ(readBytes(serverFile(QStringLiteral("日本語フォルダ/Quillet3data.zip"))), package);
    // The bar counts bytes, so a finished upload has both its maximum and its value at the size of
    // the package.
    EXPECT_EQ(dialog->ProgressBar1->maximum(), package.size());
    EXPECT_EQ(dialog->ProgressBar1->value(), package.size());
    EXPECT_EQ(form->pSyncFolder, QStringLiteral("/日本語フォルダ/"));
    EXPECT_TRUE(form->pFTPDirValidated);
    // noclass is the idle state; the task has to be reset when an operation ends.
    EXPECT_EQ(dialog->fTask, TFptTask::noclass);

    // Import on the same machine: the package comes down again and replaces the data.
    ASSERT_TRUE(QFile::remove(localPackage()));
    // Collected during the transfer because the bar can change again afterwards. The hook is set
    // after the upload, and the filter on fTask keeps only values of the download.
    QList<QPair<int, int>> downloadProgress; // (maximum, position) while the download runs
    QObject::connect(dialog->ProgressBar1, &QProgressBar::valueChanged, dialog.get(), [&](int value) {
        if (dialog->fTask == TFptTask::dnload)
            downloadProgress.append({dialog->ProgressBar1->maximum(), value});
    });
    DialogService::script().queueAnswer(mrYes);
    click(dialog->btnDnLoad);
    EXPECT_EQ(dialog->StatusText(), QStringLiteral("同期しました。")) << lastBoxText().toStdString();
    EXPECT_EQ(readBytes(localPackage()), package);
    EXPECT_EQ(dialog->fFileSize, package.size());
    ASSERT_FALSE(downloadProgress.isEmpty());
    // The last step must reach the end of a range that is itself the package size, for example
    // (5000, 5000) for a package of 5000 bytes.
    EXPECT_EQ(downloadProgress.last(), qMakePair(int(package.size()), int(package.size())));
    EXPECT_EQ(treeShape(), (QStringList {"グループ(0)", "エントリ(1)"}));

    // The deletion is confirmed with OK, whereas the import asks for Yes.
    DialogService::script().queueAnswer(mrOk);
    click(dialog->btnDelete);
    EXPECT_EQ(dialog->StatusText(), QStringLiteral("同期データを削除しました。"));
    EXPECT_FALSE(QFile::exists(serverFile(QStringLiteral("日本語フォルダ/Quillet3data.zip"))));
    // The question is still the last box: success is told in the status line alone.
    EXPECT_EQ(boxes().last().text, QStringLiteral("サーバ上の同期データを削除します。"));
    EXPECT_EQ(boxes().last().position, poScreenCenter);
}

// The question comes first, and only after OK does the dialog find that there is no file. That is
// reported in a box, and the session stays usable.
TEST_F(DataSyncFtp, DeletingAMissingPackageSaysSoAndNothingElse)
{
    startServer();
    open();
    connectAndSelect({QStringLiteral("backup")});
    // Read before the click, since the check below looks for an increase and not for a fixed
    // number.
    const int beeps = DialogService::script().beepCount();
    DialogService::script().queueAnswer(mrOk);
    click(dialog->btnDelete);
    EXPECT_EQ(lastBoxText(), QStringLiteral("同期ファイルはありませんでした。"));
    EXPECT_EQ(boxes().last().kind, mtCustom);
    EXPECT_GT(DialogService::script().beepCount(), beeps);
    EXPECT_TRUE(dialog->StatusText().isEmpty());
    EXPECT_TRUE(dialog->FtpConnected());
    EXPECT_TRUE(dialog->btnDelete->isEnabled());
}

// Cancel at the question has to stop the deletion before it reaches the server and leave no status
// text.
TEST_F(DataSyncFtp, DeleteNotConfirmedDeletesNothing)
{
    startServer();
    // Three bytes will do, because the test only asks whether the file still exists.
    putOnServer(QStringLiteral("backup/Quillet3data.zip"), "zip");
    open();
    connectAndSelect({QStringLiteral("backup")});
    DialogService::script().queueAnswer(mrCancel);
    click(dialog->btnDelete);
    EXPECT_TRUE(QFile::exists(serverFile(QStringLiteral("backup/Quillet3data.zip"))));
    EXPECT_TRUE(dialog->StatusText().isEmpty());
}

// "/backup/pc/" exists but holds no package, so the import has to end before it touches the data
// or creates a local file.
TEST_F(DataSyncFtp, ImportWithoutAPackageOnTheServerChangesNothing)
{
    startServer();
    open();
    connectAndSelect({QStringLiteral("backup"), QStringLiteral("pc")});
    const QByteArray before = dataFiles();
    // With the question answered Yes, only the missing package can be what stops the import.
    DialogService::script().queueAnswer(mrYes);
    click(dialog->btnDnLoad);
    EXPECT_EQ(lastBoxText(), QStringLiteral("ダウンロードする同期ファイルが特定できません。"));
    EXPECT_EQ(dataFiles(), before);
    EXPECT_FALSE(QFile::exists(localPackage()));
    EXPECT_TRUE(dialog->btnDnLoad->isEnabled());
    EXPECT_FALSE(dialog->btnCancel->isEnabled());
}

// Goes through the conditions in the order in which a user meets them: no connection, then a
// connection without a selected folder, then the other tab.
TEST_F(DataSyncFtp, ServerOperationsNeedAConnectionAndAFolder)
{
    startServer();
    open();
    const QByteArray before = dataFiles();
    click(dialog->btnDnLoad);
    EXPECT_EQ(lastBoxText(), QStringLiteral("ＦＴＰサーバに接続されていません"));
    EXPECT_EQ(boxes().last().kind, mtWarning);
    EXPECT_EQ(boxes().last().position, poOwnerFormCenter);
    EXPECT_EQ(dataFiles(), before);

    typeHostFields();
    click(dialog->btnConnect);
    // Connecting fills the tree but selects no node, and the root is not taken as a default
    // target.
    click(dialog->btnUpload);
    EXPECT_EQ(lastBoxText(), QStringLiteral("フォルダーを選択してください。"));
    EXPECT_EQ(boxes().last().kind, mtWarning);
    click(dialog->btnDelete);
    EXPECT_EQ(lastBoxText(), QStringLiteral("フォルダーを選択してください。"));

    // On the file tab "削除" does nothing at all.
    DialogService::script().clear();
    // The boxes were cleared just before, so an empty list shows that this click raised none.
    dialog->pcMedia->setCurrentWidget(dialog->tsFileSync);
    click(dialog->btnDelete);
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_TRUE(dialog->StatusText().isEmpty());
}

// Cancels from within the running download, then checks that data, local folder, tree and buttons
// are as if no import had begun, apart from the lost connection.
TEST_F(DataSyncFtp, CancelDuringASlowDownloadKeepsTheDataAndEmptiesTheTree)
{
    startServer(64 * 1024); // 64 KiB/s: the package below would take half a minute
    putOnServer(QStringLiteral("backup/Quillet3data.zip"), QByteArray(2 * 1024 * 1024, 'z'));
    open();
    connectAndSelect({QStringLiteral("backup")});
    const QByteArray before = dataFiles();

    // "中止" as soon as the bar moves: the dialog takes the click while the download runs.
    bool busyWhenCancelled = false;
    // Runs inside the click on btnDnLoad below. The buttons are read before the cancel, since they
    // are enabled again once the operation ends.
    QObject::connect(dialog->ProgressBar1, &QProgressBar::valueChanged, dialog.get(), [&](int value) {
        if (value > 0 && dialog->btnCancel->isEnabled()) {
            busyWhenCancelled = !dialog->btnDnLoad->isEnabled() && !dialog->btnConnect->isEnabled();
            click(dialog->btnCancel);
        }
    });
    QElapsedTimer clock;
    clock.start();
    DialogService::script().queueAnswer(mrYes);
    click(dialog->btnDnLoad);

    // The full 2 MiB would need about 32 seconds at this rate, so staying under 20 shows that the
    // cancel cut the transfer short.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(busyWhenCancelled);
    EXPECT_EQ(lastBoxText(), QStringLiteral("ダウンロードを中止しました。"));
    EXPECT_EQ(dialog->StatusText(), QStringLiteral("中止しました。"));
    EXPECT_FALSE(dialog->FtpConnected());
    EXPECT_EQ(dialog->TreeView1->topLevelItemCount(), 0);
    EXPECT_FALSE(dialog->TreeView1->isEnabled());
    EXPECT_EQ(dataFiles(), before);
    EXPECT_FALSE(QFile::exists(localPackage())); // no half package
    // The temporary files start with a dot, so QDir::Hidden is needed for the listing to find one.
    EXPECT_TRUE(QDir(tmp.path()).entryList({QStringLiteral(".Quillet3data*")}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(dialog->btnConnect->isEnabled());
    EXPECT_FALSE(dialog->btnCancel->isEnabled());
    EXPECT_EQ(dialog->fTask, TFptTask::noclass);
    // The sync folder is recorded by a finished transfer, not by selecting the folder or by an
    // import that was cancelled.
    EXPECT_TRUE(form->pSyncFolder.isEmpty());
}

// Cancels while the dialog still waits for the server's greeting, before there is a session.
TEST_F(DataSyncFtp, CancelEndsAConnectToAServerThatDoesNotAnswer)
{
    QTcpServer silent; // takes the connection, never greets
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    open();
    type(dialog->edHostAddr, QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
    type(dialog->edUserID, kFtpUser);
    type(dialog->edPassword, kFtpPassword);
    // Has to be started before the click on btnConnect, which does not return until the attempt is
    // over. It fires only because the dialog handles events while it waits.
    QTimer::singleShot(300, dialog.get(), [this] {
        EXPECT_TRUE(dialog->btnCancel->isEnabled());
        EXPECT_EQ(dialog->TaskName->text(), QStringLiteral("接続中・・・"));
        click(dialog->btnCancel);
    });
    QElapsedTimer clock;
    clock.start();
    click(dialog->btnConnect);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(dialog->FtpConnected());
    // The cancel text here, instead of the one for a server that does not answer, shows that the
    // click ended the wait and not a timeout.
    EXPECT_EQ(dialog->StatusText(), QStringLiteral("中止しました。"));
    EXPECT_TRUE(boxes().isEmpty()); // cancelling is no failure to report
    EXPECT_TRUE(dialog->btnConnect->isEnabled());
    EXPECT_FALSE(dialog->btnCancel->isEnabled());
}

// Closing in mid-transfer acts like a cancel: the download ends with the same box, and neither the
// data nor a local package changes.
TEST_F(DataSyncFtp, ClosingTheDialogDuringADownloadStopsItAndKeepsTheData)
{
    startServer(64 * 1024);
    putOnServer(QStringLiteral("backup/Quillet3data.zip"), QByteArray(2 * 1024 * 1024, 'z'));
    open();
    connectAndSelect({QStringLiteral("backup")});
    const QByteArray before = dataFiles();
    // The bar can move again while the dialog is closing; the test of isVisible keeps a second
    // close from being clicked.
    QObject::connect(dialog->ProgressBar1, &QProgressBar::valueChanged, dialog.get(), [this](int value) {
        if (value > 0 && dialog->isVisible())
            click(dialog->btnCloseT);
    });
    QElapsedTimer clock;
    clock.start();
    DialogService::script().queueAnswer(mrYes);
    click(dialog->btnDnLoad);
    EXPECT_LT(clock.elapsed(), 20000);
    // The dialog is hidden but not destroyed, so its state can still be read after the close.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->FtpConnected());
    EXPECT_EQ(lastBoxText(), QStringLiteral("ダウンロードを中止しました。"));
    EXPECT_EQ(dataFiles(), before);
    EXPECT_FALSE(QFile::exists(localPackage()));
}

// One changed character in the address is enough to end the session, since the connection no
// longer matches what the fields show.
TEST_F(DataSyncFtp, EditingAHostFieldWhileConnectedDisconnects)
{
    startServer();
    open();
    connectAndSelect({QStringLiteral("backup")});
    // Puts a text there only so that the empty status at the end proves the edit cleared it.
    dialog->ShowStatus(QStringLiteral("something"));
    QTest::keyClick(dialog->edHostAddr, Qt::Key_End);
    QTest::keyClick(dialog->edHostAddr, Qt::Key_Backspace);
    EXPECT_FALSE(dialog->FtpConnected());
    EXPECT_FALSE(dialog->TreeView1->isEnabled());
    EXPECT_EQ(dialog->TreeView1->topLevelItemCount(), 0);
    EXPECT_TRUE(dialog->StatusText().isEmpty());
}

// The idle counterpart to closing during a download: with no transfer to stop, the close still has
// to end the session.
TEST_F(DataSyncFtp, ClosingTheDialogWhileConnectedDisconnects)
{
    startServer();
    open();
    connectAndSelect({QStringLiteral("backup")});
    // Created after the connect, so it counts only what the close causes, and exactly one signal
    // may come.
    QSignalSpy disconnected(dialog->IdFTP1, &TIdFTP::OnDisconnected);
    click(dialog->btnCloseT);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_FALSE(dialog->FtpConnected());
    EXPECT_TRUE(form->pUseFTP);
}

// Spreads the recording over two openings: the upload stores the folder, and the second connect,
// which starts from that folder, stores the host fields.
TEST_F(DataSyncFtp, UploadRecordsTheSyncFolderAndTheNextOpeningShowsIt)
{
    startServer();
    open();
    connectAndSelect({QStringLiteral("backup")});
    click(dialog->btnUpload);
    EXPECT_EQ(dialog->StatusText(), QStringLiteral("同期ファイルをアップロードしました。"));
    // Recorded by the upload, independently of the host fields, which stay empty until a connect
    // reaches a host folder.
    EXPECT_EQ(form->pSyncFolder, QStringLiteral("/backup/"));
    EXPECT_TRUE(form->pFTPDirValidated);
    EXPECT_FALSE(form->pFTPPrmValidated); // the host folder field was empty at the connect
    EXPECT_TRUE(form->pHostAddr.isEmpty());
    click(dialog->btnCloseT);

    // The next opening: the host folder is there, the host fields are empty.
    open();
    EXPECT_EQ(dialog->edHostFolder->text(), QStringLiteral("/backup/"));
    EXPECT_TRUE(dialog->edHostAddr->text().isEmpty());
    typeHostFields();
    click(dialog->btnConnect);
    // This time the field held "/backup/" before the connect, so the folder was entered and the
    // typed values are taken over.
    EXPECT_TRUE(form->pFTPPrmValidated);
    EXPECT_EQ(form->pHostAddr, server.hostAddress());
    EXPECT_EQ(form->pUserID, kFtpUser);
    EXPECT_EQ(form->pPassword, kFtpPassword);
    EXPECT_TRUE(form->pSavFTPPrm);
}

} // namespace
