#include "AnsiCodePage.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <iconv.h>

namespace {

// Length of the text in CP932 as glibc converts it, or -1 when CP932 cannot hold it.
int iconvLength(const QString &text)
{
    // A missing converter gives -2, apart from the -1 for unmappable text; both are negative, so
    // the caller's ASSERT_GE stops the test either way.
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return -2;
    QByteArray in = text.toUtf8();
    // A character takes at least one byte in UTF-8 and at most two in CP932, so the buffer cannot
    // run out and a failed iconv call means the text itself was refused.
    QByteArray out(in.size() * 2 + 8, '\0');
    char *inPtr = in.data();
    char *outPtr = out.data();
    size_t inLeft = static_cast<size_t>(in.size());
    size_t outLeft = static_cast<size_t>(out.size());
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    return rc == static_cast<size_t>(-1) ? -1 : static_cast<int>(outPtr - out.data());
}

TEST(AnsiCodePage, ByteLengthAgreesWithIconv)
{
    const QString texts[] = {
        QStringLiteral("Hello, World ~\\"),
        QStringLiteral(u"ﾀｲﾄﾙ｡｢｣ﾟ"), // half-width katakana and punctuation
        QStringLiteral(u"漢字髙﨑"), // kanji, NEC/IBM extensions included
        QStringLiteral(u"ひらがなカタカナ"),
        QStringLiteral(u"ＡＢＣ１２３！～－"), // full-width forms
        QStringLiteral(u"　"), // ideographic space
        QStringLiteral(u"①Ⅰ㈱§°×"),
        QStringLiteral(u"¥‾"), // folded onto the single bytes 0x5C and 0x7E
        QStringLiteral(u"ﾀｲﾄﾙ漢字ABC"),
    };
    for (const QString &text : texts) {
        const int expected = iconvLength(text);
        ASSERT_GE(expected, 0) << qPrintable(text);
        EXPECT_EQ(AnsiCodePage::byteLength(text), expected) << qPrintable(text);
        EXPECT_EQ(AnsiCodePage::fromUnicode(text).size(), expected) << qPrintable(text);
    }
    // Four half-width katakana at one byte, two kanji at two and three letters at one: 4 + 4 + 3 =
    // 11.
    EXPECT_EQ(AnsiCodePage::byteLength(QStringLiteral(u"ﾀｲﾄﾙ漢字ABC")), 11);
    EXPECT_EQ(AnsiCodePage::byteLength(QString()), 0);
}

TEST(AnsiCodePage, TruncateKeepsWholeCharactersWithinCapacity)
{
    struct Case
    {
        QString text;
        int maxBytes;
        QString expected;
    };
    const QString kanji45(45, QChar(0x6F22)); // 漢
    const QString emoji = QStringLiteral(u"😀");
    // The capacity counts bytes: 40 kanji fill 80, and at 81 the odd byte stays unused because the
    // next kanji would need 82. The emoji is a surrogate pair that costs two bytes here, so it is
    // dropped at 2 and kept whole at 3, where B no longer fits.
    const Case cases[] = {
        {QString(50, u'a'), 80, QString(50, u'a')},
        {kanji45, 80, kanji45.left(40)},
        {kanji45, 81, kanji45.left(40)},
        {QStringLiteral(u"A漢"), 2, QStringLiteral("A")},
        {QStringLiteral(u"A漢"), 3, QStringLiteral(u"A漢")},
        {QStringLiteral(u"ﾀｲﾄﾙ漢字ABC"), 10, QStringLiteral(u"ﾀｲﾄﾙ漢字AB")},
        {QStringLiteral(u"ﾀｲﾄﾙ漢字ABC"), 5, QStringLiteral(u"ﾀｲﾄﾙ")},
        {QStringLiteral(u"A") + emoji + u'B', 2, QStringLiteral("A")},
        {QStringLiteral(u"A") + emoji + u'B', 3, QStringLiteral(u"A") + emoji},
        {QStringLiteral("abc"), 0, QString()},
    };
    for (const Case &c : cases) {
        const QString got = AnsiCodePage::truncateToBytes(c.text, c.maxBytes);
        EXPECT_EQ(got, c.expected) << qPrintable(c.text) << " at " << c.maxBytes;
        EXPECT_LE(AnsiCodePage::byteLength(got), c.maxBytes);
    }
}

TEST(AnsiCodePage, JapaneseRoundTripsThroughCp932)
{
    const QString text = QStringLiteral(u"ﾀｲﾄﾙ漢字ABC ひらがな　ＡＢＣ①㈱髙");
    const QByteArray bytes = AnsiCodePage::fromUnicode(text);
    EXPECT_EQ(bytes.left(4), QByteArray("\xC0\xB2\xC4\xD9"));
    EXPECT_EQ(bytes.mid(4, 4), QByteArray("\x8A\xBF\x8E\x9A"));
    EXPECT_EQ(AnsiCodePage::toUnicode(bytes), text);
    EXPECT_EQ(AnsiCodePage::toUnicode(AnsiCodePage::fromUnicode(QStringLiteral("plain ascii"))),
        QStringLiteral("plain ascii"));
}

TEST(AnsiCodePage, UnmappableCharactersBecomeQuestionMarks)
{
    // The emoji is two QChars but yields one question mark.
    EXPECT_EQ(AnsiCodePage::fromUnicode(QStringLiteral(u"A😀B€漢")), QByteArray("A?B?\x8A\xBF"));
}

TEST(AnsiCodePage, InvalidBytesBecomeReplacementCharacters)
{
    // In the first input the blank also ends the hex escape; with B directly behind \x81, the
    // compiler would read B as another hex digit.
    const QChar bad(QChar::ReplacementCharacter);
    // 0x81 0x20: a lead byte with an invalid trail; the trail is kept as the blank it is.
    EXPECT_EQ(AnsiCodePage::toUnicode(QByteArray("A\x81 B")), QStringLiteral("A") + bad + QStringLiteral(" B"));
    // A lead byte cut off at the end of the input.
    EXPECT_EQ(AnsiCodePage::toUnicode(QByteArray("\x8A\xBF\x8A")), QStringLiteral(u"漢") + bad);
}

} // namespace

// The encoding goes character by character through a table made once: it must give what the
// system's converter gives, for every character of the Basic Multilingual Plane, with "?" where
// the code page has none.
TEST(AnsiCodePage, EveryCharacterEncodesAsTheSystemConverterHasIt)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    const auto reference = [&](char32_t c) {
        const QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
        char out[8];
        char *inPtr = const_cast<char *>(utf8.constData());
        char *outPtr = out;
        size_t inLeft = static_cast<size_t>(utf8.size());
        size_t outLeft = sizeof out;
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return rc == static_cast<size_t>(-1) ? QByteArray("?") : QByteArray(out, static_cast<qsizetype>(sizeof out - outLeft));
    };
    int differing = 0;
    QString all;
    QByteArray expected;
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QByteArray mine = AnsiCodePage::fromUnicode(QString::fromUcs4(&c, 1));
        const QByteArray theirs = reference(c);
        if (mine != theirs && ++differing <= 5)
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
        all += QString::fromUcs4(&c, 1);
        expected += theirs;
    }
    iconv_close(cd);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(AnsiCodePage::fromUnicode(all), expected) << "the whole plane in one text";
}
