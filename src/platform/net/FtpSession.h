#pragma once

#include "QuilletError.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <mutex>
#include <optional>

typedef void CURL;
typedef void CURLM;

// An FTP failure: the text for the user (what went wrong, with the server's own words in brackets,
// or libcurl's when the server said nothing), libcurl's result code, and whether the session is
// gone with it (the server could not be reached, the login was refused, the connection broke) as
// opposed to one refused command after which the next call works.
class FtpError : public QuilletError
{
public:
    FtpError(QString text, int code, bool sessionLost)
        : QuilletError(std::move(text))
        , m_code(code)
        , m_sessionLost(sessionLost)
    {
    }
    int code() const { return m_code; }
    bool sessionLost() const { return m_sessionLost; }
    bool aborted() const;

private:
    int m_code;
    bool m_sessionLost;
};

struct FtpLogin
{
    QString host;
    int port = 21;
    QString user;
    QString password;
    int connectTimeoutMs = 20000; // reaching the server and its greeting
};

struct FtpEntry
{
    QString name;
    bool folder = false;
};

// One FTP session on libcurl, in active mode (the server connects back to the address of the
// control connection), IPv4, no proxy, binary transfers. Every call blocks the calling thread until
// it is done; TIdFTP runs them on its own thread. All calls but wakeUp() belong to one thread.
//
// Server paths are absolute ("/backup/pc/" for a folder, "/backup/pc/file.zip" for a file); names
// travel as UTF-8. libcurl keeps the control connection between calls. What libcurl does with it
// is not what the session means to the caller: after a refused DELE or an abort libcurl closes
// the connection, and the next call logs in again with the credentials kept here. So the session
// stays open until close(), or until a call fails with sessionLost().
//
// Abort: before each call the owner installs an abort check; the call polls it while it waits on
// the network (and whenever data moves) and ends with an error whose aborted() is true. wakeUp(),
// callable from any thread, makes a waiting call look at the check at once.
class FtpSession
{
public:
    using AbortCheck = std::function<bool()>;
    using Progress = std::function<void(qint64)>;

    FtpSession();
    ~FtpSession();
    FtpSession(const FtpSession &) = delete;
    FtpSession &operator=(const FtpSession &) = delete;

    // Closes any session, then connects and logs in. Raises FtpError.
    void open(const FtpLogin &login);
    // Says goodbye to the server, forgets the credentials. Never raises.
    void close();
    bool isOpen() const { return m_open; }
    // The folder the server put the user in at login, as the server named it.
    const QString &entryPath() const { return m_entryPath; }

    // Checks that the folder exists and can be entered. Raises FtpError.
    void changeDir(const QString &folder);
    // The folder's entries in the server's order; an empty folder gives an empty list.
    QList<FtpEntry> list(const QString &folder);
    // The file's size; -1 when the server cannot tell (no such file, SIZE not offered).
    qint64 size(const QString &file);
    // Downloads the file to localPath through a private temporary file (0600) that takes the
    // local name only when the whole file arrived; a failure leaves localPath as it was.
    // A positive limit refuses a file that grows beyond it.
    void get(const QString &file, const QString &localPath, qint64 limit = -1);
    // Uploads localPath under the server path, replacing a file of that name. The bytes go to
    // the name with ".part" added and take the file's name only once all of them arrived, so a
    // failed or cancelled upload leaves the server's earlier file whole, and the ".part" file is
    // removed again. A server that renames onto no existing name gets the earlier file moved
    // aside (".old") and back should the new one not take its name; one that renames nothing
    // gets the bytes under the name only where no earlier file is there, and is refused otherwise.
    void put(const QString &localPath, const QString &file);
    void remove(const QString &file);

    void setAbortCheck(AbortCheck check) { m_abortCheck = std::move(check); }
    // begin gets the expected total (0 when unknown), work the byte count so far.
    void setProgress(Progress begin, Progress work);
    void wakeUp();

    // "host" or "host:port" (IPv4 or a name), the port defaulting to defaultPort. False when the
    // text is no host name or the port is no number from 1 to 65535.
    static bool splitHost(const QString &text, int defaultPort, QString *host, int *port);
    // The text of a server reply line that refuses something (the last line of a reply with a code
    // of 400 or more), or nothing for any other line.
    static std::optional<QByteArray> refusalText(QByteArray line);

private:
    struct Call;
    void requireOpen() const;
    void prepare(Call &call, const QByteArray &address);
    int perform();
    // Sends FTP commands on their own (no transfer); a command with a leading '*' may fail.
    void quote(const QList<QByteArray> &commands);
    [[noreturn]] void fail(const Call &call, int code);
    // A failed transfer: the session is lost too when the server no longer answers.
    [[noreturn]] void failTransfer(const Call &call, int code);
    void store(const QString &localPath, const QString &file);
    // SIZE of the file: CURLE_OK with its length (-1 when the server gave none), or
    // CURLE_REMOTE_FILE_NOT_FOUND / CURLE_REMOTE_ACCESS_DENIED; other failures raise FtpError.
    int askSize(const QString &file, qint64 *length);
    // Clean-ups after a failure, even an abort: briefly, their own failures ignored.
    void quoteQuietly(const QList<QByteArray> &commands);
    void removeQuietly(const QString &file);
    void closeConnections();
    QByteArray url(const QString &path) const;
    void reportWork(qint64 count, bool final);

    friend struct FtpCallbacks;

    CURL *m_easy = nullptr;
    CURLM *m_multi = nullptr;
    std::mutex m_multiLock; // wakeUp() reads m_multi from another thread
    bool m_open = false;
    QByteArray m_base; // "ftp://host:port"
    QByteArray m_user;
    QByteArray m_password;
    QString m_entryPath;
    AbortCheck m_abortCheck;
    Progress m_workBegin;
    Progress m_work;
    qint64 m_lastWorkReported = -1;
    qint64 m_lastWorkTime = 0;
    int m_connectTimeoutMs = 20000;
    bool m_cleaningUp = false;
};
