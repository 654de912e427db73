// The lock follows the desktop session: logind's Lock signal for the program's own session and a
// screen saver that becomes active lock the program as a resume does (the window hides, the next
// show asks for the startup password), without saving. Without a startup password nothing happens;
// only the owners of the services' names are believed. Sent on a private bus the test starts.

#include "AppFixture.h"
#include "PrivateBus.h"
#include "SessionLockWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// Plays logind and two screen savers on a private bus and checks what their signals do to a
// running program. SetUp starts the daemon, passes its address on through the context and takes
// the service names; only then does startListening start the program and wait until its watcher is
// subscribed. Signals go out through SessionLock::send, which returns after a mark sent behind
// them has arrived, so a test can check the outcome at once, even when the outcome is that nothing
// happened. The last test uses the watcher alone, without a bus and then without logind.
const QString kPassword = QStringLiteral("s3cret");
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kOwnSession = QStringLiteral("/org/freedesktop/login1/session/_31");
const QString kOtherSession = QStringLiteral("/org/freedesktop/login1/session/_32");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kGnomeScreenSaver = QStringLiteral("org.gnome.ScreenSaver");

// logind's manager object: names the caller's session.
class FakeLogindManager : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Returning false leaves the call unhandled, and Qt answers the caller with a D-Bus error.
        if (message.member() != QStringLiteral("GetSession"))
            return false;
        asked << message.arguments().value(0).toString();
        // The reply names the same session whatever was asked, which is what makes kOtherSession a
        // foreign one. The argument is only recorded, for startListening to compare.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(kOwnSession))));
        return true;
    }
    QStringList asked;
};

class SessionLock : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        daemon.start();
        // A skip or a fatal failure inside start() leaves only that function, so SetUp has to look
        // for it before it uses the daemon.
        if (IsSkipped() || HasFatalFailure())
            return;
        context.busAddress = daemon.address();
        logind = daemon.connect(QStringLiteral("fake-logind"));
        ASSERT_TRUE(logind.registerService(kLogind));
        ASSERT_TRUE(logind.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &manager));
        screenSaver = daemon.connect(QStringLiteral("fake-screensaver"));
        // One connection owns both names, so it can speak for either screen saver. The impostor
        // below registers none and is known to the bus by its unique name alone.
        ASSERT_TRUE(screenSaver.registerService(kScreenSaver));
        ASSERT_TRUE(screenSaver.registerService(kGnomeScreenSaver));
        impostor = daemon.connect(QStringLiteral("impostor"));
    }
    void TearDown() override
    {
        // The controller goes while the daemon still runs, so that the program does not see its
        // bus disappear under it.
        controller.reset();
        daemon.stop();
        ControllerTest::TearDown();
    }

public:
    // Starts the program and waits until it listens to logind and the screen savers.
    void startListening(const QString &startupPassword)
    {
        writeAppData(tmp.path(), startupPassword);
        // The answer is queued before start(), which brings up the prompt. With an empty password
        // no prompt is due, and a queued answer would be left over.
        if (!startupPassword.isEmpty())
            prompt.type(startupPassword);
        start();
        ASSERT_TRUE(mainForm()->isVisible());
        auto *watcher = controller->findChild<SessionLockWatcher *>();
        ASSERT_NE(watcher, nullptr);
        EXPECT_TRUE(watcher->isListeningToScreenSaver());
        // Listening to logind depends on the reply to GetSession, which comes through the event
        // loop, hence the wait. The screen savers need no such answer and are checked at once
        // above.
        ASSERT_TRUE(QTest::qWaitFor([&] { return watcher->isListeningToLogind(); }, 5000));
        EXPECT_EQ(manager.asked, QStringList {QStringLiteral("auto")}) << "asked for its own session";
        // The name is the one the program's connection already has, so Qt returns that connection
        // instead of opening a second one. Marks on a second connection would say nothing about
        // what the program has received.
        QDBusConnection program = QDBusConnection::connectToBus(daemon.address(), QStringLiteral("quillet-override-bus"));
        ASSERT_TRUE(marks.listen(program));
        // A round trip on the program's connection: its subscriptions have reached the bus.
        program.interface()->isServiceRegistered(kLogind);
    }

    // Sends the signal and waits until the program has handled it: a mark sent after it has arrived.
    void send(QDBusConnection &from, const QString &path, const QString &interface, const QString &name,
              const QVariantList &arguments = {})
    {
        // The bus keeps the order of messages from one sender to one receiver. Signal and mark
        // therefore have to leave through the same connection; a mark from another could overtake
        // the signal.
        PrivateBusDaemon::emitSignal(from, path, interface, name, arguments);
        ASSERT_TRUE(marks.pass(from)) << "the program's connection took no mark";
    }

    // These members and send() are public because the lambdas of the event table reach them
    // through a SessionLock reference, which protected access would not allow from a derived test
    // class.
    PrivateBusDaemon daemon;
    BusMarks marks;
    FakeLogindManager manager;
    // QDBusConnection has no default constructor, so each of the three is built with a name here
    // and assigned its connection in SetUp.
    QDBusConnection logind {QString()};
    QDBusConnection screenSaver {QString()};
    QDBusConnection impostor {QString()};
    PromptScript prompt;
};

} // namespace

TEST_F(SessionLock, LockedSessionLocksTheProgramAndTheNextShowAsks)
{
    const struct
    {
        const char *what;
        std::function<void(SessionLock &)> send;
    } events[] = {
        {"logind locks this session",
            [](SessionLock &t) { t.send(t.logind, kOwnSession, kSessionInterface, QStringLiteral("Lock")); }},
        {"the freedesktop screen saver starts",
            [](SessionLock &t) {
                t.send(t.screenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver,
                    QStringLiteral("ActiveChanged"), {true});
            }},
        {"the GNOME screen saver starts",
            [](SessionLock &t) {
                t.send(t.screenSaver, QStringLiteral("/org/gnome/ScreenSaver"), kGnomeScreenSaver,
                    QStringLiteral("ActiveChanged"), {true});
            }},
    };
    startListening(kPassword);
    // An ASSERT that fails in startListening returns from that function only; the test itself has
    // to stop here.
    if (HasFatalFailure())
        return;
    for (const auto &event : events) {
        SCOPED_TRACE(event.what);
        int saves = 0;
        const auto counting = QObject::connect(mainForm()->ActionCheckpoint, &QAction::triggered, [&] { ++saves; });
        event.send(*this);
        EXPECT_FALSE(mainForm()->isVisible());
        EXPECT_FALSE(controller->Validated());
        EXPECT_EQ(saves, 0) << "locking saves nothing";
        // The lambda refers to saves, which ends with this round, while the action lives on into
        // the next one.
        QObject::disconnect(counting);

        // The tray icon, clicked: the prompt first.
        prompt.type(kPassword);
        // Besides checking the prompt, this unlocks the program again, so that the next event
        // finds it visible and validated and cannot pass on the lock of the previous one.
        controller->TrayIcon1MouseUp(QSystemTrayIcon::Trigger);
        EXPECT_EQ(prompt.left(), 0) << "the prompt was shown and answered";
        EXPECT_TRUE(mainForm()->isVisible());
        EXPECT_TRUE(controller->Validated());
    }
    EXPECT_EQ(prompt.unexpected(), 0);
}

TEST_F(SessionLock, OnlyTheOwnSessionsLockAndAnActiveScreenSaverCount)
{
    startListening(kPassword);
    if (HasFatalFailure())
        return;
    // Each of these signals differs from a real lock in one respect: the session's path, the
    // signal's name, the argument, or the sender.
    send(logind, kOtherSession, kSessionInterface, QStringLiteral("Lock"));
    send(logind, kOwnSession, kSessionInterface, QStringLiteral("Unlock"));
    send(screenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver, QStringLiteral("ActiveChanged"),
        {false});
    send(impostor, kOwnSession, kSessionInterface, QStringLiteral("Lock"));
    send(impostor, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver, QStringLiteral("ActiveChanged"),
        {true});
    EXPECT_TRUE(mainForm()->isVisible());
    EXPECT_TRUE(controller->Validated());

    // Sent last because it does lock. Without it, the checks above would also pass with a watcher
    // that hears nothing at all.
    send(logind, kOwnSession, kSessionInterface, QStringLiteral("Lock"));
    EXPECT_FALSE(controller->Validated()) << "and the real one is heard";
}

TEST_F(SessionLock, WithoutAStartupPasswordNothingHappens)
{
    startListening(QString());
    if (HasFatalFailure())
        return;
    // With a startup password both of these signals lock the program, so the password is the only
    // difference here.
    send(logind, kOwnSession, kSessionInterface, QStringLiteral("Lock"));
    send(screenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kScreenSaver, QStringLiteral("ActiveChanged"),
        {true});
    EXPECT_TRUE(mainForm()->isVisible());
    EXPECT_TRUE(controller->Validated());
    EXPECT_TRUE(shownTexts().isEmpty()) << "no message either";
    EXPECT_EQ(beeps(), 0);
}

TEST(SessionLockWatcherAlone, NoBusOrNoServiceBreaksNothing)
{
    const QDBusConnection none
        = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
    SessionLockWatcher watcher(none, none);
    QSignalSpy spy(&watcher, &SessionLockWatcher::sessionLocked);
    // A question still under way shows as a child of this type, which the second half of the test
    // relies on as well.
    EXPECT_EQ(watcher.findChild<QDBusPendingCallWatcher *>(), nullptr) << "nothing asked without a bus";
    EXPECT_FALSE(watcher.isListeningToLogind());
    EXPECT_FALSE(watcher.isListeningToScreenSaver());
    EXPECT_EQ(spy.size(), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));

    // A bus without logind: the question gets an error, and the watcher stays quiet.
    PrivateBusDaemon daemon;
    daemon.start();
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
        return;
    const QDBusConnection bus = daemon.connect(QStringLiteral("bus-without-logind"));
    SessionLockWatcher quiet(bus, bus);
    // The question for the session, answered with an error: its watcher is gone then.
    ASSERT_NE(quiet.findChild<QDBusPendingCallWatcher *>(), nullptr);
    // The check before this one keeps the wait from succeeding merely because nothing was ever
    // asked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return quiet.findChild<QDBusPendingCallWatcher *>() == nullptr; }, 30000));
    EXPECT_FALSE(quiet.isListeningToLogind());
}
