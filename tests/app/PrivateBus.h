#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

// A private message bus, started by the test itself, with connections named by the test.
class PrivateBusDaemon
{
public:
    ~PrivateBusDaemon() { stop(); }

    // Skips the test when dbus-daemon is missing; the caller checks IsSkipped() and HasFatalFailure().
    void start()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/install-deps.sh installs it)";
        // Without forking, the daemon stays the QProcess child that stop() can terminate; its
        // printed address arrives on standard output.
        m_bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(m_bus.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_bus.canReadLine() || !m_bus.waitForReadyRead(100); }, 10000));
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        ASSERT_FALSE(m_address.isEmpty());
    }

    void stop()
    {
        // Qt keeps connections by name for the whole process, so a later test reusing a name would
        // otherwise get the one to the dead bus.
        for (const QString &name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_names.clear();
        // False after a skipped start, and when the destructor repeats the stop() of TearDown().
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.terminate();
            m_bus.waitForFinished(5000);
        }
    }

    const QString &address() const { return m_address; }

    QDBusConnection connect(const QString &name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

    // Sends a signal and returns once the bus has routed it: a signal sent afterwards, from any
    // connection, reaches a listener after this one.
    static void emitSignal(QDBusConnection &from, const QString &path, const QString &interface, const QString &name,
                           const QVariantList &arguments = {})
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(arguments);
        ASSERT_TRUE(from.send(signal));
        // A call to the bus itself, answered after the bus has handled what came before it.
        ASSERT_TRUE(from.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).isValid());
    }

private:
    QProcess m_bus;
    QString m_address;
    QStringList m_names;
};

// Marks sent after other signals: once the program's own connection has taken a mark, its
// listeners have had every signal the bus routed before it.
class BusMarks : public QObject
{
    Q_OBJECT

public:
    // Listens on the program's connection; the caller makes a round trip on it afterwards, so that
    // the subscription has reached the bus.
    bool listen(QDBusConnection connection)
    {
        return connection.connect(QString(), kPath, kInterface, QStringLiteral("Mark"), this, SLOT(take()));
    }

    // Sends a mark from the connection the other signals came from and waits until it arrived.
    bool pass(QDBusConnection &from)
    {
        const int before = m_taken;
        if (!from.send(QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Mark"))))
            return false;
        return QTest::qWaitFor([&] { return m_taken > before; }, 10000);
    }

public slots: // QtDBus calls public slots only
    void take() { ++m_taken; }

private:
    const QString kPath = QStringLiteral("/org/quillet/test/mark");
    const QString kInterface = QStringLiteral("org.quillet.test.Mark");
    int m_taken = 0;
};

// A test with a private bus of its own.
class PrivateBus : public ::testing::Test
{
protected:
    void SetUp() override { daemon.start(); }
    void TearDown() override { daemon.stop(); }

    QDBusConnection connect(const QString &name) { return daemon.connect(name); }

    static void sendSleep(QDBusConnection &from, bool start)
    {
        PrivateBusDaemon::emitSignal(from, QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), {start});
    }

    PrivateBusDaemon daemon;
};
