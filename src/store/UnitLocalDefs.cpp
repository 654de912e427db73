#include "UnitLocalDefs.h"

void TIDManager::ResetID(int AVal)
{
    FID = AVal;
}

int TIDManager::GetCurrID() const
{
    return FID;
}

int TIDManager::GetNextID()
{
    return ++FID;
}

TToken::TToken(const QString &aStr)
    : FStr(aStr)
    , FSize(static_cast<int>(aStr.size()))
    , FCurPos(1)
{
}

QString TToken::getToken()
{
    const auto charAt = [this](int pos) { return FStr.at(pos - 1); };

    while (FCurPos <= FSize && charAt(FCurPos) == u' ')
        ++FCurPos;

    const bool quoted = FCurPos <= FSize && charAt(FCurPos) == u'"';
    // A quote as the very last character is not stepped over: it then ends an empty word itself.
    if (quoted && FCurPos < FSize)
        ++FCurPos;

    const QChar delimiter = quoted ? u'"' : u' ';
    const int start = FCurPos;
    while (FCurPos <= FSize && charAt(FCurPos) != delimiter)
        ++FCurPos;
    const QString word = FStr.mid(start - 1, FCurPos - start);

    if (FCurPos <= FSize)
        ++FCurPos;
    return word;
}
