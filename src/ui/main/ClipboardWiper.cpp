/*
 * Empties the clipboard after a countdown, provided its text still has the SHA-256 digest of the
 * armed secret. arm() starts the timer, tick() counts down and ends in wipeNow(), and
 * clipboardChanged() gives up early once other text appears. A positive m_secondsLeft is what
 * "armed" means, so the digest counts only while it is above zero.
 */
#include "ClipboardWiper.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>

namespace {

QByteArray digestOf(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

QClipboard *clipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

ClipboardWiper::ClipboardWiper(QObject *parent)
    : QObject(parent)
{
    m_tick.setInterval(std::chrono::seconds(1));
    connect(&m_tick, &QTimer::timeout, this, &ClipboardWiper::tick);
    if (QClipboard *board = clipboard())
        connect(board, &QClipboard::dataChanged, this, &ClipboardWiper::clipboardChanged);
}

ClipboardWiper::~ClipboardWiper()
{
    wipeNow();
}

void ClipboardWiper::arm(const QString &secret, int seconds)
{
    if (secret.isEmpty() || seconds <= 0) {
        disarm();
        return;
    }
    m_digest = digestOf(secret);
    m_secondsLeft = seconds;
    m_tick.start();
    emit secondsLeftChanged(m_secondsLeft);
}

void ClipboardWiper::disarm()
{
    m_tick.stop();
    m_secondsLeft = 0;
    m_digest.clear();
}

bool ClipboardWiper::stillOurs() const
{
    const QClipboard *board = clipboard();
    return isArmed() && board && digestOf(board->text()) == m_digest;
}

bool ClipboardWiper::wipeNow()
{
    // Asked before disarm(), which drops the digest and the count this check needs. Because
    // disarm() precedes the clear, the change signal that the clear causes finds the wiper unarmed
    // and sends no second finished().
    const bool ours = stillOurs();
    disarm();
    if (ours)
        clipboard()->clear(QClipboard::Clipboard);
    return ours;
}

void ClipboardWiper::tick()
{
    if (!isArmed())
        return;
    if (--m_secondsLeft > 0) {
        emit secondsLeftChanged(m_secondsLeft);
        return;
    }
    m_secondsLeft = 1; // still armed for the last look at the clipboard
    emit finished(wipeNow());
}

void ClipboardWiper::clipboardChanged()
{
    if (!isArmed() || stillOurs())
        return;
    disarm();
    emit finished(false);
}
