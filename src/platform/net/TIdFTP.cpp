#include "TIdFTP.h"

#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <optional>

struct TIdFTP::Shared
{
    FtpSession session;
    // Abort() counts this up; a call started under another count stops.
    std::atomic<quint64> abortCount {0};
};

namespace {

FtpError abortedError()
{
    return FtpError(QStringLiteral("中止しました。"), 42 /* CURLE_ABORTED_BY_CALLBACK */, false);
}

// "/backup/pc/": absolute, clean, with the slash at the end that marks a folder.
QString folderPath(const QString &path)
{
    QString clean = QDir::cleanPath(path);
    if (!clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return clean;
}

} // namespace

TIdFTP::TIdFTP(QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("IdFTP"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

TIdFTP::~TIdFTP()
{
    Abort();
    // The goodbye to the server runs on the session's thread, then that thread ends.
    auto shared = m_shared;
    QMetaObject::invokeMethod(
        m_worker, [shared] { shared->session.close(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        m_worker, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

void TIdFTP::run(std::function<void(FtpSession &)> work, TWorkMode mode)
{
    struct Outcome
    {
        bool done = false;
        std::optional<FtpError> error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto shared = m_shared;
    const quint64 abortCount = shared->abortCount.load();
    const quint64 generation = m_generation;
    TIdFTP *owner = this;
    QEventLoop loop;
    QEventLoop *waiting = &loop;

    QMetaObject::invokeMethod(
        m_worker,
        [shared, abortCount, owner, mode, waiting, outcome, work = std::move(work)] {
            FtpSession &session = shared->session;
            session.setAbortCheck([shared, abortCount] { return shared->abortCount.load() != abortCount; });
            session.setProgress(
                [owner, mode](qint64 total) {
                    QMetaObject::invokeMethod(
                        owner, [owner, mode, total] { emit owner->OnWorkBegin(mode, total); }, Qt::QueuedConnection);
                },
                [owner, mode](qint64 count) {
                    QMetaObject::invokeMethod(
                        owner, [owner, mode, count] { emit owner->OnWork(mode, count); }, Qt::QueuedConnection);
                });
            std::optional<FtpError> error;
            if (shared->abortCount.load() != abortCount) {
                error = abortedError(); // aborted while it was still queued
            } else {
                try {
                    work(session);
                } catch (const FtpError &e) {
                    error = e;
                } catch (const QuilletError &e) {
                    error = FtpError(e.message(), -1, false);
                } catch (const std::exception &e) {
                    error = FtpError(QString::fromLocal8Bit(e.what()), -1, false);
                }
            }
            session.setAbortCheck({});
            session.setProgress({}, {});
            // Posted after every progress event of this call: the caller sees them all first.
            QMetaObject::invokeMethod(
                waiting,
                [waiting, outcome, error] {
                    outcome->done = true;
                    outcome->error = error;
                    waiting->quit();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);

    QPointer<TIdFTP> self(this);
    ++m_pending;
    while (!outcome->done && self)
        loop.exec();
    if (!self)
        throw abortedError();
    --m_pending;
    if (outcome->error) {
        if (outcome->error->sessionLost())
            sessionLost(generation);
        throw *outcome->error;
    }
    // The session ended (or another began) while this call waited: what it did belongs to the
    // old one, and the caller must not build on it.
    if (generation != m_generation)
        throw abortedError();
}

void TIdFTP::sessionLost(quint64 generation)
{
    if (generation != m_generation || !m_connected)
        return;
    m_connected = false;
    m_listing.clear();
    emit OnDisconnected();
}

void TIdFTP::requireConnected() const
{
    if (!m_connected)
        throw FtpError(QStringLiteral("サーバに接続されていません。"), -1, true);
}

QString TIdFTP::resolve(const QString &path) const
{
    return path.startsWith(QLatin1Char('/')) ? path : m_currentDir + path;
}

void TIdFTP::Connect()
{
    if (m_connected || Busy())
        Disconnect();
    ++m_generation;
    const FtpLogin login {Host, Port, Username, Password, ConnectTimeout};
    auto entryPath = std::make_shared<QString>();
    run([login, entryPath](FtpSession &session) {
        session.open(login);
        *entryPath = session.entryPath();
    });
    m_connected = true;
    m_currentDir = folderPath(entryPath->isEmpty() ? QStringLiteral("/") : *entryPath);
    m_listing.clear();
    emit OnConnected();
}

void TIdFTP::Abort()
{
    ++m_shared->abortCount;
    m_shared->session.wakeUp();
}

void TIdFTP::Disconnect()
{
    Abort();
    ++m_generation;
    auto shared = m_shared;
    QMetaObject::invokeMethod(
        m_worker, [shared] { shared->session.close(); }, Qt::QueuedConnection);
    if (!m_connected)
        return;
    m_connected = false;
    m_listing.clear();
    emit OnDisconnected();
}

void TIdFTP::ChangeDir(const QString &folder)
{
    requireConnected();
    const QString path = folderPath(resolve(folder));
    run([path](FtpSession &session) { session.changeDir(path); });
    m_currentDir = path;
}

void TIdFTP::List()
{
    requireConnected();
    const QString path = m_currentDir;
    auto entries = std::make_shared<QList<FtpEntry>>();
    run([path, entries](FtpSession &session) { *entries = session.list(path); });
    m_listing.clear();
    for (const FtpEntry &entry : std::as_const(*entries))
        m_listing.append(TIdFTPListItem {entry.name, entry.folder ? ditDirectory : ditFile});
}

qint64 TIdFTP::Size(const QString &file)
{
    requireConnected();
    const QString path = QDir::cleanPath(resolve(file));
    auto size = std::make_shared<qint64>(-1);
    run([path, size](FtpSession &session) { *size = session.size(path); });
    return *size;
}

void TIdFTP::Get(const QString &file, const QString &localPath, qint64 limit)
{
    requireConnected();
    const QString path = QDir::cleanPath(resolve(file));
    run([path, localPath, limit](FtpSession &session) { session.get(path, localPath, limit); }, wmRead);
}

void TIdFTP::Put(const QString &localPath, const QString &name)
{
    requireConnected();
    const QString path = QDir::cleanPath(resolve(name));
    run([localPath, path](FtpSession &session) { session.put(localPath, path); }, wmWrite);
}

void TIdFTP::Delete(const QString &name)
{
    requireConnected();
    const QString path = QDir::cleanPath(resolve(name));
    run([path](FtpSession &session) { session.remove(path); });
}
