#include "UnitEncryption.h"

#include <QByteArray>

namespace {

quint16 nextKey(quint16 key, unsigned char cipherByte)
{
    // Both directions feed the cipher byte back, so decryption retraces the same key states.
    // Unsigned 32-bit arithmetic: the product of two 16-bit values overflows a signed int.
    const quint32 sum = static_cast<quint32>(key) + cipherByte;
    return static_cast<quint16>(sum * EncryptMultiplier + EncryptAddend);
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

} // namespace

QString EncryptStr(const QString &S, quint16 Key)
{
    const QByteArray plain = S.toUtf8();
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    quint16 key = Key;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(plain[i]) ^ (key >> 8));
        cipher[i] = static_cast<char>(c);
        key = nextKey(key, c);
    }
    return QString::fromLatin1(cipher.toHex().toUpper());
}

QString DecryptStr(const QString &S, quint16 Key)
{
    // Every character must be a hex digit, the odd one at the end included: a plain-text value
    // such as "abz" must come back as it is, not as the decryption of "ab".
    for (QChar ch : S) {
        if (hexValue(ch.unicode()) < 0)
            return S;
    }
    const qsizetype count = S.size() / 2;
    QByteArray plain(count, Qt::Uninitialized);
    quint16 key = Key;
    for (qsizetype n = 0; n < count; ++n) {
        const auto c = static_cast<unsigned char>(hexValue(S[2 * n].unicode()) * 16 + hexValue(S[2 * n + 1].unicode()));
        plain[n] = static_cast<char>(c ^ (key >> 8));
        key = nextKey(key, c);
    }
    // Bytes that are not valid UTF-8 (a character cut at the field's capacity) become U+FFFD.
    return QString::fromUtf8(plain);
}
