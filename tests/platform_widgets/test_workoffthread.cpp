// Work off the GUI thread: the event loop goes on while it runs, what it raises is raised where it
// was started, a close request meanwhile is refused, what comes through a socket and what waits
// for its end are taken afterwards.

#include "QuilletError.h"
#include "WorkOffThread.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unistd.h>

namespace {

// A flag the GUI thread raises and the work waits for (ten seconds at most).
class Gate
{
public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool waitOpen()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace

TEST(WorkOffThread, TheEventLoopGoesOnWhileTheWorkRunsAndItsErrorIsRaisedHere)
{
    Gate gate;
    bool busyMeanwhile = false;
    bool ranAfterwards = false;
    // Posted before the work starts: delivered by the loop that waits for it.
    QTimer::singleShot(0, qApp, [&] {
        busyMeanwhile = WorkOffThread::busy();
        WorkOffThread::whenIdle([&] { ranAfterwards = true; });
        EXPECT_FALSE(ranAfterwards) << "put off while the work runs";
        gate.open();
    });
    bool opened = false;
    try {
        WorkOffThread::run([&] {
            opened = gate.waitOpen();
            throw QuilletError(QStringLiteral("読めません"));
        });
        ADD_FAILURE() << "the work's error was not raised";
    } catch (const QuilletError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("読めません"));
    }
    EXPECT_TRUE(opened) << "the work waited for the event loop in vain";
    EXPECT_TRUE(busyMeanwhile);
    EXPECT_FALSE(WorkOffThread::busy());
    QTRY_VERIFY(ranAfterwards);

    bool ranAtOnce = false;
    WorkOffThread::whenIdle([&] { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce) << "nothing runs: no waiting";
}

TEST(WorkOffThread, TheWindowManagersCloseRequestIsRefusedWhileTheWorkRuns)
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Gate gate;
    QTimer::singleShot(0, qApp, [&] {
        window.windowHandle()->close(); // as the close box asks
        gate.open();
    });
    WorkOffThread::run([&] { EXPECT_TRUE(gate.waitOpen()); });
    EXPECT_TRUE(window.isVisible());

    window.windowHandle()->close();
    EXPECT_FALSE(window.isVisible()) << "afterwards the request is heard again";
}

TEST(WorkOffThread, WhatComesThroughASocketWaitsForTheEnd)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
    int fired = 0;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        ++fired;
        char c;
        EXPECT_EQ(::read(fds[0], &c, 1), 1);
    });
    ASSERT_EQ(::write(fds[1], "x", 1), 1); // waiting before the work starts
    Gate gate;
    int firedMeanwhile = -1;
    QTimer::singleShot(0, qApp, [&] {
        QCoreApplication::processEvents(); // a turn that polls the sockets
        firedMeanwhile = fired;
        gate.open();
    });
    WorkOffThread::run([&] { EXPECT_TRUE(gate.waitOpen()); });
    EXPECT_EQ(firedMeanwhile, 0);
    QTRY_COMPARE(fired, 1);
    ::close(fds[0]);
    ::close(fds[1]);
}
