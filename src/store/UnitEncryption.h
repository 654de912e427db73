#pragma once

#include <QString>
#include <QtGlobal>

// Key schedule of the password cipher. Files written with one set of values can be read only with
// the same values, so these never change. M mod 4 == 1 and an odd A give the key state its full period.
inline constexpr quint16 EncryptMultiplier = 52845;
inline constexpr quint16 EncryptAddend = 22719;

// The initial key of every stored password: part of the file format, so that data files, sync
// packages and settings files of every installation read alike.
inline constexpr quint16 EncryptInitialKey = 0x2F1D;

// Upper-case hexadecimal cipher text of the UTF-8 bytes of S; empty for an empty text.
QString EncryptStr(const QString &S, quint16 Key);

// Plain text of the cipher text S (either letter case; a lone last character is ignored).
// Anything that is not hexadecimal comes back unchanged, so a value stored in plain text by other
// means still shows as it is.
QString DecryptStr(const QString &S, quint16 Key);
