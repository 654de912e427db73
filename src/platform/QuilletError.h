#pragma once

#include <QString>
#include <exception>

// The one error type of the program: it carries the text the user is shown.
//
// The rule for errors, everywhere:
// - A failure inside an operation raises QuilletError with the text for the user; a QuilletError
//   without text is a silent abort that shows nothing.
// - The handler that started the operation catches it and shows the text as that operation's
//   design says (a status line, a message box).
// - Every handler connected to a Qt signal is connected through guarded() (GuardedConnect.h), and
//   an event handler of a control that must not unwind Qt's own code catches everything and calls
//   QuilletApplication::HandleException(): what no handler caught is shown there as the general
//   error report, and no exception ever crosses Qt.
// - QuilletApplication::notify() is the last resort for what still escapes.
// - An aborted FTP transfer (FtpError::aborted()) is the user's own choice: nobody shows it.
class QuilletError : public std::exception
{
public:
    explicit QuilletError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) { }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A message followed by the words of whoever refused (a server's reply, a library's own text) in
// brackets; the message alone when there are none.
inline QString withWords(const QString &text, const QString &words)
{
    return words.isEmpty() ? text : QStringLiteral("%1（%2）").arg(text, words);
}
