// The search keys of finding as the user types: what normalising folds together, which fields
// an entry is found by, and how the keys follow the entry table (a post keys the row again, a
// load drops them).

#include "EntrySearchIndex.h"
#include "UnitDataModuleQuillet3.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct EntryValues
{
    qint32 recId;
    bool entry;
    const char *title;
    const char *url = "";
    const char *loginId = "";
    const char *subId = "";
    const char *email = "";
    const char *remarks = "";
    const char *password = "";
};

void addRow(TDataModuleQuillet3 &store, const EntryValues &v)
{
    TClientDataSet *t = store.ClientDataSet1;
    t->Insert();
    store.ClientDataSet1RECID->SetAsInteger(v.recId);
    store.ClientDataSet1TYPEENTRY->SetAsBoolean(v.entry);
    store.ClientDataSet1TITLE->SetAsString(QString::fromUtf8(v.title));
    store.ClientDataSet1URL->SetAsString(QString::fromUtf8(v.url));
    store.ClientDataSet1LOGINID->SetAsString(QString::fromUtf8(v.loginId));
    store.ClientDataSet1SUBID->SetAsString(QString::fromUtf8(v.subId));
    store.ClientDataSet1EMAIL->SetAsString(QString::fromUtf8(v.email));
    store.ClientDataSet1REMARKS->SetAsString(QString::fromUtf8(v.remarks));
    if (*v.password)
        store.ClientDataSet1PASSWORD->SetText(QString::fromUtf8(v.password));
    t->Post();
}

class SearchIndex : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store.ClientDataSet2->CreateDataSet();
        store.ClientDataSet1->CreateDataSet();
        addRow(store, {1, false, "Banks"});
        addRow(store, {2, true, "Savings", "https://bank.example/login", "alice01", "branch-7", "alice@example.jp",
            "Card PIN is in the safe", "hunter2secret"});
        addRow(store, {3, true, "ｶﾀｶﾅ銀行"});
        addRow(store, {4, true, "ひらがな商店"});
        addRow(store, {5, true, "ＦＵＬＬ　Ｗｉｄｔｈ"});
    }

    // RECIDs whose key contains the typed text, in RECID order.
    QList<qint32> found(const QString &typed)
    {
        const QString needle = EntrySearchIndex::normalize(typed);
        QList<qint32> ids;
        for (qint32 id = 0; id <= 10; ++id) {
            const int slot = index.slotOf(id);
            if (slot >= 0 && index.slotContains(slot, needle))
                ids << id;
        }
        return ids;
    }

    TDataModuleQuillet3 store;
    EntrySearchIndex index {&store};
};

} // namespace

TEST(SearchNormalize, FoldsCaseWidthAndKana)
{
    const struct
    {
        const char *a;
        const char *b;
    } same[] = {
        {"ABC", "abc"},
        {"Ａｂｃ", "abc"},          // full-width Latin letters
        {"１２３", "123"},          // full-width digits
        {"ｶﾀｶﾅ", "カタカナ"},       // half-width katakana
        {"ｶﾞｷﾞｸﾞ", "ガギグ"},       // half-width voiced marks join their letter
        {"ﾊﾟｽﾜｰﾄﾞ", "パスワード"},   // semi-voiced mark and the long vowel sign
        {"ひらがな", "ヒラガナ"},    // hiragana and katakana
        {"ぱすわーど", "ﾊﾟｽﾜｰﾄﾞ"},   // all three at once
        {"ゝゞ", "ヽヾ"},            // iteration marks
        {"ΣΩ", "σω"},               // letter case beyond ASCII
        {"　", " "},                // ideographic space
    };
    for (const auto &row : same) {
        const QString a = EntrySearchIndex::normalize(QString::fromUtf8(row.a));
        const QString b = EntrySearchIndex::normalize(QString::fromUtf8(row.b));
        EXPECT_EQ(a, b) << row.a << " / " << row.b;
    }
    const struct
    {
        const char *a;
        const char *b;
    } different[] = {
        {"カ", "ガ"},     // a voiced letter stays apart from the plain one
        {"は", "ぱ"},
        {"漢字", "かんじ"}, // no reading of kanji
        {"a", "ａｂ"},
    };
    for (const auto &row : different) {
        EXPECT_NE(EntrySearchIndex::normalize(QString::fromUtf8(row.a)), EntrySearchIndex::normalize(QString::fromUtf8(row.b)))
            << row.a << " / " << row.b;
    }
}

TEST(SearchNormalize, TheShortCutFoldsAsTheUnicodeAlgorithmsDo)
{
    // Every character the one-pass folding handles itself, each alone and all in one text.
    QString all;
    const auto check = [&](char16_t from, char16_t to) {
        for (char16_t u = from; u <= to; ++u) {
            const QString one(QChar {u});
            ASSERT_EQ(EntrySearchIndex::normalize(one), EntrySearchIndex::foldedTheFullWay(one)) << std::hex << int(u);
            all += one;
        }
    };
    check(0x20, 0x7E);
    check(0x3001, 0x3002);
    check(0x300C, 0x300F);
    check(0x3041, 0x3096);
    check(0x309D, 0x309E);
    check(0x30A1, 0x30FA);
    check(0x30FC, 0x30FE);
    check(0x4E00, 0x9FFF);
    EXPECT_EQ(EntrySearchIndex::normalize(all), EntrySearchIndex::foldedTheFullWay(all));
}

TEST_F(SearchIndex, FindsAnEntryByEachOfItsFieldsButNeverByItsPassword)
{
    const struct
    {
        const char *typed;
        QList<qint32> ids;
    } rows[] = {
        {"savings", {2}},           // title, other case
        {"BANK.EXAMPLE", {2}},      // URL
        {"alice01", {2}},           // log-in ID
        {"branch-7", {2}},          // sub-ID
        {"@example.jp", {2}},       // e-mail address
        {"pin is", {2}},            // description
        {"hunter2", {}},            // the password is not searched
        {"Banks", {}},              // a group is never a hit
        {"かたかな", {3}},          // hiragana finds half-width katakana
        {"ヒラガナ", {4}},          // katakana finds hiragana
        {"full width", {5}},        // half-width finds full-width, with the ideographic space
        {"銀行", {3}},
        {"no such text", {}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(found(QString::fromUtf8(row.typed)), row.ids) << row.typed;
}

TEST_F(SearchIndex, APostedRowIsKeyedAgainAndALoadDropsTheKeys)
{
    index.ensureBuilt();
    ASSERT_EQ(found(QStringLiteral("renamed")), QList<qint32> {});
    const quint64 generation = index.generation();

    int changes = 0;
    QObject::connect(&index, &EntrySearchIndex::keysChanged, [&] { ++changes; });
    ASSERT_TRUE(store.ClientDataSet1->Locate(QStringLiteral("RECID"), 3));
    // A value written into the row being edited counts at once; a cancel takes it back.
    store.ClientDataSet1->Edit();
    store.ClientDataSet1TITLE->SetAsString(QStringLiteral("Renamed"));
    EXPECT_EQ(found(QStringLiteral("renamed")), QList<qint32> {3});
    store.ClientDataSet1->Cancel();
    EXPECT_EQ(found(QStringLiteral("renamed")), QList<qint32> {});
    EXPECT_EQ(found(QStringLiteral("ｶﾀｶﾅ")), QList<qint32> {3});
    store.ClientDataSet1->Edit();
    store.ClientDataSet1TITLE->SetAsString(QStringLiteral("Renamed"));
    store.ClientDataSet1->Post();
    EXPECT_EQ(found(QStringLiteral("renamed")), QList<qint32> {3});
    EXPECT_EQ(found(QStringLiteral("ｶﾀｶﾅ")), QList<qint32> {});
    EXPECT_GE(changes, 1);
    EXPECT_EQ(index.generation(), generation) << "one row, keyed again in place";
    changes = 0;

    // A move that writes only the remembered page keys nothing.
    store.ClientDataSet1->Edit();
    store.ClientDataSet1DefaultPage->SetAsInteger(2);
    store.ClientDataSet1->Post();
    EXPECT_EQ(changes, 0);

    // A new entry gets its key when it is posted.
    addRow(store, {6, true, "Newcomer"});
    EXPECT_EQ(found(QStringLiteral("newcomer")), QList<qint32> {6});

    // Rows replaced wholesale: the keys go and are made again from what the table holds now.
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/other.cds");
    {
        TDataModuleQuillet3 other;
        other.ClientDataSet2->CreateDataSet();
        other.ClientDataSet1->CreateDataSet();
        addRow(other, {1, true, "Only entry"});
        other.ClientDataSet1->SaveToFile(file);
    }
    store.ClientDataSet1->LoadFromFile(file);
    EXPECT_FALSE(index.isBuilt());
    EXPECT_NE(index.generation(), generation);
    EXPECT_EQ(found(QStringLiteral("only")), QList<qint32> {1});
    EXPECT_EQ(found(QStringLiteral("renamed")), QList<qint32> {});
}
