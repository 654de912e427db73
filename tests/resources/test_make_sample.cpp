// The sample generator run as the build runs it: a real process on a source file.

#include "TempDir.h"
#include "UnitDataModuleQuillet3.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct ToolRun
{
    // Exit code of the tool, or -1 if it crashed, which differs from the 0 and 1 the tests expect.
    int exitCode = -1;
    QString errors;
};

class MakeSample : public TempDirTest
{
protected:
    QString entryFile() const { return path(QStringLiteral("out/Quillet3Sample.cds")); }
    QString listFile() const { return path(QStringLiteral("out/Quillet3ListSample.cds")); }

    // Writes the source to a file, runs the generator on it with the two output paths and waits
    // for its end. The checks inside are EXPECT and not ASSERT because ASSERT needs a function
    // returning void.
    ToolRun run(const QByteArray &source)
    {
        const QString sourceFile = path(QStringLiteral("sample-data.txt"));
        QFile file(sourceFile);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source);
        // Closing flushes the text to disk before the child process opens the file.
        file.close();

        QProcess tool;
        tool.start(QStringLiteral(MAKE_SAMPLE_PATH), {sourceFile, entryFile(), listFile()});
        EXPECT_TRUE(tool.waitForFinished(30000)) << "the generator did not finish";
        // QProcess gives a meaningful exit code just for a normal exit, so a crash is mapped to -1
        // here.
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardError())};
    }
};

// Runs the generator once per bad source. All cases share the same output paths, and since none
// may write a file, the absence checks hold for each case in turn.
TEST_F(MakeSample, RejectsABadSourceNamingTheLineAndWritesNothing)
{
    // Every source starts with a comment and a blank line, which count as lines too.
    const QByteArray head = "# header\n\n";
    const struct
    {
        const char *what;
        QByteArray body;
        int line;
        // A fragment of the message, enough to tell which rule rejected the source.
        const char *message;
    } cases[] = {
        {"entry at the top level", "+ 銀行\n  * 架空銀行\n* トップのエントリー\n", 5, "top level"},
        {"first node an entry", "* 架空銀行\n", 3, "top level"},
        {"node below an entry", "+ 銀行\n  * 架空銀行\n    + 支店\n", 5, "cannot have children"},
        {"entry below an entry", "+ 銀行\n  * 架空銀行\n    url= https://a.example.jp/\n    * 子\n", 6,
            "cannot have children"},
        {"two levels deeper", "+ 銀行\n    + 支店\n", 4, "levels below"},
        {"status out of range", "+ 銀行\n  * 架空銀行\n    [x] 8 確認\n", 5, "0 to 7"},
        {"unknown key", "+ 銀行\n  * 架空銀行\n    pasword= x\n", 5, "unknown key"},
        {"key given twice", "+ 銀行\n  * 架空銀行\n    id= a\n    id= b\n", 6, "twice"},
        {"field of a group", "+ 銀行\n  url= https://a.example.jp/\n", 4, "only an entry"},
        {"tab indentation", "+ 銀行\n\t* 架空銀行\n", 4, "tab"},
        {"bad boolean", "+ 銀行\n  * 架空銀行\n    stayontop= maybe\n", 5, "yes or no"},
        {"title too long", "+ " + QByteArray("あ").repeated(41) + "\n", 3, "too long for TITLE"},
        {"password too long", "+ 銀行\n  * 架空銀行\n    password= " + QByteArray(41, 'x') + "\n", 5, "password"},
        {"not in Shift_JIS", "+ 銀行\n  * 架空銀行\n    id= \xF0\x9F\x98\x80\n", 5, "Shift_JIS"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = run(head + c.body);
        EXPECT_EQ(r.exitCode, 1);
        // The message must carry the file name and the line in the form compilers use, with the
        // line counted from 1.
        EXPECT_TRUE(r.errors.contains(QStringLiteral("sample-data.txt:%1: error:").arg(c.line)))
            << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QString::fromLatin1(c.message))) << r.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(entryFile()));
        EXPECT_FALSE(QFileInfo::exists(listFile()));
    }
}

// Converts one source that uses groups, entries, fields, a description and list items, then loads
// both files into a data module and compares them row by row.
TEST_F(MakeSample, WritesTheTreeItemsAndFieldsAsTheSourceSays)
{
    // CR LF line ends, as a source edited on Windows has them.
    const QByteArray source = "# 見本\r\n"
                              "+ 銀行\r\n"
                              "  + 普通口座\r\n"
                              "    * 架空銀行\r\n"
                              "      url= https://bank.example.jp/login \r\n"
                              "      id= user-01\r\n"
                              "      subid= 店番 123\r\n"
                              "      password= Sample#2024\r\n"
                              "      email= user@example.jp\r\n"
                              "      stayontop= yes\r\n"
                              "      subidcheck= yes\r\n"
                              "      | 一行目\r\n"
                              "      |\r\n"
                              "      | 三行目\r\n"
                              "      [x] 2 変更する\r\n"
                              "        | 明細\r\n"
                              "      [ ] 7 確認する\r\n"
                              "  * 架空信金\r\n"
                              "    [ ] 0 項目\r\n"
                              "+ 自宅\r\n";
    // A failed run ends the test here, since loading the files below would make no sense.
    const ToolRun r = run(source);
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();

    TDataModuleQuillet3 dm;
    // The list is loaded before the entries, so that it is there to be filtered when the entry
    // table moves to a row.
    dm.ClientDataSet2->LoadFromFile(listFile());
    dm.ClientDataSet1->LoadFromFile(entryFile());
    // Sorting by ABSIDX gives the tree order from top to bottom, which the loop over the expected
    // rows depends on.
    dm.ClientDataSet1->SetIndexFieldNames(QStringLiteral("ABSIDX"));

    // title, RECID, entry, LEV, IDX, ABSIDX in tree order
    const struct
    {
        const char *title;
        int recid;
        bool entry;
        // LEV is the depth and IDX the position among siblings, both from 0. The second entry is
        // the second child of the first group, so it has LEV 1 and IDX 1, although a deeper node
        // stands between the two children.
        int lev, idx;
    } tree[] = {
        {"銀行", 1, false, 0, 0},
        {"普通口座", 2, false, 1, 0},
        {"架空銀行", 3, true, 2, 0},
        {"架空信金", 4, true, 1, 1},
        {"自宅", 5, false, 0, 1},
    };
    TClientDataSet *entries = dm.ClientDataSet1;
    ASSERT_EQ(entries->RecordCount(), 5);
    entries->First();
    for (int i = 0; i < 5; ++i, entries->Next()) {
        SCOPED_TRACE(tree[i].title);
        EXPECT_EQ(dm.ClientDataSet1TITLE->AsString(), QString::fromUtf8(tree[i].title));
        EXPECT_EQ(dm.ClientDataSet1RECID->AsInteger(), tree[i].recid);
        EXPECT_EQ(dm.ClientDataSet1TYPEENTRY->AsBoolean(), tree[i].entry);
        EXPECT_EQ(dm.ClientDataSet1LEV->AsInteger(), tree[i].lev);
        EXPECT_EQ(dm.ClientDataSet1IDX->AsInteger(), tree[i].idx);
        // ABSIDX counts rows from 0 while RECID counts from 1, so here each RECID is ABSIDX + 1.
        EXPECT_EQ(dm.ClientDataSet1ABSIDX->AsInteger(), i);
    }

    // Selecting the row also filters the item table, which the item checks below build on.
    ASSERT_TRUE(entries->Locate(QStringLiteral("RECID"), 3));
    // The source line ends in a space and CR LF, and neither may reach the field.
    EXPECT_EQ(dm.ClientDataSet1URL->AsString(), QStringLiteral("https://bank.example.jp/login"));
    EXPECT_EQ(dm.ClientDataSet1LOGINID->AsString(), QStringLiteral("user-01"));
    EXPECT_EQ(dm.ClientDataSet1SUBID->AsString(), QStringLiteral("店番 123"));
    EXPECT_EQ(dm.ClientDataSet1EMAIL->AsString(), QStringLiteral("user@example.jp"));
    // Encrypting the same text again gives the same cipher text, so the stored value can be
    // compared directly.
    EXPECT_EQ(dm.ClientDataSet1PASSWORD->AsString(), dm.pEncryptStr(QStringLiteral("Sample#2024")));
    EXPECT_EQ(dm.GetPassword(), QStringLiteral("Sample#2024"));
    EXPECT_TRUE(dm.ClientDataSet1STAYONTOP->AsBoolean());
    EXPECT_TRUE(dm.ClientDataSet1ENABLESUBID->AsBoolean());
    // The description lines are joined with a single LF and no trailing one; a bare bar stands for
    // an empty line.
    EXPECT_EQ(dm.ClientDataSet1REMARKS->AsString(), QStringLiteral("一行目\n\n三行目"));

    // The entry's items, as the program filters them on the move to the entry.
    TClientDataSet *items = dm.ClientDataSet2;
    items->SetIndexFieldNames(QStringLiteral("SEQNO"));
    ASSERT_EQ(items->RecordCount(), 2);
    items->First();
    // RECID numbers the items of the whole file, while SEQNO starts again at 1 for each entry. The
    // item of the second entry therefore has RECID 3 and SEQNO 1.
    EXPECT_EQ(dm.ClientDataSet2RECID->AsInteger(), 1);
    EXPECT_EQ(dm.ClientDataSet2SEQNO->AsInteger(), 1);
    EXPECT_TRUE(dm.ClientDataSet2CHECK->AsBoolean());
    EXPECT_EQ(dm.ClientDataSet2STAT->AsInteger(), 2);
    EXPECT_EQ(dm.ClientDataSet2ITEMNAME->AsString(), QStringLiteral("変更する"));
    // A bar line indented below an item belongs to that item, not to the entry's description.
    EXPECT_EQ(dm.ClientDataSet2ITEMDESC->AsString(), QStringLiteral("明細"));
    items->Next();
    EXPECT_EQ(dm.ClientDataSet2RECID->AsInteger(), 2);
    EXPECT_EQ(dm.ClientDataSet2SEQNO->AsInteger(), 2);
    EXPECT_FALSE(dm.ClientDataSet2CHECK->AsBoolean());
    EXPECT_EQ(dm.ClientDataSet2STAT->AsInteger(), 7);
    // An item without such lines has a null description rather than an empty one.
    EXPECT_TRUE(dm.ClientDataSet2ITEMDESC->IsNull());

    ASSERT_TRUE(entries->Locate(QStringLiteral("RECID"), 4));
    ASSERT_EQ(items->RecordCount(), 1);
    EXPECT_EQ(dm.ClientDataSet2RECID->AsInteger(), 3);
    EXPECT_EQ(dm.ClientDataSet2SEQNO->AsInteger(), 1);
    // Keys left out of the source give a null password and a false flag.
    EXPECT_TRUE(dm.ClientDataSet1PASSWORD->IsNull());
    EXPECT_FALSE(dm.ClientDataSet1STAYONTOP->AsBoolean());
}

} // namespace
