#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>

// Takes a secret off the clipboard again: once armed with the text just copied, it counts the
// seconds down and then empties the clipboard, but only while the clipboard still holds that
// text. Text the user (or another program) put there since is left alone, and the countdown
// ends as soon as the clipboard changes hands. Destroying an armed wiper (the program ends)
// empties the clipboard at once under the same rule.
//
// Only a digest of the secret is kept, to recognise it on the clipboard.
class ClipboardWiper : public QObject
{
    Q_OBJECT

public:
    explicit ClipboardWiper(QObject *parent = nullptr);
    ~ClipboardWiper() override;

    void arm(const QString &secret, int seconds);
    void disarm();
    bool isArmed() const { return m_secondsLeft > 0; }
    int secondsLeft() const { return m_secondsLeft; }
    // Whether the clipboard holds the armed secret.
    bool stillOurs() const;
    // Empties the clipboard now when it still holds the secret; returns whether it did.
    bool wipeNow();

    // How long one counted second lasts (tests shorten it).
    void setSecondLength(std::chrono::milliseconds length) { m_tick.setInterval(length); }

signals:
    void secondsLeftChanged(int secondsLeft);
    // The countdown is over: wiped is true when the clipboard was emptied, false when it held
    // something else by then.
    void finished(bool wiped);

private:
    void tick();
    void clipboardChanged();

    QTimer m_tick;
    QByteArray m_digest;
    int m_secondsLeft = 0;
};
