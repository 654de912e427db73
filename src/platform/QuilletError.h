#pragma once

#include <QString>
#include <exception>

// The one error type of the program: it carries the text the user is shown. The handler that
// started an operation catches it and shows the text as that operation's design says.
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
