#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

// The per-user single-instance test. Copies of the program are told apart by the executable's file
// name, so copies under different names run side by side.
//
// The first copy holds a lock file and listens on a local socket, both in a folder only the user can
// enter: "quillet" in XDG_RUNTIME_DIR, or "quillet-<uid>" in the temporary folder when that is unset.
// A later copy fails to take the lock and asks the first one over the socket to come to the front;
// the first copy's guard then emits showRequested(). A lock left by a copy that crashed or was killed
// belongs to a process that no longer runs and does not block the next start.
//
//     InstanceGuard guard(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
//     if (!guard.tryAcquire()) {
//         guard.notifyRunningInstance();
//         return 0;
//     }
//     QObject::connect(&guard, &InstanceGuard::showRequested, ...);
//
// The socket needs a running event loop on the first copy's side.
class InstanceGuard : public QObject
{
    Q_OBJECT

public:
    explicit InstanceGuard(const QString &exeFileName, QObject *parent = nullptr);
    ~InstanceGuard() override;

    // True when no other copy of this name runs: this copy now holds the lock and listens. Also true when
    // the lock cannot be made at all (no usable folder), so that a broken guard never stops a start.
    bool tryAcquire();
    // Asks the running copy to come to the front; true when it confirmed the request.
    bool notifyRunningInstance(int timeoutMs = 5000);
    // Stops listening and gives up the lock; the destructor does the same.
    void release();

    bool holdsLock() const;
    // Where the lock and the socket lie; empty when no private folder could be made.
    QString lockFilePath() const { return m_lockFilePath; }
    QString serverName() const { return m_serverName; }

signals:
    void showRequested();

private:
    void onNewConnection();

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    QString m_lockFilePath;
    QString m_serverName;
};
