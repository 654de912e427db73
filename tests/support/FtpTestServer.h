#pragma once

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <signal.h>

// A real FTP server for a test: pyftpdlib (Debian's python3-pyftpdlib, run by Debian's own
// interpreter) on a free port of 127.0.0.1, serving one folder to one user. The settings go to
// the server on its standard input, never on its command line. The server ends with this object,
// and by itself when the test program dies (its standard input closes).
class FtpTestServer
{
public:
    FtpTestServer() = default;
    FtpTestServer(const FtpTestServer &) = delete;
    FtpTestServer &operator=(const FtpTestServer &) = delete;
    ~FtpTestServer() { stop(); }

    // limit: bytes per second on the data connections, 0 for no limit; more: further settings
    // (see ftp_server.py: "perm", "full"). False with a reason in error() when the server did not
    // come up within half a minute.
    bool start(
        const QString &root, const QString &user, const QString &password, int limit = 0, const QJsonObject &more = {})
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(QUILLET_FTP_SERVER_SCRIPT)});
        m_process.start();
        if (!m_process.waitForStarted(30000))
            return failed(QStringLiteral("python3 did not start: ") + m_process.errorString());
        QJsonObject settings {{"root", root}, {"user", user}, {"password", password}, {"limit", limit}};
        for (auto it = more.begin(); it != more.end(); ++it)
            settings.insert(it.key(), it.value());
        m_process.write(QJsonDocument(settings).toJson(QJsonDocument::Compact) + '\n');
        const QDeadlineTimer deadline(30000);
        while (!m_process.canReadLine()) {
            if (deadline.hasExpired() || m_process.state() != QProcess::Running
                || !m_process.waitForReadyRead(int(deadline.remainingTime())))
                if (!m_process.canReadLine())
                    return failed(
                        QStringLiteral("no port: ") + QString::fromLocal8Bit(m_process.readAllStandardError()));
        }
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.startsWith("PORT "))
            return failed(QString::fromLatin1(line));
        m_port = line.mid(5).toInt();
        return m_port > 0;
    }

    // A server that stops answering (and carries on again).
    void freeze() { ::kill(pid_t(m_process.processId()), SIGSTOP); }
    void thaw() { ::kill(pid_t(m_process.processId()), SIGCONT); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        thaw();
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    int port() const { return m_port; }
    // What the host address field takes: "127.0.0.1:port".
    QString hostAddress() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    const QString &error() const { return m_error; }

private:
    bool failed(const QString &why)
    {
        m_error = why;
        stop();
        return false;
    }

    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
