#include "WorkOffThread.h"

#include "QuilletApplication.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>
#include <vector>

namespace {

int g_depth = 0;
std::vector<std::function<void()>> &waiting()
{
    static std::vector<std::function<void()>> actions;
    return actions;
}

// While work runs: refuses the window manager's requests to close a window, and holds back what
// comes through the sockets of this thread (a notifier that fires is switched off until the end,
// when it fires again for what still waits).
class HoldBack : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // To the window's QWindow, which passes it on to its widget.
        if (event->type() == QEvent::Close && event->spontaneous()) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::SockAct) {
            if (auto *notifier = qobject_cast<QSocketNotifier *>(watched)) {
                notifier->setEnabled(false);
                m_held.append(notifier);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

    void release()
    {
        for (const QPointer<QSocketNotifier> &notifier : std::as_const(m_held)) {
            if (notifier)
                notifier->setEnabled(true);
        }
        m_held.clear();
    }

private:
    QList<QPointer<QSocketNotifier>> m_held;
};

// What was asked for meanwhile, in order, each once the caller of run has finished its own steps.
void runWaiting()
{
    if (g_depth > 0 || waiting().empty())
        return;
    std::vector<std::function<void()>> actions;
    actions.swap(waiting());
    for (std::function<void()> &action : actions) {
        QTimer::singleShot(0, qApp, [action = std::move(action)] {
            try {
                WorkOffThread::whenIdle(action);
            } catch (...) {
                QuilletApplication::HandleException();
            }
        });
    }
}

} // namespace

void WorkOffThread::run(const std::function<void()> &work)
{
    std::exception_ptr failure;
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    HoldBack holdBack;
    qApp->installEventFilter(&holdBack);
    bool cursorShown = false;
    QTimer busyCursor;
    busyCursor.setSingleShot(true);
    QObject::connect(&busyCursor, &QTimer::timeout, [&] {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        cursorShown = true;
    });
    ++g_depth;
    busyCursor.start(100);
    worker->start();
    // Input, and what comes through sockets (a second copy's request to come to the front, a
    // termination signal), wait for the end in their queues.
    loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    worker->wait();
    --g_depth;
    busyCursor.stop();
    if (cursorShown)
        QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(&holdBack);
    holdBack.release();
    runWaiting();
    if (failure)
        std::rethrow_exception(failure);
}

bool WorkOffThread::busy()
{
    return g_depth > 0;
}

void WorkOffThread::whenIdle(std::function<void()> action)
{
    if (busy())
        waiting().push_back(std::move(action));
    else
        action();
}

QString WorkOffThread::busyText()
{
    return QStringLiteral("データを読み込み中または保存中です。終わってからもう一度操作してください。");
}
