#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The program's "ANSI code page" is CP932 (Shift_JIS) on every platform: the settings file and
// the CSV export are written in it, and text fields count their capacity in its bytes.
namespace AnsiCodePage {

// Bytes that the text takes in CP932. A character CP932 cannot hold counts as two bytes.
int byteLength(QStringView text);

// The longest head of the text that fits in maxBytes CP932 bytes; never splits a character.
QString truncateToBytes(const QString &text, int maxBytes);

// CP932 bytes of the text; a character CP932 cannot hold becomes '?'.
QByteArray fromUnicode(QStringView text);

// Text of CP932 bytes; a byte sequence that is not valid CP932 becomes U+FFFD.
QString toUnicode(const QByteArray &bytes);

} // namespace AnsiCodePage
