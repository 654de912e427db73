// The FTP client against a real server (pyftpdlib on 127.0.0.1).
#include "FtpTestServer.h"
#include "TIdFTP.h"
#include "TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

const QString kUser = QStringLiteral("sync");
// Spaces, a double quote and Japanese: the password travels intact.
const QString kPassword = QStringLiteral("p w\"パス");

// Gives a fixed pattern: byte 1 is 131, byte 7 is 917 + 1 = 918, cut to 150. Without i / 7 it
// would repeat after 256 bytes; with it, after 1792, which does not divide a power-of-two block
// size, so a lost or swapped block shows. The int product limits size to about 16 million.
QByteArray binaryBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 7) & 0xff); // every byte value, \r\n and NUL included
    return bytes;
}

// Replaces a file that is already there; its folder must exist. A failed ASSERT_TRUE returns from
// this helper only, so the calling test is marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened reads as empty, just like an empty one. Tests that care about the
// difference ask QFile::exists() or list the folder.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads what the last List() left in the client, so call List() first. The names come in listing
// order; sort them before comparing more than one.
QStringList folderNames(const TIdFTP &ftp)
{
    QStringList names;
    for (const TIdFTPListItem &item : ftp.DirectoryListing())
        if (item.ItemType == ditDirectory)
            names.append(item.FileName);
    return names;
}

QStringList fileNames(const TIdFTP &ftp)
{
    QStringList names;
    for (const TIdFTPListItem &item : ftp.DirectoryListing())
        if (item.ItemType == ditFile)
            names.append(item.FileName);
    return names;
}

// Holds one server and one client for a test. Members are destroyed in reverse order, so ftp goes
// before server and can still say goodbye to a running one; keep them declared in this order.
class FtpClientTest : public TempDirTest
{
protected:
    // Lays out the server's tree under root and an empty local folder for downloads. The server is
    // not started here, because tests choose their own speed limit or need no server at all.
    void SetUp() override
    {
        root = path(QStringLiteral("root"));
        local = path(QStringLiteral("local"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/backup/pc")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/日本語フォルダ")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/with space")));
        ASSERT_TRUE(QDir().mkpath(local));
        writeFile(root + QStringLiteral("/readme.txt"), "hello");
        writeFile(root + QStringLiteral("/backup/old.zip"), "old");
    }

    // A limit, in bytes per second, slows transfers enough for a test to interrupt them midway. As
    // in writeFile(), a failed start does not end the calling test.
    void startServer(int limit = 0)
    {
        ASSERT_TRUE(server.start(root, kUser, kPassword, limit)) << server.error().toStdString();
    }

    // Call startServer() first, as the address is taken from the server here. Connect() reports
    // failure by throwing FtpError.
    void connect()
    {
        ftp.Host = server.hostAddress();
        ftp.Username = kUser;
        ftp.Password = kPassword;
        ftp.Connect();
    }

    // Hidden files count too, so a partial download under a dot name would also be seen.
    QStringList localLeftovers() const { return QDir(local).entryList(QDir::Files | QDir::Hidden); }

    QString root;
    QString local;
    FtpTestServer server;
    TIdFTP ftp;
};

TEST_F(FtpClientTest, ConnectsAndListsFoldersAndFilesWithJapaneseNames)
{
    startServer();
    // The spy has to exist before connect(), since it records only signals emitted after its
    // creation.
    QSignalSpy connected(&ftp, &TIdFTP::OnConnected);
    connect();
    EXPECT_TRUE(ftp.Connected());
    EXPECT_EQ(connected.count(), 1);
    EXPECT_EQ(ftp.RetrieveCurrentDir(), QStringLiteral("/"));

    ftp.ChangeDir(QStringLiteral("/"));
    ftp.List();
    // Sorted because the order of a listing is the server's choice.
    QStringList folders = folderNames(ftp);
    folders.sort();
    EXPECT_EQ(folders, (QStringList {"backup", "with space", "日本語フォルダ"}));
    EXPECT_EQ(fileNames(ftp), QStringList {"readme.txt"});

    ftp.ChangeDir(QStringLiteral("/日本語フォルダ/"));
    EXPECT_EQ(ftp.RetrieveCurrentDir(), QStringLiteral("/日本語フォルダ/"));
    ftp.List();
    EXPECT_TRUE(ftp.DirectoryListing().isEmpty()); // an empty folder is an empty listing, no error

    ftp.ChangeDir(QStringLiteral("/backup/"));
    ftp.List();
    EXPECT_EQ(folderNames(ftp), QStringList {"pc"});
    EXPECT_EQ(fileNames(ftp), QStringList {"old.zip"});
    // The result still ends in a slash although the argument has none: the client reports folders
    // in one form however they were entered.
    ftp.ChangeDir(QStringLiteral("pc")); // relative to the current folder
    EXPECT_EQ(ftp.RetrieveCurrentDir(), QStringLiteral("/backup/pc/"));
}

TEST_F(FtpClientTest, WrongPasswordFailsWithTheServersReply)
{
    startServer();
    QSignalSpy connected(&ftp, &TIdFTP::OnConnected);
    ftp.Host = server.hostAddress();
    ftp.Username = kUser;
    ftp.Password = QStringLiteral("wrong");
    // FAIL() returns from the test, so the checks after the try block run only when the error was
    // thrown. The message joins the client's own text with the server's reply in parentheses.
    try {
        ftp.Connect();
        FAIL() << "connected with a wrong password";
    } catch (const FtpError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("ユーザＩＤまたはパスワードが違います。（Authentication failed.）"));
        EXPECT_TRUE(error.sessionLost());
    }
    EXPECT_FALSE(ftp.Connected());
    EXPECT_EQ(connected.count(), 0);
}

TEST_F(FtpClientTest, NoServerOnThePortFails)
{
    // Listening without a port number makes the system pick a free one. Closing the probe then
    // leaves a port that refuses connections.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close(); // nobody listens there now
    ftp.Host = QStringLiteral("127.0.0.1:%1").arg(port);
    ftp.Username = kUser;
    ftp.Password = kPassword;
    try {
        ftp.Connect();
        FAIL() << "connected to nobody";
    } catch (const FtpError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("このアドレスにＦＴＰサーバが見つかりません。"));
    }
    EXPECT_FALSE(ftp.Connected());
}

// A server that takes the connection and never greets: the connect ends by itself, without
// "中止", once its time limit has passed (made short here).
TEST_F(FtpClientTest, AConnectThatGetsNoAnswerEndsAtItsTimeLimit)
{
    // The system completes the TCP connection for a listening socket even though the test never
    // accepts it, so the client gets through and then waits for a greeting.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    ftp.Host = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    ftp.Username = kUser;
    ftp.Password = kPassword;
    ftp.ConnectTimeout = 300;
    try {
        ftp.Connect();
        FAIL() << "connected to a silent server";
    } catch (const FtpError &error) {
        // A time limit must not look like a cancel by the user: aborted() is true only for the
        // latter, as AbortEndsAConnectThatHangs checks with the same kind of server.
        EXPECT_FALSE(error.aborted());
        EXPECT_TRUE(error.sessionLost());
        EXPECT_EQ(error.message(), QStringLiteral("サーバから応答がありません。"));
    }
    EXPECT_FALSE(ftp.Connected());
}

// A refused change of folder must not move the client. Both the remembered path and a real listing
// are checked, since the two could drift apart.
TEST_F(FtpClientTest, MissingFolderFailsAndTheSessionStays)
{
    startServer();
    connect();
    ftp.ChangeDir(QStringLiteral("/backup/"));
    try {
        ftp.ChangeDir(QStringLiteral("/nowhere/"));
        FAIL() << "changed into a missing folder";
    } catch (const FtpError &error) {
        EXPECT_EQ(
            error.message(), QStringLiteral("フォルダー「/nowhere/」に移動できません。（No such file or directory.）"));
        EXPECT_FALSE(error.sessionLost());
    }
    EXPECT_TRUE(ftp.Connected());
    EXPECT_EQ(ftp.RetrieveCurrentDir(), QStringLiteral("/backup/"));
    ftp.List();
    EXPECT_EQ(folderNames(ftp), QStringList {"pc"});
}

TEST_F(FtpClientTest, UploadSizeDownloadRoundTripIsBinaryWithProgress)
{
    startServer();
    connect();
    // 3145745 bytes: large enough to pass through many buffers, and the odd 17 at the end makes
    // the last one a short one.
    const QByteArray bytes = binaryBytes(3 * 1024 * 1024 + 17);
    const QString source = path(QStringLiteral("package.zip"));
    writeFile(source, bytes);

    // Argument 0 of both signals is the direction. Argument 1 is the total size for OnWorkBegin
    // and the bytes done so far for OnWork.
    QSignalSpy begin(&ftp, &TIdFTP::OnWorkBegin);
    QSignalSpy work(&ftp, &TIdFTP::OnWork);
    ftp.ChangeDir(QStringLiteral("/日本語フォルダ/"));
    ftp.Put(source, QStringLiteral("同期data.zip"));
    EXPECT_EQ(readFile(root + QStringLiteral("/日本語フォルダ/同期data.zip")), bytes);
    ASSERT_EQ(begin.count(), 1);
    EXPECT_EQ(begin[0][0].value<TWorkMode>(), wmWrite);
    EXPECT_EQ(begin[0][1].toLongLong(), bytes.size());
    ASSERT_FALSE(work.isEmpty());
    EXPECT_EQ(work.last()[1].toLongLong(), bytes.size()); // the last event, before Put returned

    EXPECT_EQ(ftp.Size(QStringLiteral("/日本語フォルダ/同期data.zip")), bytes.size());

    // Spies keep collecting, so the upload's events are dropped before the download is counted.
    begin.clear();
    work.clear();
    const QString target = local + QStringLiteral("/Quillet3data.zip");
    // The last argument is the announced size. It equals the real one here;
    // DownloadLargerThanAnnouncedIsRefused covers a file that exceeds it.
    ftp.Get(QStringLiteral("/日本語フォルダ/同期data.zip"), target, bytes.size());
    EXPECT_EQ(readFile(target), bytes);
    // Compares the whole mode, so the downloaded file must be exactly 0600, with nothing for group
    // or others.
    EXPECT_EQ(std::filesystem::status(target.toStdString()).permissions(),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_EQ(begin.count(), 1);
    EXPECT_EQ(begin[0][0].value<TWorkMode>(), wmRead);
    EXPECT_EQ(work.last()[1].toLongLong(), bytes.size());
    EXPECT_EQ(localLeftovers(), QStringList {"Quillet3data.zip"});
}

TEST_F(FtpClientTest, UploadReplacesAFileOfTheSameName)
{
    startServer();
    connect();
    const QString source = path(QStringLiteral("short.zip"));
    writeFile(source, "new");
    // The old file is far longer than the new one, 10000 bytes against 3, so an upload that
    // overwrote without truncating would leave a tail of x.
    writeFile(root + QStringLiteral("/backup/old.zip"), QByteArray(10000, 'x'));
    ftp.ChangeDir(QStringLiteral("/backup/"));
    ftp.Put(source, QStringLiteral("old.zip"));
    EXPECT_EQ(readFile(root + QStringLiteral("/backup/old.zip")), QByteArray("new"));
    EXPECT_EQ(QDir(root + QStringLiteral("/backup")).entryList(QDir::Files), QStringList {"old.zip"});
}

// The package another machine downloads is never half a file: a cancelled upload leaves the
// server's earlier one as it was.
TEST_F(FtpClientTest, AnAbortedUploadLeavesTheServersFileWhole)
{
    startServer(64 * 1024); // 64 KiB/s: the whole file would take half a minute
    connect();
    const QByteArray earlier = binaryBytes(5000);
    writeFile(root + QStringLiteral("/backup/old.zip"), earlier);
    const QString source = path(QStringLiteral("big.zip"));
    writeFile(source, QByteArray(2 * 1024 * 1024, 'n'));
    ftp.ChangeDir(QStringLiteral("/backup/"));
    // Waits for count > 0 so that the abort falls into the running transfer and not before its
    // first byte. The slot runs while Put() is still on the stack.
    QObject::connect(&ftp, &TIdFTP::OnWork, &ftp, [this](TWorkMode, qint64 count) {
        if (count > 0)
            ftp.Abort();
    });
    try {
        ftp.Put(source, QStringLiteral("old.zip"));
        FAIL() << "the upload was not aborted";
    } catch (const FtpError &error) {
        EXPECT_TRUE(error.aborted()) << error.message().toStdString();
    }
    EXPECT_EQ(readFile(root + QStringLiteral("/backup/old.zip")), earlier);
    EXPECT_EQ(QDir(root + QStringLiteral("/backup")).entryList(QDir::Files), QStringList {"old.zip"}); // no .part
}

// What an upload leaves on servers that refuse something: the earlier package whole under its name,
// no partial file, and the reason in the error.
TEST_F(FtpClientTest, UploadsThatTheServerRefusesLeaveItsPackageWhole)
{
    // The settings go to the test server as they are. In pyftpdlib's permission letters, f allows
    // renaming and w allows storing: "elradmwMT" lacks the f and "elradfmMT" lacks the w.
    struct Case
    {
        const char *what;
        QJsonObject settings;
        bool earlier; // the server holds a package already
        QString message; // empty: the upload succeeds
    };
    const QList<Case> cases {
        {"no rename, a package there", {{"perm", "elradmwMT"}}, true,
            QStringLiteral("サーバで名前を変更できないため、サーバの同期ファイルを置き換えられません。")},
        {"no rename, no package yet", {{"perm", "elradmwMT"}}, false, {}},
        {"no rename and no SIZE, a package there", {{"perm", "elradmwMT"}, {"noSize", true}}, true,
            QStringLiteral("サーバで名前を変更できないため、サーバの同期ファイルを置き換えられません。")},
        {"no rename onto an existing name", {{"renameOver", false}}, true, {}},
        {"no store", {{"perm", "elradfmMT"}}, true,
            QStringLiteral("サーバで許可されていない操作です。（Not enough privileges.）")},
        {"a full disk", {{"full", true}}, true,
            QStringLiteral("サーバのディスクに空きがありません。（Disk full: no space left on device.）")},
    };
    const QString source = path(QStringLiteral("new.zip"));
    writeFile(source, binaryBytes(70000));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from an empty folder, so that neither a package nor a partial file from
        // the case before can affect the result.
        QDir(root + QStringLiteral("/backup")).removeRecursively();
        QDir().mkpath(root + QStringLiteral("/backup"));
        // In hex on purpose: the plain 5000 bytes would equal the first 5000 of the new package.
        // This way the old content can't be taken for the start of the new.
        const QByteArray earlier = binaryBytes(5000).toHex();
        if (c.earlier)
            writeFile(root + QStringLiteral("/backup/Quillet3data.zip"), earlier);
        // Each case has its own server and client, as the settings are fixed at the start. The
        // client is declared later and so ends first.
        FtpTestServer refusing;
        ASSERT_TRUE(refusing.start(root, kUser, kPassword, 0, c.settings)) << refusing.error().toStdString();
        TIdFTP client;
        client.Host = refusing.hostAddress();
        client.Username = kUser;
        client.Password = kPassword;
        client.Connect();
        client.ChangeDir(QStringLiteral("/backup/"));
        // Stays empty when Put() does not throw, so one comparison covers both the cases that
        // succeed and those that fail.
        QString message;
        try {
            client.Put(source, QStringLiteral("Quillet3data.zip"));
        } catch (const FtpError &error) {
            message = error.message();
            EXPECT_FALSE(error.sessionLost());
        }
        EXPECT_EQ(message.toStdString(), c.message.toStdString());
        // An empty expected message means the new package must be there, whether or not there was
        // an earlier one; otherwise the earlier bytes must be untouched.
        EXPECT_EQ(readFile(root + QStringLiteral("/backup/Quillet3data.zip")),
            c.message.isEmpty() ? binaryBytes(70000) : earlier);
        EXPECT_EQ(QDir(root + QStringLiteral("/backup")).entryList(QDir::Files), QStringList {"Quillet3data.zip"});
        // A refusal concerns one file only: the session must survive it, unlike a lost connection.
        EXPECT_TRUE(client.Connected());
    }
}

// A server that stops in the middle of a transfer, either way: the session is over, and says why.
TEST_F(FtpClientTest, AServerThatStopsDuringATransferEndsTheSession)
{
    // Both passes use the same ftp and server, so the second also shows that the client can
    // connect again after losing its session.
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        startServer(64 * 1024);
        connect();
        writeFile(root + QStringLiteral("/backup/slow.zip"), binaryBytes(2 * 1024 * 1024));
        writeFile(path(QStringLiteral("big.zip")), binaryBytes(2 * 1024 * 1024));
        QSignalSpy disconnected(&ftp, &TIdFTP::OnDisconnected);
        // The handle is kept so that this slot can be removed after the pass. Otherwise the upload
        // pass would run with two of them.
        const QMetaObject::Connection stopper
            = QObject::connect(&ftp, &TIdFTP::OnWork, &ftp, [this](TWorkMode, qint64 count) {
                  if (count > 0)
                      server.stop();
              });
        try {
            if (upload)
                ftp.Put(path(QStringLiteral("big.zip")), QStringLiteral("/backup/new.zip"));
            else
                ftp.Get(QStringLiteral("/backup/slow.zip"), local + QStringLiteral("/Quillet3data.zip"));
            ADD_FAILURE() << "the transfer went on without a server";
        } catch (const FtpError &error) {
            EXPECT_TRUE(error.sessionLost()) << error.message().toStdString();
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("サーバとの接続が切れました。")))
                << error.message().toStdString();
        }
        QObject::disconnect(stopper);
        EXPECT_FALSE(ftp.Connected());
        EXPECT_EQ(disconnected.count(), 1);
        // The download must not leave a partial file. The upload's source lies outside local and
        // is not counted.
        EXPECT_TRUE(localLeftovers().isEmpty());
    }
}

TEST_F(FtpClientTest, MissingFileHasNoSizeAndItsDownloadLeavesTheLocalFileAlone)
{
    startServer();
    connect();
    // Size() does not throw for a missing file or folder; zero or less means that no size is
    // known.
    EXPECT_LE(ftp.Size(QStringLiteral("/backup/missing.zip")), 0);
    EXPECT_LE(ftp.Size(QStringLiteral("/nowhere/missing.zip")), 0);
    EXPECT_TRUE(ftp.Connected());

    const QString target = local + QStringLiteral("/Quillet3data.zip");
    writeFile(target, "previous");
    // No size is announced here. The local file may be replaced only by a complete download, so
    // its old content has to outlive the error.
    EXPECT_THROW(ftp.Get(QStringLiteral("/backup/missing.zip"), target), FtpError);
    EXPECT_EQ(readFile(target), QByteArray("previous"));
    EXPECT_EQ(localLeftovers(), QStringList {"Quillet3data.zip"});
    EXPECT_TRUE(ftp.Connected());
}

TEST_F(FtpClientTest, DownloadLargerThanAnnouncedIsRefused)
{
    startServer();
    connect();
    // 200000 bytes against 1000 announced. No target exists beforehand, so afterwards neither it
    // nor a partial file may be there.
    writeFile(root + QStringLiteral("/backup/big.zip"), QByteArray(200000, 'b'));
    const QString target = local + QStringLiteral("/Quillet3data.zip");
    EXPECT_THROW(ftp.Get(QStringLiteral("/backup/big.zip"), target, 1000), FtpError);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(localLeftovers().isEmpty());
}

TEST_F(FtpClientTest, DeleteRemovesTheFileAndAFailedDeleteKeepsTheSession)
{
    startServer();
    connect();
    ftp.ChangeDir(QStringLiteral("/backup/"));
    ftp.Delete(QStringLiteral("old.zip"));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/backup/old.zip")));

    // Created after the delete that succeeds, so it watches only the refused one.
    QSignalSpy disconnected(&ftp, &TIdFTP::OnDisconnected);
    try {
        ftp.Delete(QStringLiteral("old.zip"));
        FAIL() << "deleted a missing file";
    } catch (const FtpError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("サーバで許可されていない操作です。（No such file or directory.）"));
    }
    // libcurl drops the connection after a refused DELE; the session logs in again by itself.
    EXPECT_TRUE(ftp.Connected());
    // The new login goes unannounced: a listener that closes its window on OnDisconnected must not
    // hear of it. The listing below then proves that the session works and is still in /backup/.
    EXPECT_EQ(disconnected.count(), 0);
    ftp.List();
    EXPECT_EQ(folderNames(ftp), QStringList {"pc"});
}

TEST_F(FtpClientTest, AbortStopsASlowDownloadAtOnceAndLeavesNoFile)
{
    startServer(64 * 1024); // 64 KiB/s: the whole file would take half a minute
    connect();
    writeFile(root + QStringLiteral("/backup/slow.zip"), binaryBytes(2 * 1024 * 1024));
    const QString target = local + QStringLiteral("/Quillet3data.zip");
    writeFile(target, "previous");

    // Abort from a progress event, as the cancel button does: while the call waits.
    QObject::connect(&ftp, &TIdFTP::OnWork, &ftp, [this](TWorkMode, qint64 count) {
        if (count > 0)
            ftp.Abort();
    });
    // The full 2 MiB at 64 KiB/s would take 32 seconds, so ending within 15 shows that the abort
    // cut the transfer short.
    QElapsedTimer clock;
    clock.start();
    try {
        ftp.Get(QStringLiteral("/backup/slow.zip"), target);
        FAIL() << "the download was not aborted";
    } catch (const FtpError &error) {
        EXPECT_TRUE(error.aborted()) << error.message().toStdString();
    }
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(readFile(target), QByteArray("previous"));
    EXPECT_EQ(localLeftovers(), QStringList {"Quillet3data.zip"});
}

TEST_F(FtpClientTest, AbortEndsAConnectThatHangs)
{
    // A server that takes the connection and never greets.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    ftp.Host = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    ftp.Username = kUser;
    ftp.Password = kPassword;
    // The timer needs a running event loop, so it can fire only if Connect() handles events while
    // it waits.
    QTimer::singleShot(300, &ftp, [this] { ftp.Abort(); });
    QElapsedTimer clock;
    clock.start();
    try {
        ftp.Connect();
        FAIL() << "connected to a silent server";
    } catch (const FtpError &error) {
        // Tells the abort from the client's own time limit, which would also end this connect but
        // with aborted() false.
        EXPECT_TRUE(error.aborted()) << error.message().toStdString();
    }
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(ftp.Connected());
}

TEST_F(FtpClientTest, DisconnectEndsTheSession)
{
    startServer();
    connect();
    QSignalSpy disconnected(&ftp, &TIdFTP::OnDisconnected);
    ftp.Disconnect();
    EXPECT_FALSE(ftp.Connected());
    EXPECT_EQ(disconnected.count(), 1);
    // After a deliberate goodbye the client does not log in again by itself; List() throws until
    // Connect() is called.
    EXPECT_THROW(ftp.List(), FtpError);
    // A second Disconnect() does nothing: it neither throws nor emits the signal again.
    ftp.Disconnect();
    EXPECT_EQ(disconnected.count(), 1);

    connect(); // and again
    EXPECT_TRUE(ftp.Connected());
    ftp.List();
    EXPECT_FALSE(ftp.DirectoryListing().isEmpty());
}

TEST_F(FtpClientTest, ServerGoneEndsTheSession)
{
    startServer();
    connect();
    QSignalSpy disconnected(&ftp, &TIdFTP::OnDisconnected);
    // Stopped while the client is idle, so the loss is noticed by the next command, which reports
    // it and ends the session.
    server.stop();
    try {
        ftp.List();
        FAIL() << "listed without a server";
    } catch (const FtpError &error) {
        EXPECT_TRUE(error.sessionLost()) << error.message().toStdString();
    }
    EXPECT_FALSE(ftp.Connected());
    EXPECT_EQ(disconnected.count(), 1);
}

TEST_F(FtpClientTest, AServerThatStopsAnsweringDoesNotHoldTheGoodbye)
{
    startServer();
    // Declared outside the block because it is read once more after the client's destructor has
    // run.
    QElapsedTimer clock;
    {
        // A local client instead of the fixture's, so that its destruction happens inside the test
        // and can be timed.
        TIdFTP client;
        client.Host = server.hostAddress();
        client.Username = kUser;
        client.Password = kPassword;
        client.Connect();
        server.freeze();
        clock.start();
        client.Disconnect(); // returns at once; the goodbye waits on the client's own thread
        EXPECT_LT(clock.elapsed(), 1000);
    } // and the client's end waits for that thread
    // Counted from before Disconnect(), so it covers both the call and the wait in the destructor.
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(FtpHost, SplitsHostAndPort)
{
    struct Case
    {
        const char *text;
        bool valid;
        const char *host;
        int port;
    };
    // Rows with valid false carry a dummy host and port that are not compared. 65535 and 65536 sit
    // on either side of the highest port, and 0 is refused as well.
    const Case cases[] = {
        {"ftp.example.com", true, "ftp.example.com", 21},
        {" 192.0.2.7 ", true, "192.0.2.7", 21},
        {"192.0.2.7:2121", true, "192.0.2.7", 2121},
        {"localhost:65535", true, "localhost", 65535},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:ftp", false, "", 0},
        {"", false, "", 0},
        {":21", false, "", 0},
        {"a/b", false, "", 0},
        {"user@host", false, "", 0},
        {"a b", false, "", 0},
    };
    for (const Case &c : cases) {
        QString host;
        int port = 0;
        // 21 is the port used when the text names none, as in the first two rows. Surrounding
        // spaces are cut off, but one inside the name makes it invalid.
        const bool valid = FtpSession::splitHost(QString::fromUtf8(c.text), 21, &host, &port);
        EXPECT_EQ(valid, c.valid) << c.text;
        // Both flags are needed: if an invalid text were accepted, the check above reports it and
        // the dummy values add no further failures.
        if (valid && c.valid) {
            EXPECT_EQ(host, QString::fromUtf8(c.host)) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

} // namespace
