#pragma once

#include <QString>

// Hands out increasing record identifiers; FID is the one handed out last.
class TIDManager
{
public:
    TIDManager() = default;

    void ResetID(int AVal);
    int GetCurrID() const;
    int GetNextID(); // raises QuilletError rather than pass the highest identifier

private:
    int FID = 0;
};

// Splits a command line into words separated by spaces (U+0020 only). A word that starts with a
// double quote runs to the next double quote, so a quoted program path may contain spaces.
// Once the text is used up every call returns an empty word.
class TToken
{
public:
    explicit TToken(const QString &aStr);

    QString getToken();

private:
    QString FStr;
    int FSize;
    int FCurPos; // 1-based position of the next character to examine
};
