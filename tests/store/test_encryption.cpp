#include "UnitEncryption.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString kJapanese = QStringLiteral(u"パスワード漢字ﾀｲﾄﾙ　Ａ");

TEST(Encryption, RoundTripsUnderEveryKey)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("secret"),
        QStringLiteral("P@ss w0rd!\"~\\"),
        kJapanese,
        QStringLiteral(u"mixed 漢字 and emoji 😀"),
    };
    for (quint16 key : {EncryptInitialKey, quint16(0), quint16(0xFFFF), quint16(0x1234)}) {
        for (const QString &text : texts)
            EXPECT_EQ(DecryptStr(EncryptStr(text, key), key), text) << qPrintable(text) << " key " << key;
    }
}

TEST(Encryption, CipherIsUpperCaseHexOfTwiceTheUtf8Length)
{
    const QRegularExpression upperHex(QStringLiteral("^[0-9A-F]*$"));
    for (const QString &text : {QString(), QStringLiteral("abc"), kJapanese}) {
        const QString cipher = EncryptStr(text, EncryptInitialKey);
        EXPECT_EQ(cipher.size(), 2 * text.toUtf8().size()) << qPrintable(text);
        EXPECT_TRUE(upperHex.match(cipher).hasMatch()) << qPrintable(cipher);
    }
    EXPECT_TRUE(EncryptStr(QString(), EncryptInitialKey).isEmpty());
}

TEST(Encryption, SameTextGivesSameCipherAndKeyMatters)
{
    EXPECT_EQ(EncryptStr(kJapanese, EncryptInitialKey), EncryptStr(kJapanese, EncryptInitialKey));
    EXPECT_NE(EncryptStr(kJapanese, EncryptInitialKey), EncryptStr(kJapanese, quint16(EncryptInitialKey + 1)));
    // Text encrypted under one key does not decrypt under another.
    EXPECT_NE(DecryptStr(EncryptStr(QStringLiteral("secret"), 0x1111), 0x2222), QStringLiteral("secret"));
}

// Values computed outside the program from the cipher's definition (c = b XOR high(k),
// k = (k + c) * 52845 + 22719 mod 65536). Stored files depend on them: a change here breaks every
// existing password.
TEST(Encryption, KnownAnswers)
{
    struct Vector
    {
        QString plain;
        quint16 key;
        QString cipher;
    };
    const Vector vectors[] = {
        {QStringLiteral("Quillet"), 0x2F1D, QStringLiteral("7E226A74566996")},
        {QStringLiteral(u"パス1"), 0x2F1D, QStringLiteral("CCBF36B8264E24")},
        {QStringLiteral("Quillet"), 0x1234, QStringLiteral("4382B9C437FBEF")},
        {QString(41, u'A'), 0x2F1D,
            QStringLiteral("6E3135DDCA06983227A29992F21DE17F65245569FFC9071D92CB94601925E467FB5A1C7C40D912286E")},
    };
    EXPECT_EQ(EncryptInitialKey, 0x2F1D);
    for (const Vector &v : vectors) {
        EXPECT_EQ(EncryptStr(v.plain, v.key), v.cipher) << qPrintable(v.plain);
        EXPECT_EQ(DecryptStr(v.cipher, v.key), v.plain) << qPrintable(v.plain);
    }
}

TEST(Encryption, LowerCaseCipherDecryptsAlike)
{
    const QString cipher = EncryptStr(kJapanese, EncryptInitialKey);
    EXPECT_EQ(DecryptStr(cipher.toLower(), EncryptInitialKey), kJapanese);
    EXPECT_EQ(DecryptStr(QStringLiteral("7e226A74566996"), 0x2F1D), QStringLiteral("Quillet"));
}

TEST(Encryption, OddLengthCipherIgnoresItsLastCharacter)
{
    const QString cipher = EncryptStr(QStringLiteral("secret"), EncryptInitialKey);
    EXPECT_EQ(DecryptStr(cipher + u'7', EncryptInitialKey), QStringLiteral("secret"));
    EXPECT_EQ(DecryptStr(QStringLiteral("A"), EncryptInitialKey), QString());
}

TEST(Encryption, NonHexTextComesBackUnchanged)
{
    const QString texts[] = {
        QStringLiteral("hello"), // fails on the first pair
        QStringLiteral("7E226A74G6996"), // one bad digit in the middle
        QStringLiteral("7E 22"), // a blank
        QStringLiteral("aBcDeZ"), // mixed case kept, not upper-cased
        QStringLiteral("7E2z"), // bad digit in the last pair
        QStringLiteral("abz"), // odd length, non-hex last character: not half-decrypted
        QStringLiteral(u"７Ｅ２２"), // full-width digits are not hex
        QStringLiteral(u"漢字"),
    };
    for (const QString &text : texts)
        EXPECT_EQ(DecryptStr(text, EncryptInitialKey), text) << qPrintable(text);
}

TEST(Encryption, CutMultiByteCharacterDecodesAsReplacement)
{
    // "AB漢" is 5 UTF-8 bytes; keep the cipher of the first 4, as a capacity cut would.
    const QString cipher = EncryptStr(QStringLiteral(u"AB漢"), EncryptInitialKey).left(8);
    const QString plain = DecryptStr(cipher, EncryptInitialKey);
    ASSERT_GE(plain.size(), 3);
    EXPECT_EQ(plain.left(2), QStringLiteral("AB"));
    for (QChar c : plain.mid(2))
        EXPECT_EQ(c, QChar(QChar::ReplacementCharacter));
}

} // namespace
