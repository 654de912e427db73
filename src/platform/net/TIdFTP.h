#pragma once

#include "FtpSession.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

enum TIdDirItemType
{
    ditFile,
    ditDirectory,
};

struct TIdFTPListItem
{
    QString FileName;
    TIdDirItemType ItemType = ditFile;
};

// The direction of a transfer, as the work events name it.
enum TWorkMode
{
    wmRead,
    wmWrite,
};

// The FTP client component of the sync dialog (IdFTP1): the operations the dialog uses, with the
// component's names, on an FtpSession (libcurl, active mode, binary, IPv4, no proxy).
//
// Threading. The session lives on a thread of its own, so the window never waits on the network.
// Each call looks blocking to its caller, like the component's: it hands the work to that thread
// and runs a local event loop until the answer comes back, so the window repaints and takes
// clicks meanwhile ("中止" among them). Progress (OnWorkBegin, OnWork) arrives as queued signals,
// always before the call that made it returns. Calls made while another one waits (from a click
// handled meanwhile) queue behind it. Failures raise FtpError with the text for the user.
//
// Abort() ends the running call, and any already queued, at once, wherever it is (connecting,
// listing, in the middle of a transfer); the call raises an error whose aborted() is true.
// Disconnect() aborts too, ends the session and emits OnDisconnected before it returns; it never
// waits for the server. A call that was waiting when its session ended raises an aborted error
// even when the server had already answered, so that no caller builds on a closed session.
//
// Host is "name" or "name:port" (the port otherwise 21). The password stays in memory only while
// connected and never reaches a log or a command line.
class TIdFTP : public QObject
{
    Q_OBJECT

public:
    explicit TIdFTP(QObject *parent = nullptr);
    ~TIdFTP() override;

    QString Host;
    int Port = 21;
    QString Username;
    QString Password;
    // How long Connect waits for the server to take the connection and greet, in milliseconds;
    // then it fails with "サーバから応答がありません。".
    int ConnectTimeout = 20000;

    // Connects and logs in with the fields above; an open session is closed first.
    void Connect();
    bool Connected() const { return m_connected; }
    void Disconnect();
    void Abort();
    // Absolute ("/backup/") or relative to the current folder.
    void ChangeDir(const QString &folder);
    // The folder last changed to ("/backup/pc/"), or the login folder.
    QString RetrieveCurrentDir() const { return m_currentDir; }
    // Lists the current folder into DirectoryListing().
    void List();
    const QList<TIdFTPListItem> &DirectoryListing() const { return m_listing; }
    // The file's size; -1 when the server cannot tell.
    qint64 Size(const QString &file);
    // Downloads into localPath (created 0600); a failed or aborted download leaves localPath as it
    // was. A positive limit refuses a file larger than that.
    void Get(const QString &file, const QString &localPath, qint64 limit = -1);
    // Uploads under name into the current folder, replacing a file of that name.
    void Put(const QString &localPath, const QString &name);
    // Deletes the file of that name in the current folder.
    void Delete(const QString &name);
    // Whether a call is waiting for the server.
    bool Busy() const { return m_pending > 0; }

signals:
    void OnConnected();
    void OnDisconnected();
    void OnWorkBegin(TWorkMode mode, qint64 total);
    void OnWork(TWorkMode mode, qint64 count);

private:
    struct Shared;
    void run(std::function<void(FtpSession &)> work, TWorkMode mode = wmRead);
    QString resolve(const QString &path) const;
    void requireConnected() const;
    void sessionLost(quint64 generation);

    std::shared_ptr<Shared> m_shared;
    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr; // lives on m_thread; the session's calls run in its event loop
    bool m_connected = false;
    quint64 m_generation = 0; // one per session, so that a late answer cannot end a newer one
    int m_pending = 0;
    QString m_currentDir;
    QList<TIdFTPListItem> m_listing;
};
