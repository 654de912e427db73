#pragma once

#include <QObject>
#include <csignal>

class QSocketNotifier;

// SIGTERM and SIGHUP as Qt signals. The handler only writes the signal's number into a pipe; the
// event loop reads it and emits received(), so nothing of Qt ever runs inside the signal handler.
// One instance at a time; the previous handlers come back when it is destroyed.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be set up: the signals then keep their old effect.
    bool isActive() const { return m_active; }

signals:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    bool m_active = false;
    struct sigaction m_oldTerm
    {
    };
    struct sigaction m_oldHup
    {
    };
};
