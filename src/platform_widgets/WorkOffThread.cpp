#include "WorkOffThread.h"

#include "QuilletApplication.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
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

// Refuses the window manager's requests to close a window while work runs.
class CloseRefusal : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // To the window's QWindow, which passes it on to its widget.
        if (event->type() == QEvent::Close && event->spontaneous()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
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
    CloseRefusal refusal;
    qApp->installEventFilter(&refusal);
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
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    --g_depth;
    busyCursor.stop();
    if (cursorShown)
        QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(&refusal);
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
