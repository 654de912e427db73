#include "QuilletError.h"
#include "UnitLocalDefs.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(IDManager, StartsAtZeroAndCountsOnFromReset)
{
    TIDManager fresh;
    EXPECT_EQ(fresh.GetCurrID(), 0);
    EXPECT_EQ(fresh.GetNextID(), 1);

    TIDManager ids;
    ids.ResetID(5);
    EXPECT_EQ(ids.GetCurrID(), 5);
    EXPECT_EQ(ids.GetNextID(), 6);
    EXPECT_EQ(ids.GetNextID(), 7);
    EXPECT_EQ(ids.GetCurrID(), 7);
    ids.ResetID(0);
    EXPECT_EQ(ids.GetNextID(), 1);
}

TEST(IDManager, RefusesToPassTheHighestIdentifier)
{
    TIDManager ids;
    ids.ResetID(2147483646);
    EXPECT_EQ(ids.GetNextID(), 2147483647);
    EXPECT_THROW(ids.GetNextID(), QuilletError);
    EXPECT_EQ(ids.GetCurrID(), 2147483647) << "never a negative identifier";
}

TEST(Token, SplitsCommandLines)
{
    struct Case
    {
        QString text;
        QStringList words; // every word up to and including the first empty one
    };
    const Case cases[] = {
        {QStringLiteral(R"("C:\Program Files\App\app.exe" -a /b)"),
            {QStringLiteral(R"(C:\Program Files\App\app.exe)"), QStringLiteral("-a"), QStringLiteral("/b"), QString()}},
        {QStringLiteral("notepad.exe  memo.txt "),
            {QStringLiteral("notepad.exe"), QStringLiteral("memo.txt"), QString()}},
        // a plain word keeps a quote inside it
        {QStringLiteral(R"(ab"c d)"), {QStringLiteral(R"(ab"c)"), QStringLiteral("d"), QString()}},
        // a quoted word without its closing quote runs to the end, blanks included
        {QStringLiteral(R"(x "a b c)"), {QStringLiteral("x"), QStringLiteral("a b c"), QString()}},
        // a word may start right after a closing quote
        {QStringLiteral(R"("abc"def)"), {QStringLiteral("abc"), QStringLiteral("def"), QString()}},
        // an empty quoted word is a word, not the end of the text
        {QStringLiteral(R"("" x)"), {QString(), QStringLiteral("x"), QString()}},
        // a quote as the last character opens an empty word
        {QStringLiteral(R"(a ")"), {QStringLiteral("a"), QString()}},
        // only U+0020 separates words
        {QStringLiteral("a\tb c"), {QStringLiteral("a\tb"), QStringLiteral("c"), QString()}},
        {QStringLiteral(u"\"C:\\メモ 帳\\app.exe\" 漢字"),
            {QStringLiteral(u"C:\\メモ 帳\\app.exe"), QStringLiteral(u"漢字"), QString()}},
        {QStringLiteral("    "), {QString()}},
        {QString(), {QString()}},
    };
    for (const Case &c : cases) {
        TToken token(c.text);
        QStringList got;
        for (qsizetype i = 0; i < c.words.size(); ++i)
            got << token.getToken();
        EXPECT_EQ(got, c.words) << qPrintable(c.text);
        // Used up: every later call is empty too.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(token.getToken(), QString()) << qPrintable(c.text);
    }
}

} // namespace
