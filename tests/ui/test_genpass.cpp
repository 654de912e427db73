// The password generator: generation by the position rules, its errors, the column toggles and
// the rules kept in the settings file.

#include "DialogService.h"
#include "ScriptedServices.h"
#include "TIniFile.h"
#include "TUpDown.h"
#include "TempDir.h"
#include "UnitGenPass.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <map>

namespace {

// Drives the password form through its own edits, check boxes, buttons and menu items, then reads
// back the password field, the status text, the beep count and the settings file. The first
// fixture gives each test a fresh form on a settings path in a temporary folder and a generator
// with a fixed seed; the tests set the rules on the form, generate, and compare the characters
// with the alphabets below. Dialogs are answered from a script, so an answer has to be queued
// before the click that asks for it. A second fixture runs the form modally and answers it from a
// timer.
const QString kUpper = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kLower = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString kDigits = QStringLiteral("0123456789");
// Fourteen characters, the doubled backslash being one. This string and the next are also the
// texts the form is expected to show in its symbol edits after a reset to the system defaults.
const QString kSymbolsA = QStringLiteral("!#$%&+-_=\\@;.?");
const QString kSymbolsB = QStringLiteral("~^*(){}[]|:<>/");
// The common tail of the three candidate errors; the tests put the word for the position in front
// of it.
const QString kMissingCandidates = QStringLiteral("の文字種候補を追加してください。");

// True for an empty text, so callers check the password's size or that it is not empty first;
// otherwise a failed generation would pass.
bool allIn(const QString &text, const QString &alphabet)
{
    for (QChar c : text) {
        if (!alphabet.contains(c))
            return false;
    }
    return true;
}

// False for an empty text, the opposite of allIn.
bool anyIn(const QString &text, const QString &alphabet)
{
    for (QChar c : text) {
        if (alphabet.contains(c))
            return true;
    }
    return false;
}

} // namespace

class GenPass : public TempDirTest
{
protected:
    void SetUp() override
    {
        form = std::make_unique<TFormGenPass>(iniFile());
        // The form draws from the fixture's seeded generator, so a failing password comes up again
        // on the next run.
        form->SetRandomGenerator(&random);
    }
    // Destroys the form while the generator it was given and the scripted services still exist.
    void TearDown() override { form.reset(); }

    QString iniFile() const { return path(QStringLiteral("Quillet3.usi")); }

    // Calls the click handler directly and returns what the password edit shows afterwards. A
    // failed generation gives an empty string, with the reason left in StatusText.
    QString generate(const QString &length)
    {
        form->edSize->setText(length);
        form->BtnGenPassClick();
        return form->edPassword->text();
    }

    // Sets the whole column: listed classes are ticked and the others cleared, so {} clears it.
    // Classes 1, 2 and 3 are upper case, lower case and digits; 5 and 6 are the two editable
    // symbol groups.
    void setColumn(int position, std::initializer_list<int> ticked)
    {
        for (int charClass : TFormGenPass::kClasses)
            form->CheckBox(position, charClass)
                ->setChecked(std::find(ticked.begin(), ticked.end(), charClass) != ticked.end());
    }

    ScriptedServices scripted;
    // Declared before the form, so it is destroyed after it.
    QRandomGenerator random {20240601u};
    std::unique_ptr<TFormGenPass> form;
};

TEST_F(GenPass, LengthsWithinFourToFortyFollowThePositionRules)
{
    // Both ends of the allowed range, and a length above the 20 where the arrows stop.
    for (const QString &length : {QStringLiteral("4"), QStringLiteral("30"), QStringLiteral("40")}) {
        const QString password = generate(length);
        ASSERT_EQ(password.size(), length.toInt()) << length.toStdString();
        EXPECT_TRUE(allIn(password.left(1), kUpper + kLower)) << password.toStdString();
        // Everything between the first and last characters: for length 4 that is the two
        // characters at indexes 1 and 2.
        EXPECT_TRUE(allIn(password.mid(1, password.size() - 2), kUpper + kLower + kDigits + kSymbolsA))
            << password.toStdString();
        // Under the initial rules the last character may be a digit but not a symbol, and the
        // first may be neither.
        EXPECT_TRUE(allIn(password.right(1), kUpper + kLower + kDigits)) << password.toStdString();
        EXPECT_EQ(form->StatusText(), QString());
    }
    EXPECT_EQ(DialogService::script().beepCount(), 0);
}

TEST_F(GenPass, BadLengthsBeepShowWhyAndEmptyThePassword)
{
    struct Case
    {
        QString length;
        QString status;
    };
    // 3 and 41 lie just outside the range. "-8" does parse as an integer, so it gets the range
    // message; text that does not parse is quoted in the message, even when it is empty.
    const Case cases[] = {
        {QStringLiteral("3"), QStringLiteral("桁数が範囲外です")},
        {QStringLiteral("41"), QStringLiteral("桁数が範囲外です")},
        {QStringLiteral("-8"), QStringLiteral("桁数が範囲外です")},
        {QStringLiteral("abc"), QStringLiteral("「abc」は整数ではありません")},
        {QStringLiteral(""), QStringLiteral("「」は整数ではありません")},
    };
    int beeps = 0;
    for (const Case &c : cases) {
        // A good password goes in first, so the empty field checked next shows that the failure
        // cleared it. This generation must not beep either, since the count may rise by only one
        // per case.
        ASSERT_EQ(generate(QStringLiteral("8")).size(), 8);
        EXPECT_EQ(generate(c.length), QString()) << c.length.toStdString();
        EXPECT_EQ(form->StatusText(), c.status) << c.length.toStdString();
        EXPECT_EQ(DialogService::script().beepCount(), ++beeps);
    }
}

TEST_F(GenPass, TooFewCandidatesNameThePosition)
{
    // Every first-position box clear: the first position fails, whatever the others hold.
    setColumn(TFormGenPass::cpFirst, {});
    // The other two columns are fully ticked, so only the first position can be at fault.
    setColumn(TFormGenPass::cpMiddle, {1, 2, 3, 5, 6});
    setColumn(TFormGenPass::cpLast, {1, 2, 3, 5, 6});
    EXPECT_EQ(generate(QStringLiteral("8")), QString());
    EXPECT_EQ(form->StatusText(), QStringLiteral("先頭") + kMissingCandidates);

    // Only symbol group A in the middle, cut to two characters.
    setColumn(TFormGenPass::cpFirst, {1});
    // Two characters are below the minimum of six, and with the other classes clear there is
    // nothing to merge them with.
    setColumn(TFormGenPass::cpMiddle, {5});
    form->edSymbolsA->setText(QStringLiteral("!#"));
    EXPECT_EQ(generate(QStringLiteral("8")), QString());
    EXPECT_EQ(form->StatusText(), QStringLiteral("中間") + kMissingCandidates);

    // The last position: only digits would do, but they are clear.
    setColumn(TFormGenPass::cpMiddle, {1});
    setColumn(TFormGenPass::cpLast, {5});
    EXPECT_EQ(generate(QStringLiteral("8")), QString());
    EXPECT_EQ(form->StatusText(), QStringLiteral("末尾") + kMissingCandidates);
    // One beep for each of the three failures.
    EXPECT_EQ(DialogService::script().beepCount(), 3);
}

TEST_F(GenPass, OnlyDigitsInTheMiddleGiveDigitMiddles)
{
    // Ten digits are enough to stand alone, and the turns of the clear classes pass on to them, so
    // each middle position draws from digits.
    setColumn(TFormGenPass::cpMiddle, {3});
    for (int draw = 0; draw < 200; ++draw) {
        // Runs through the lengths 4 to 40 in turn: draw 0 gives 4, draw 36 gives 40 and draw 37
        // starts again at 4.
        const QString password = generate(QString::number(4 + draw % 37));
        // Stops here on a failed generation, because allIn would accept the empty middle of an
        // empty password.
        ASSERT_FALSE(password.isEmpty()) << form->StatusText().toStdString();
        EXPECT_TRUE(allIn(password.mid(1, password.size() - 2), kDigits)) << password.toStdString();
    }
}

// Successive middle characters start at successive classes (upper, lower, digits, symbols); a class
// with fewer than six characters, or a clear one, is merged with the classes after it.
TEST_F(GenPass, MiddleCandidatesRotateThroughTheClasses)
{
    struct Case
    {
        const char *what;
        std::initializer_list<int> middle;
        QString symbolsA;
        QStringList cycle; // the candidates of four successive middle positions, from class 0
    };
    // With "!#" the symbol turn has two characters, so it goes on round to upper case and offers
    // 28. With group B ticked as well it has 2 + 14 = 16, enough to stop before upper case. In the
    // last case three characters are all there is, still fewer than six after merging; its empty
    // strings mark that an exception is expected.
    const Case cases[] = {
        {"initial rules", {1, 2, 3, 5}, kSymbolsA, {kUpper, kLower, kDigits, kSymbolsA}},
        {"short symbols join the upper case", {1, 2, 3, 5}, QStringLiteral("!#"),
            {kUpper, kLower, kDigits, QStringLiteral("!#") + kUpper}},
        {"a clear class passes its turn", {1, 3, 5}, kSymbolsA, {kUpper, kDigits, kDigits, kSymbolsA}},
        {"both symbol groups together", {1, 2, 3, 5, 6}, QStringLiteral("!#"),
            {kUpper, kLower, kDigits, QStringLiteral("!#") + kSymbolsB}},
        {"everything short merges", {5}, QStringLiteral("!#$"),
            {QStringLiteral("!#$"), QString(), QString(), QString()}},
    };
    for (const Case &c : cases) {
        setColumn(TFormGenPass::cpMiddle, c.middle);
        form->edSymbolsA->setText(c.symbolsA);
        // With a length of 10, positions 1 to 4 are all middle positions, so four calls cover one
        // full turn of the classes.
        const int n = 10;
        if (c.cycle[1].isEmpty()) {
            EXPECT_THROW(form->BuildCandidates(1, n), std::exception) << c.what;
            continue;
        }
        // The phase is drawn for each generation; find where class 0 falls and walk on from there.
        QStringList seen;
        for (int i = 1; i <= 4; ++i)
            seen << form->BuildCandidates(i, n);
        // Position i starts at class (i + BaseShift) % 4, and seen[0] belongs to position 1. With
        // a shift of 2, position 1 is class 3 and the phase is (4 - 3) % 4 = 1, so seen[1],
        // position 2, is class 0. The outer remainder turns 4 into 0 when position 1 is itself
        // class 0.
        const int phase = (4 - (1 + form->BaseShift()) % 4) % 4; // index into seen of class 0
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(seen[(phase + k) % 4], c.cycle[k]) << c.what << " class " << k;
    }
}

TEST_F(GenPass, InitialRulesPutEveryClassAmongTheMiddleCharacters)
{
    for (int draw = 0; draw < 3000; ++draw) {
        // Lengths 6 to 40. Six is the shortest that leaves four middle characters, one turn for
        // each class; 4 and 5 leave only two and three and cannot hold all of them.
        const QString password = generate(QString::number(6 + draw % 35));
        ASSERT_FALSE(password.isEmpty());
        const QString middle = password.mid(1, password.size() - 2);
        // This holds for each draw, not just on average, because the classes take turns and none
        // of the initial ones is short enough to be merged.
        ASSERT_TRUE(
            anyIn(middle, kUpper) && anyIn(middle, kLower) && anyIn(middle, kDigits) && anyIn(middle, kSymbolsA))
            << password.toStdString();
        ASSERT_TRUE(allIn(password.left(1), kUpper + kLower)) << password.toStdString();
        ASSERT_TRUE(allIn(password.right(1), kUpper + kLower + kDigits)) << password.toStdString();
    }
}

// The first character is drawn uniformly over all 52 letters. Chi-square with 51 degrees of
// freedom: P(X > 114.08) = 1e-6, so a correct generator fails this less than once in a million
// runs. It uses the program's own generator, as a password does.
TEST_F(GenPass, FirstCharactersAreUniformOverTheirCandidates)
{
    form->SetRandomGenerator(nullptr);
    const QString candidates = kUpper + kLower;
    // The expected count for each letter, giving 52,000 draws in all.
    const int perCandidate = 1000;
    const int draws = perCandidate * int(candidates.size());
    std::map<QChar, int> counts;
    // The shortest allowed length, since only the first character is counted.
    form->edSize->setText(QStringLiteral("4"));
    for (int d = 0; d < draws; ++d) {
        form->BtnGenPassClick();
        ++counts[form->edPassword->text().at(0)];
    }
    // All 52 letters must have turned up. Should some other character make up the number, the
    // missing letter would add 1000 to the sum below and fail the limit.
    ASSERT_EQ(counts.size(), size_t(candidates.size()));
    double chi2 = 0;
    for (QChar c : candidates) {
        const double diff = counts[c] - perCandidate;
        // A letter drawn 1030 times adds 30 * 30 / 1000 = 0.9.
        chi2 += diff * diff / perCandidate;
    }
    EXPECT_LT(chi2, 114.08);
}

TEST_F(GenPass, ColumnToggleTicksAllThenClearsAll)
{
    struct Case
    {
        QAction *item;
        int position;
    };
    for (const Case &c :
        {Case {form->MnuFstSelectAll, 0}, Case {form->MnuMdlSelectAll, 1}, Case {form->MnuLstSelectAll, 2}}) {
        EXPECT_EQ(c.item->text(), QStringLiteral("すべて選択/解除"));
        // Leaves at least one box clear, so the first trigger has to tick the whole column
        // whatever was ticked before; the second meets a full column and clears it.
        form->CheckBox(c.position, 3)->setChecked(false);
        c.item->trigger();
        for (int charClass : TFormGenPass::kClasses)
            EXPECT_TRUE(form->CheckBox(c.position, charClass)->isChecked()) << c.position << charClass;
        c.item->trigger();
        for (int charClass : TFormGenPass::kClasses)
            EXPECT_FALSE(form->CheckBox(c.position, charClass)->isChecked()) << c.position << charClass;
    }
}

TEST_F(GenPass, SavedRulesComeBackAndSystemDefaultsStayApart)
{
    form->edSize->setText(QStringLiteral("30"));
    setColumn(0, {1, 3});
    setColumn(1, {2, 6});
    setColumn(2, {5});
    // A backslash, an inner space and a semicolon, which many INI readers take as the start of a
    // comment, must all survive the file.
    form->edSymbolsA->setText(QStringLiteral("\\@ ;"));
    // The repeated character has to come back as typed, not reduced to one.
    form->edSymbolsB->setText(QStringLiteral("~~<>"));
    form->BtnSaveUserDef->click();
    EXPECT_EQ(form->StatusText(), QStringLiteral("ﾙｰﾙを保存しました。"));
    {
        // Reads the file through a separate object, so the checks see what was written and not
        // what the form holds.
        TIniFile ini(iniFile());
        // Both the key names and their order are fixed. The two digits are position and class:
        // CheckBox03 is digits in the first column, ticked above, and CheckBox02 is lower case
        // there, left clear.
        EXPECT_EQ(ini.ReadSection(QStringLiteral("PWRULES")),
            QStringList({"PWSize", "CheckBox01", "CheckBox02", "CheckBox03", "CheckBox11", "CheckBox12", "CheckBox13",
                "CheckBox21", "CheckBox22", "CheckBox23", "CheckBox05", "CheckBox06", "CheckBox15", "CheckBox16",
                "CheckBox25", "CheckBox26", "SymbolsA", "SymbolsB"}));
        EXPECT_EQ(ini.ReadString(QStringLiteral("PWRULES"), QStringLiteral("CheckBox03"), QString()), "1");
        EXPECT_EQ(ini.ReadString(QStringLiteral("PWRULES"), QStringLiteral("CheckBox02"), QString()), "0");
    }

    // Change everything, then restore the saved rules.
    form->BtnResetToSysDef->click();
    EXPECT_EQ(form->StatusText(), QStringLiteral("ﾙｰﾙをｼｽﾃﾑ初期値に戻しました。"));
    EXPECT_EQ(form->edSize->text(), QStringLiteral("8"));
    EXPECT_EQ(form->edSymbolsA->text(), kSymbolsA);
    EXPECT_EQ(form->edSymbolsB->text(), kSymbolsB);
    // Indexed by position, then class; indexes 0 and 4 only pad the rows, as no box has those
    // classes.
    const bool initial[3][7] = {{0, 1, 1, 0, 0, 0, 0}, {0, 1, 1, 1, 0, 1, 0}, {0, 1, 1, 1, 0, 0, 0}};
    for (int p = 0; p < 3; ++p) {
        for (int charClass : TFormGenPass::kClasses)
            EXPECT_EQ(form->CheckBox(p, charClass)->isChecked(), initial[p][charClass]) << p << charClass;
    }
    // The reset changes the form only; the saved length is still in the file, ready for the
    // restore below.
    EXPECT_EQ(TIniFile(iniFile()).ReadString(QStringLiteral("PWRULES"), QStringLiteral("PWSize"), QString()), "30");

    // Cancelling must leave the defaults on screen, so the length stays 8.
    DialogService::script().queueAnswer(mrCancel);
    form->BtnResetToUserDef->click();
    EXPECT_EQ(form->edSize->text(), QStringLiteral("8"));

    DialogService::script().queueAnswer(mrOk);
    form->BtnResetToUserDef->click();
    const ShownDialog &asked = DialogService::script().dialogs().last();
    EXPECT_EQ(asked.text, QStringLiteral("ﾙｰﾙをﾕｰｻﾞ設定に戻します。\r\nﾕｰｻﾞ設定がない項目は変更されません。"));
    EXPECT_EQ(asked.buttons, mbOK | mbCancel);
    EXPECT_EQ(asked.position, poScreenCenter);
    EXPECT_EQ(form->StatusText(), QStringLiteral("保存されたﾙｰﾙを復元しました。"));
    EXPECT_EQ(form->edSize->text(), QStringLiteral("30")); // shown as saved, beyond the arrows' 20
    EXPECT_EQ(form->edSymbolsA->text(), QStringLiteral("\\@ ;"));
    EXPECT_EQ(form->edSymbolsB->text(), QStringLiteral("~~<>"));
    // The three setColumn calls from the start of the test, in the same layout as the table above.
    const bool saved[3][7] = {{0, 1, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 1, 0}};
    for (int p = 0; p < 3; ++p) {
        for (int charClass : TFormGenPass::kClasses)
            EXPECT_EQ(form->CheckBox(p, charClass)->isChecked(), saved[p][charClass]) << p << charClass;
    }

    // A new dialog (a new run) starts from the defaults overlaid with the saved rules.
    TFormGenPass next(iniFile());
    EXPECT_EQ(next.edSize->text(), QStringLiteral("30"));
    EXPECT_TRUE(next.CheckBox(1, 6)->isChecked());
    EXPECT_EQ(next.edSymbolsA->text(), QStringLiteral("\\@ ;"));
}

TEST_F(GenPass, RestoringWithoutSavedRulesChangesNothing)
{
    // Creates a settings file without a rules section, so the restore has a file to open but no
    // rule to find in it.
    TIniFile(iniFile()).WriteString(QStringLiteral("OPTIONS"), QStringLiteral("CopyMode"), QStringLiteral("1"));
    // The length, the middle column and the symbols all differ from the defaults, so a restore
    // that fell back to those would show.
    form->edSize->setText(QStringLiteral("12"));
    setColumn(1, {6});
    form->edSymbolsB->setText(QStringLiteral("+-*/+-"));
    DialogService::script().queueAnswer(mrOk);
    form->BtnResetToUserDef->click();
    EXPECT_EQ(form->edSize->text(), QStringLiteral("12"));
    EXPECT_TRUE(form->CheckBox(1, 6)->isChecked());
    EXPECT_FALSE(form->CheckBox(1, 1)->isChecked());
    EXPECT_EQ(form->edSymbolsB->text(), QStringLiteral("+-*/+-"));
}

TEST_F(GenPass, FailedSavesSayISoAndReportNoSuccess)
{
    const QString failed = QStringLiteral(" -- system error : failed to save password rules.");
    // A length that is not a number: nothing is written.
    form->edSize->setText(QStringLiteral("x"));
    form->BtnSaveUserDef->click();
    EXPECT_EQ(DialogService::script().dialogs().last().text, failed);
    EXPECT_EQ(form->StatusText(), QString());
    EXPECT_FALSE(QFileInfo::exists(iniFile()));

    // A settings file that cannot be written.
    TFormGenPass lost(path(QStringLiteral("missing/Quillet3.usi")));
    lost.BtnSaveUserDef->click();
    EXPECT_EQ(DialogService::script().dialogs().last().text, failed);
    EXPECT_EQ(lost.StatusText(), QString());
}

TEST_F(GenPass, UnreadableRulesAreReported)
{
    // The constructor reads the saved rules, so building the form on this path is enough to bring
    // up the error; the form still opens with the default length of 8.
    QDir(tmp.path()).mkdir(QStringLiteral("folder.usi")); // exists, but is no file
    TFormGenPass broken(path(QStringLiteral("folder.usi")));
    ASSERT_FALSE(DialogService::script().dialogs().isEmpty());
    EXPECT_EQ(DialogService::script().dialogs().last().text,
        QStringLiteral(" -- system error : failed to read password rules."));
    EXPECT_EQ(broken.edSize->text(), QStringLiteral("8"));
}

TEST_F(GenPass, UpDownSpinsFromTheTypedLengthWithinFourToTwenty)
{
    form->edSize->setText(QStringLiteral("19"));
    form->UpDown1->StepBy(1);
    EXPECT_EQ(form->edSize->text(), QStringLiteral("20"));
    form->UpDown1->StepBy(1);
    EXPECT_EQ(form->edSize->text(), QStringLiteral("20"));
    // A typed length above the arrows' range counts as its upper end: 35 steps down to 19, not to
    // 34.
    form->edSize->setText(QStringLiteral("35"));
    form->UpDown1->StepBy(-1);
    EXPECT_EQ(form->edSize->text(), QStringLiteral("19"));
    form->edSize->setText(QStringLiteral("4"));
    form->UpDown1->StepBy(-1);
    EXPECT_EQ(form->edSize->text(), QStringLiteral("4"));
}

TEST_F(GenPass, CopyPutsThePasswordOnTheClipboardEvenWhenEmpty)
{
    const QString password = generate(QStringLiteral("10"));
    form->btnCopy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), password);
    // Copying an empty field must replace the password put on the clipboard just before, not leave
    // it there.
    form->edPassword->clear();
    form->btnCopy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
    EXPECT_TRUE(DialogService::script().dialogs().isEmpty());
}

// Execute against the single generator, answered from inside its modal loop.
class GenPassExecute : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner = std::make_unique<QWidget>();
        TFormGenPass::SetOwner(owner.get(), tmp.filePath(QStringLiteral("Quillet3.usi")));
    }
    void TearDown() override
    {
        // The generator outlives each Execute, so it is deleted here, before its owner widget
        // goes; deleting null is harmless if a test never opened it. Clearing the owner afterwards
        // keeps this test's widget and path out of the next one.
        delete TFormGenPass::Instance();
        TFormGenPass::SetOwner(nullptr, QString());
    }

    // Runs Execute; while it is open, optionally generates, then presses the button.
    QString run(bool generate, QPushButton *TFormGenPass::*button)
    {
        // Execute does not return until the form closes, so the steps are queued first and run
        // once its event loop starts. The button arrives as a pointer to member because the form
        // may not exist yet when run is called.
        QTimer::singleShot(0, [generate, button] {
            TFormGenPass *form = TFormGenPass::Instance();
            ASSERT_TRUE(form && form->isVisible());
            // The form is reused between openings, but each opening must start without the
            // previous password.
            EXPECT_EQ(form->edPassword->text(), QString());
            if (generate)
                form->BtnGenPass->click();
            (form->*button)->click();
        });
        return TFormGenPass::Execute(owner.get());
    }

    QTemporaryDir tmp;
    ScriptedServices scripted;
    std::unique_ptr<QWidget> owner;
};

TEST_F(GenPassExecute, ReturnsThePasswordOnlyWhenAdopted)
{
    const QString adopted = run(true, &TFormGenPass::BtnOK);
    // Eight is the default length, as this fixture's settings file has not been written.
    EXPECT_EQ(adopted.size(), 8);
    EXPECT_EQ(run(true, &TFormGenPass::BtnCancel), QString());
    EXPECT_EQ(run(false, &TFormGenPass::BtnOK), QString()); // adopted before anything was generated

    // The rules on screen carry over to the next opening.
    TFormGenPass::Instance()->edSize->setText(QStringLiteral("17"));
    EXPECT_EQ(run(true, &TFormGenPass::BtnOK).size(), 17);
}
