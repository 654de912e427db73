#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLockFile;

// The per-user single-instance test. Copies of the program are told apart by the executable's file
// name, so copies under different names run side by side.
//
// The first copy holds a lock file and listens on a local socket, both in a folder only the user can
// enter: "quillet-<uid>" in /tmp, or ".cache/quillet-run" in the account's home folder when the one
// in /tmp is not ours and 0700 (someone else may have made it first). The places depend on nothing in
// the environment a session sets (XDG_RUNTIME_DIR, TMPDIR, HOME), so that every start of the user's
// finds the same one; only QUILLET_INSTANCE_DIR, set for a run of its own (tests), stands for /tmp. Without any such
// folder there is no guard at all: hasPrivateFolder() is false and the program must not start unguarded. A later copy
// fails to take the lock and asks the first one over the socket to come to the front; the first copy's guard then emits
// showRequested(). A lock left by a copy that crashed or was killed belongs to a process that no longer runs and does
// not block the next start.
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
    // Where the folders are looked for: the system's (/tmp and the account's home), or a test's.
    struct Places
    {
        QString temp;
        QString home;
        static Places system();
    };

    explicit InstanceGuard(const QString &exeFileName, QObject *parent = nullptr);
    InstanceGuard(const QString &exeFileName, const Places &places, QObject *parent = nullptr);
    ~InstanceGuard() override;

    // True when no other copy of this name runs: this copy now holds the lock and listens. Also true when
    // the lock file cannot be made in the private folder, so that a broken lock never stops a start.
    // False without a private folder.
    bool tryAcquire();
    bool hasPrivateFolder() const { return !m_lockFilePath.isEmpty(); }
    // The folders that were found unusable (not ours, or open to others), in the order tried.
    const QStringList &refusedFolders() const { return m_refusedFolders; }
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
    QStringList m_refusedFolders;
};
