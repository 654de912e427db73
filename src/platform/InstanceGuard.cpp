#include "InstanceGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray showRequest = "show\n";
const QByteArray showConfirmed = "ok\n";
// A request is one short line; a peer that sends more is not one of us.
constexpr qint64 maxRequestBytes = 64;

// A folder that only this user can enter, so that no one else can take, fake or remove the lock or the
// socket: one this process makes now, or one that is ours and 0700 already. A folder someone else made
// in its place (in the temporary folder anyone can write to) is never used.
bool usablePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    int made = ::mkdir(path.constData(), 0700);
    if (made != 0 && errno == ENOENT && QDir().mkpath(QFileInfo(folder).path())) // a cache folder not made yet
        made = ::mkdir(path.constData(), 0700);
    if (made == 0)
        return ::chmod(path.constData(), 0700) == 0; // whatever the umask, and before anything is in it
    if (errno != EEXIST)
        return false;
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 07777) == 0700;
}

// The places tried in turn: a folder of the user's in the system's temporary folder, one in the
// user's cache folder. Neither depends on the environment (XDG_RUNTIME_DIR, TMPDIR, HOME): every
// start of the user's, from a desktop session or from a terminal without one, finds the same.
QStringList folderCandidates(const InstanceGuard::Places &places)
{
    return {QDir(places.temp).filePath(QStringLiteral("quillet-%1").arg(::geteuid())),
        QDir(places.home).filePath(QStringLiteral(".cache/quillet-run"))};
}

// The executable's name, unless a socket path made of it would not fit the 108 bytes of sun_path or a
// file name: then a digest of it, which still tells copies under different names apart.
QString entryName(const QString &folder, const QString &exeFileName)
{
    const qsizetype socketPathBytes = QFile::encodeName(folder + QStringLiteral("/%1.socket").arg(exeFileName)).size();
    if (!exeFileName.isEmpty() && socketPathBytes < 100)
        return exeFileName;
    const QByteArray digest = QCryptographicHash::hash(exeFileName.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("~") + QString::fromLatin1(digest.left(32));
}

} // namespace

InstanceGuard::Places InstanceGuard::Places::system()
{
    Places places;
    // A run of its own (the tests' copies of the program) names its place; nothing else does.
    const QString own = qEnvironmentVariable("QUILLET_INSTANCE_DIR");
    places.temp = QDir::isAbsolutePath(own) ? own : QStringLiteral("/tmp");
    // The account's home, not $HOME.
    const struct passwd *account = ::getpwuid(::geteuid());
    places.home
        = account && account->pw_dir && *account->pw_dir ? QFile::decodeName(account->pw_dir) : QDir::homePath();
    return places;
}

InstanceGuard::InstanceGuard(const QString &exeFileName, QObject *parent)
    : InstanceGuard(exeFileName, Places::system(), parent)
{
}

InstanceGuard::InstanceGuard(const QString &exeFileName, const Places &places, QObject *parent)
    : QObject(parent)
{
    QString folder;
    for (const QString &candidate : folderCandidates(places)) {
        if (usablePrivateFolder(candidate)) {
            folder = candidate;
            break;
        }
        m_refusedFolders << candidate;
    }
    if (folder.isEmpty())
        return;
    const QString name = entryName(folder, exeFileName);
    m_lockFilePath = QDir(folder).filePath(name + QStringLiteral(".lock"));
    m_serverName = QDir(folder).filePath(name + QStringLiteral(".socket"));
}

InstanceGuard::~InstanceGuard()
{
    release();
}

bool InstanceGuard::holdsLock() const
{
    return m_lock && m_lock->isLocked();
}

bool InstanceGuard::tryAcquire()
{
    if (m_lockFilePath.isEmpty())
        return false;
    if (holdsLock())
        return true;

    auto lock = std::make_unique<QLockFile>(m_lockFilePath);
    // A lock is stale only when its process is gone: a copy that has run for days still holds it.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return false;
        qWarning("InstanceGuard: cannot create the instance lock; starting unguarded");
        return true;
    }
    m_lock = std::move(lock);

    // A socket file left by a copy that was killed would make listen() fail; the lock says it is dead.
    QLocalServer::removeServer(m_serverName);
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &InstanceGuard::onNewConnection);
    }
    if (!m_server->listen(m_serverName))
        qWarning("InstanceGuard: cannot listen for show requests: %s", qPrintable(m_server->errorString()));
    return true;
}

bool InstanceGuard::notifyRunningInstance(int timeoutMs)
{
    if (m_serverName.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(showRequest);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine() == showConfirmed;
}

void InstanceGuard::release()
{
    if (m_server)
        m_server->close(); // also removes the socket file
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

void InstanceGuard::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto handle = [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxRequestBytes)
                    socket->abort();
                return;
            }
            const bool show = socket->readLine(maxRequestBytes) == showRequest;
            if (show) {
                socket->write(showConfirmed);
                socket->flush();
            }
            socket->disconnectFromServer();
            // Last: a receiver may end the program or destroy this guard.
            if (show)
                emit showRequested();
        };
        connect(socket, &QLocalSocket::readyRead, this, handle);
        if (socket->bytesAvailable() > 0)
            handle();
    }
}
