/*
 * Numbers records from a counter that ResetID sets, and cuts a command line into words with a
 * cursor that only moves forward.
 */
#include "UnitLocalDefs.h"

#include "QuilletError.h"

#include <limits>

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
    // Tested before the increment, since signed overflow is undefined; FID stays unchanged on the
    // throw.
    if (FID == std::numeric_limits<int>::max())
        throw QuilletError(QStringLiteral("識別番号が上限に達したため、これ以上追加できません。"));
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
    // For "a b" c, start is 2 and the scan stops at 5, giving a b.
    const QString word = FStr.mid(start - 1, FCurPos - start);

    // Otherwise the closing quote would open the next word.
    if (FCurPos <= FSize)
        ++FCurPos;
    return word;
}
