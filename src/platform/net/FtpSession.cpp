#include "FtpSession.h"

#include "ReplacingFileWriter.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// libcurl 7.88 wants its global set-up done once before any handle, and not concurrently.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Results after which the session is over: the server cannot be reached, refused the login or
// the connection broke. Anything else is one refused or failed command.
bool losesSession(int code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_LOGIN_DENIED:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_FAILED_INIT:
        return true;
    default:
        return false;
    }
}

// Results that mean the server refused something: its own reply explains it best.
bool serverRefused(int code)
{
    switch (code) {
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_LOGIN_DENIED:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
        return true;
    default:
        return false;
    }
}

// How long the server gets to answer QUIT.
constexpr int kGoodbyeSeconds = 2;
// How long a clean-up after a failed upload (removing the partial file, putting the earlier one
// back) may wait for the server.
constexpr long kCleanupMs = 3000;

// The libcurl result that a server's reply code stands for, where the reply says more than the
// result (libcurl reports a refused upload or a closed connection alike, whatever the reason).
int resultOfReply(int code, int replyCode)
{
    switch (replyCode) {
    case 530:
        return CURLE_LOGIN_DENIED;
    case 421:
        return CURLE_RECV_ERROR;
    case 452:
    case 552:
        return CURLE_REMOTE_DISK_FULL;
    case 450:
    case 532:
    case 550:
    case 553:
        return CURLE_REMOTE_ACCESS_DENIED;
    default:
        return code;
    }
}

// What the user reads when a call fails, by libcurl's result and the server's reply code.
QString failureText(int code, int replyCode)
{
    switch (resultOfReply(code, replyCode)) {
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("ユーザＩＤまたはパスワードが違います。");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("このアドレスにＦＴＰサーバが見つかりません。");
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return QStringLiteral("サーバから応答がありません。");
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("サーバとの接続が切れました。");
    case CURLE_REMOTE_DISK_FULL:
        return QStringLiteral("サーバのディスクに空きがありません。");
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return QStringLiteral("サーバで許可されていない操作です。");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("ＦＴＰサーバの応答ではありません。");
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
        return QStringLiteral("サーバからのデータ接続を受けられません。");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("中止しました。");
    default:
        return QStringLiteral("ＦＴＰの操作に失敗しました。");
    }
}

// A name or path that would end a command early on the control connection.

bool unsafeForCommand(const QString &path)
{
    return path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n')) || path.contains(QChar(0));
}

void wipe(QByteArray &secret)
{
    if (!secret.isEmpty())
        std::memset(secret.data(), 0, secret.size());
    secret.clear();
}

} // namespace

bool FtpError::aborted() const
{
    return m_code == CURLE_ABORTED_BY_CALLBACK;
}

// What one call hands to libcurl's callbacks, and what they leave behind.
struct FtpSession::Call
{
    FtpSession *session = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    QByteArray lastRefusal; // the last reply of the server with a code of 400 or more
    int lastRefusalCode = 0;
    QList<FtpEntry> entries;
    ReplacingFileWriter *writer = nullptr;
    qint64 written = 0;
    qint64 limit = -1;
    QString localError; // the local file could not be read or written
    QFile *source = nullptr;
    bool upload = false;
    bool silent = false; // commands only: no progress of their own to show
};

struct FtpCallbacks
{
    static size_t header(char *data, size_t size, size_t count, void *user)
    {
        auto *call = static_cast<FtpSession::Call *>(user);
        const size_t length = size * count;
        const QByteArray line(data, qsizetype(length));
        if (std::optional<QByteArray> refusal = FtpSession::refusalText(line)) {
            call->lastRefusal = std::move(*refusal);
            call->lastRefusalCode = line.left(3).toInt();
        }
        return length;
    }

    static size_t discard(char *, size_t size, size_t count, void *) { return size * count; }

    static size_t write(char *data, size_t size, size_t count, void *user)
    {
        auto *call = static_cast<FtpSession::Call *>(user);
        const size_t length = size * count;
        call->written += qint64(length);
        if (call->limit > 0 && call->written > call->limit) {
            call->localError = QStringLiteral("サーバのファイルが知らされた大きさより大きくなっています。");
            return 0;
        }
        try {
            call->writer->write(QByteArray::fromRawData(data, qsizetype(length)));
        } catch (const QuilletError &error) {
            call->localError = error.message();
            return 0; // any count but length makes libcurl stop with a write error
        }
        return length;
    }

    static size_t read(char *buffer, size_t size, size_t count, void *user)
    {
        auto *call = static_cast<FtpSession::Call *>(user);
        const qint64 got = call->source->read(buffer, qint64(size * count));
        if (got < 0) {
            call->localError = call->source->errorString();
            return CURL_READFUNC_ABORT;
        }
        return size_t(got);
    }

    static int progress(void *user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
    {
        auto *call = static_cast<FtpSession::Call *>(user);
        FtpSession *session = call->session;
        if (session->m_abortCheck && session->m_abortCheck())
            return 1;
        if (!call->silent)
            session->reportWork(call->upload ? uploaded : downloaded, false);
        return 0;
    }

    static long chunkBegin(const void *info, void *user, int)
    {
        auto *call = static_cast<FtpSession::Call *>(user);
        const auto *file = static_cast<const curl_fileinfo *>(info);
        call->entries.append(FtpEntry {QString::fromUtf8(file->filename), file->filetype == CURLFILETYPE_DIRECTORY});
        return CURL_CHUNK_BGN_FUNC_SKIP; // the names only: no file is fetched
    }
};

FtpSession::FtpSession()
{
    initCurlOnce();
    m_easy = curl_easy_init();
    m_multi = curl_multi_init();
}

FtpSession::~FtpSession()
{
    close();
    {
        std::lock_guard lock(m_multiLock);
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
    }
    curl_easy_cleanup(m_easy);
}

bool FtpSession::splitHost(const QString &text, int defaultPort, QString *host, int *port)
{
    QString name = text.trimmed();
    int number = defaultPort;
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        number = name.mid(colon + 1).toInt(&ok);
        if (!ok || number < 1 || number > 65535)
            return false;
        name.truncate(colon);
    }
    QUrl check;
    check.setScheme(QStringLiteral("ftp"));
    check.setHost(name, QUrl::StrictMode);
    if (name.isEmpty() || !check.isValid() || check.host().isEmpty() || name.contains(QLatin1Char(':')))
        return false;
    *host = check.host(QUrl::EncodeUnicode);
    *port = number;
    return true;
}

std::optional<QByteArray> FtpSession::refusalText(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // Server replies: three digits, then a space (last line) or a hyphen (more to come).
    if (line.size() >= 4 && std::isdigit(uchar(line[0])) && std::isdigit(uchar(line[1])) && std::isdigit(uchar(line[2]))
        && line[3] == ' ' && line[0] >= '4')
        return line.mid(4).trimmed();
    return std::nullopt;
}

void FtpSession::setProgress(Progress begin, Progress work)
{
    m_workBegin = std::move(begin);
    m_work = std::move(work);
}

void FtpSession::wakeUp()
{
    std::lock_guard lock(m_multiLock);
    if (m_multi)
        curl_multi_wakeup(m_multi);
}

void FtpSession::reportWork(qint64 count, bool final)
{
    if (!m_work || count == m_lastWorkReported)
        return;
    // Often enough for a smooth bar, seldom enough not to flood the window with events.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!final && now - m_lastWorkTime < 40)
        return;
    m_lastWorkTime = now;
    m_lastWorkReported = count;
    m_work(count);
}

QByteArray FtpSession::url(const QString &path) const
{
    if (!path.startsWith(QLatin1Char('/')))
        throw FtpError(QStringLiteral("サーバのパス「%1」が正しくありません。").arg(path), CURLE_URL_MALFORMAT, false);
    if (unsafeForCommand(path))
        throw FtpError(QStringLiteral("名前に改行が含まれています。"), CURLE_URL_MALFORMAT, false);
    // "%2F" makes the path absolute: libcurl changes to "/" first, not to the login folder.
    QByteArray result = m_base + "/%2F";
    const QStringList parts = path.split(QLatin1Char('/'));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (i > 1)
            result += '/';
        result += QUrl::toPercentEncoding(parts[i]);
    }
    if (path == QLatin1String("/"))
        result += '/';
    return result;
}

void FtpSession::requireOpen() const
{
    if (!m_open)
        throw FtpError(QStringLiteral("サーバに接続されていません。"), CURLE_FAILED_INIT, true);
}

void FtpSession::prepare(Call &call, const QByteArray &address)
{
    call.session = this;
    curl_easy_reset(m_easy);
    curl_easy_setopt(m_easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(m_easy, CURLOPT_USERNAME, m_user.constData());
    curl_easy_setopt(m_easy, CURLOPT_PASSWORD, m_password.constData());
    curl_easy_setopt(m_easy, CURLOPT_FTPPORT, "-"); // active mode, on the control connection's address
    curl_easy_setopt(m_easy, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
    curl_easy_setopt(m_easy, CURLOPT_PROXY, ""); // no proxy, whatever the environment says
    curl_easy_setopt(m_easy, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    // Reaching the server and its greeting; a clean-up gets a short while only.
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, m_cleaningUp ? kCleanupMs : long(m_connectTimeoutMs));
    if (m_cleaningUp)
        curl_easy_setopt(m_easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, kCleanupMs / 1000);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, call.errorBuffer);
    // Without a header callback and a write callback libcurl prints replies and sizes to stdout.
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &FtpCallbacks::header);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, &call);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &FtpCallbacks::discard);
    curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, &FtpCallbacks::progress);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, &call);
    m_lastWorkReported = -1;
    m_lastWorkTime = 0;
}

int FtpSession::perform()
{
    CURLcode result = CURLE_OK;
    curl_multi_add_handle(m_multi, m_easy);
    for (;;) {
        if (m_abortCheck && m_abortCheck()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        bool done = false;
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (done)
            break;
        curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
    }
    curl_multi_remove_handle(m_multi, m_easy);
    if (result == CURLE_ABORTED_BY_CALLBACK)
        closeConnections(); // a transfer cut off half-way leaves nothing worth keeping
    return int(result);
}

void FtpSession::fail(const Call &call, int code)
{
    QString text;
    if (!call.localError.isEmpty()) {
        text = call.localError;
    } else if (serverRefused(code) && !call.lastRefusal.isEmpty()) {
        text = withWords(failureText(code, call.lastRefusalCode), QString::fromUtf8(call.lastRefusal));
    } else if (failureText(code, 0) != failureText(-1, 0)) {
        text = failureText(code, 0); // what went wrong is known; libcurl's words add nothing for the user
    } else {
        // Nothing better to say than libcurl's words.
        const QString words = call.errorBuffer[0] ? QString::fromUtf8(call.errorBuffer).trimmed()
                                                  : QString::fromUtf8(curl_easy_strerror(CURLcode(code)));
        text = withWords(failureText(code, 0), words);
    }
    const bool lost = losesSession(code);
    if (lost)
        close();
    throw FtpError(text, code, lost);
}

void FtpSession::closeConnections()
{
    // A fresh multi handle: the old one says QUIT on every connection still usable, waits for the
    // answer and closes it. Its closing handle takes the response time-out of the handle added
    // last (two minutes by default): a server that stopped answering must not hold the goodbye,
    // and with it the next connect or the window that waits for this thread, that long.
    curl_easy_setopt(m_easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(kGoodbyeSeconds));
    curl_multi_add_handle(m_multi, m_easy);
    curl_multi_remove_handle(m_multi, m_easy);
    CURLM *old = nullptr;
    {
        std::lock_guard lock(m_multiLock);
        old = m_multi;
        m_multi = curl_multi_init();
    }
    curl_multi_cleanup(old);
}

void FtpSession::open(const FtpLogin &login)
{
    close();
    QString host;
    int port = 0;
    if (!splitHost(login.host, login.port, &host, &port))
        throw FtpError(QStringLiteral("ホストアドレスが正しくありません。"), CURLE_URL_MALFORMAT, true);
    m_base = "ftp://" + host.toUtf8() + ':' + QByteArray::number(port);
    m_user = login.user.toUtf8();
    m_password = login.password.toUtf8();
    m_connectTimeoutMs = login.connectTimeoutMs > 0 ? login.connectTimeoutMs : FtpLogin().connectTimeoutMs;

    Call call;
    prepare(call, m_base + '/'); // no path: log in and stay in the login folder
    curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
    const int code = perform();
    if (code != CURLE_OK) {
        close();
        fail(call, code);
    }
    char *entry = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_FTP_ENTRY_PATH, &entry);
    m_entryPath = entry ? QString::fromUtf8(entry) : QStringLiteral("/");
    m_open = true;
}

void FtpSession::close()
{
    closeConnections();
    curl_easy_reset(m_easy); // drops libcurl's copies of the credentials
    wipe(m_password);
    wipe(m_user);
    m_base.clear();
    m_entryPath.clear();
    m_open = false;
}

void FtpSession::changeDir(const QString &folder)
{
    requireOpen();
    Call call;
    prepare(call, url(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')));
    curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
    if (const int code = perform(); code != CURLE_OK) {
        if (code == CURLE_REMOTE_ACCESS_DENIED)
            throw FtpError(withWords(QStringLiteral("フォルダー「%1」に移動できません。").arg(folder),
                               QString::fromUtf8(call.lastRefusal)),
                code, false);
        fail(call, code);
    }
}

QList<FtpEntry> FtpSession::list(const QString &folder)
{
    requireOpen();
    Call call;
    const QString path = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    prepare(call, url(path) + '*');
    // Wildcard matching makes libcurl parse the listing and tell folders from files.
    curl_easy_setopt(m_easy, CURLOPT_WILDCARDMATCH, 1L);
    curl_easy_setopt(m_easy, CURLOPT_CHUNK_BGN_FUNCTION, &FtpCallbacks::chunkBegin);
    curl_easy_setopt(m_easy, CURLOPT_CHUNK_DATA, &call);
    if (m_workBegin)
        m_workBegin(0);
    const int code = perform();
    // An empty listing matches nothing, which libcurl reports as "file not found".
    if (code != CURLE_OK && !(code == CURLE_REMOTE_FILE_NOT_FOUND && call.entries.isEmpty()))
        fail(call, code);
    return call.entries;
}

qint64 FtpSession::size(const QString &file)
{
    qint64 length = -1;
    return askSize(file, &length) == CURLE_OK ? length : -1; // else no such file, or no such folder
}

int FtpSession::askSize(const QString &file, qint64 *length)
{
    requireOpen();
    Call call;
    prepare(call, url(file));
    curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
    const int code = perform();
    if (code == CURLE_REMOTE_FILE_NOT_FOUND || code == CURLE_REMOTE_ACCESS_DENIED)
        return code;
    if (code != CURLE_OK)
        fail(call, code);
    curl_off_t known = -1;
    curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &known);
    *length = qint64(known);
    return CURLE_OK;
}

void FtpSession::get(const QString &file, const QString &localPath, qint64 limit)
{
    requireOpen();
    Call call;
    prepare(call, url(file));
    ReplacingFileWriter writer(localPath);
    call.writer = &writer;
    call.limit = limit;
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &FtpCallbacks::write);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, &call);
    curl_easy_setopt(m_easy, CURLOPT_TRANSFERTEXT, 0L); // binary
    if (m_workBegin)
        m_workBegin(0);
    if (const int code = perform(); code != CURLE_OK)
        failTransfer(call, code); // the writer removes its temporary file
    reportWork(call.written, true);
    writer.commit();
}

void FtpSession::store(const QString &localPath, const QString &file)
{
    QFile source(localPath);
    if (!source.open(QIODevice::ReadOnly))
        throw FtpError(source.errorString(), CURLE_READ_ERROR, false);
    Call call;
    prepare(call, url(file));
    call.source = &source;
    call.upload = true;
    const qint64 total = source.size();
    curl_easy_setopt(m_easy, CURLOPT_UPLOAD, 1L); // STOR: replaces a file of the same name
    curl_easy_setopt(m_easy, CURLOPT_READFUNCTION, &FtpCallbacks::read);
    curl_easy_setopt(m_easy, CURLOPT_READDATA, &call);
    curl_easy_setopt(m_easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(total));
    curl_easy_setopt(m_easy, CURLOPT_TRANSFERTEXT, 0L);
    if (m_workBegin)
        m_workBegin(total);
    if (const int code = perform(); code != CURLE_OK) {
        removeQuietly(file); // what arrived of it
        failTransfer(call, code);
    }
    reportWork(total, true);
}

void FtpSession::put(const QString &localPath, const QString &file)
{
    requireOpen();
    url(file); // refuses a relative path and line breaks
    const QString partial = file + QStringLiteral(".part");
    store(localPath, partial);

    const QByteArray newName = partial.toUtf8(), name = file.toUtf8();
    const auto refusedOnly = [this, &partial](const FtpError &error) {
        if (error.aborted() || error.sessionLost()) {
            removeQuietly(partial);
            throw error;
        }
    };
    try {
        quote({"RNFR " + newName, "RNTO " + name});
        return;
    } catch (const FtpError &error) {
        refusedOnly(error);
    }
    // Some servers rename onto no existing name. The server's package is never deleted before the
    // new one stands complete under its name: the earlier one steps aside and comes back when the
    // new one cannot take the name.
    const QByteArray aside = (file + QStringLiteral(".old")).toUtf8();
    bool movedAside = false;
    try {
        quote({"*DELE " + aside, "RNFR " + name, "RNTO " + aside});
        movedAside = true;
    } catch (const FtpError &error) {
        refusedOnly(error);
    }
    if (movedAside) {
        try {
            quote({"RNFR " + newName, "RNTO " + name});
        } catch (const FtpError &) {
            quoteQuietly({"RNFR " + aside, "RNTO " + name});
            removeQuietly(partial);
            throw;
        }
        removeQuietly(file + QStringLiteral(".old"));
        return;
    }
    // The server renames nothing. Where it says it holds no package yet, none can be lost: the
    // bytes go to their name directly. A server that cannot tell (no SIZE) may hold one.
    qint64 length = -1;
    if (askSize(file, &length) == CURLE_REMOTE_FILE_NOT_FOUND) {
        removeQuietly(partial);
        store(localPath, file);
        return;
    }
    removeQuietly(partial);
    throw FtpError(QStringLiteral("サーバで名前を変更できないため、サーバの同期ファイルを置き換えられません。"),
        CURLE_QUOTE_ERROR, false);
}

void FtpSession::quoteQuietly(const QList<QByteArray> &commands)
{
    if (!m_open)
        return;
    const AbortCheck check = std::exchange(m_abortCheck, AbortCheck());
    m_cleaningUp = true;
    try {
        quote(commands);
    } catch (const FtpError &) {
        // Best effort: what could not be cleaned up stays, under a name that is not the package's.
    }
    m_cleaningUp = false;
    m_abortCheck = check;
}

void FtpSession::removeQuietly(const QString &file)
{
    quoteQuietly({"DELE " + file.toUtf8()});
}

void FtpSession::failTransfer(const Call &call, int code)
{
    // A transfer that broke off may have taken the connection with it: the server is asked,
    // unless a clean-up has found it gone already.
    if (code != CURLE_ABORTED_BY_CALLBACK && !losesSession(code)) {
        int answer = CURLE_COULDNT_CONNECT;
        if (m_open) {
            const AbortCheck check = std::exchange(m_abortCheck, AbortCheck());
            m_cleaningUp = true;
            Call probe;
            prepare(probe, m_base + '/');
            curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
            answer = perform();
            m_cleaningUp = false;
            m_abortCheck = check;
        }
        if (answer != CURLE_OK && losesSession(answer)) {
            close();
            throw FtpError(QStringLiteral("サーバとの接続が切れました。"), answer, true);
        }
    }
    fail(call, code);
}

void FtpSession::remove(const QString &file)
{
    url(file); // refuses a relative path and line breaks
    quote({"DELE " + file.toUtf8()});
}

void FtpSession::quote(const QList<QByteArray> &commands)
{
    requireOpen();
    Call call;
    call.silent = true;
    prepare(call, m_base + '/');
    curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
    curl_slist *list = nullptr;
    for (const QByteArray &command : commands)
        list = curl_slist_append(list, command.constData());
    curl_easy_setopt(m_easy, CURLOPT_QUOTE, list);
    const int code = perform();
    curl_easy_setopt(m_easy, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(list);
    if (code != CURLE_OK)
        fail(call, code);
}
