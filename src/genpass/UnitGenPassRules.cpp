// Generating a password from the rules, and keeping the rules in the settings file.

#include "UnitGenPass.h"

#include "DialogService.h"
#include "QuilletError.h"
#include "TIniFile.h"
#include "TUpDown.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRandomGenerator>

namespace {

// The section and key names are the format of the saved rules. LoadRules leaves a control
// unchanged when its key is missing, so after a renaming, older saved values would be passed over
// without a message.
const QString kSection = QStringLiteral("PWRULES");
const QString kSizeKey = QStringLiteral("PWSize");
const QString kSymbolsAKey = QStringLiteral("SymbolsA");
const QString kSymbolsBKey = QStringLiteral("SymbolsB");

// The order in which the box keys are written.
constexpr int kBoxKeys[][2] = {
    {0, 1},
    {0, 2},
    {0, 3},
    {1, 1},
    {1, 2},
    {1, 3},
    {2, 1},
    {2, 2},
    {2, 3},
    {0, 5},
    {0, 6},
    {1, 5},
    {1, 6},
    {2, 5},
    {2, 6},
};

// Gives "CheckBox03" for position 0 and class 3. Saving and loading both take their keys from
// here, so they cannot drift apart.
QString boxKey(int position, int charClass)
{
    return QStringLiteral("CheckBox%1%2").arg(position).arg(charClass);
}

QString positionName(int position)
{
    switch (position) {
    case TFormGenPass::cpFirst:
        return QStringLiteral("先頭");
    case TFormGenPass::cpLast:
        return QStringLiteral("末尾");
    default:
        return QStringLiteral("中間");
    }
}

// Characters are counted and drawn as whole code points, so that a symbol outside the basic
// plane is never split into half a surrogate pair.
qsizetype characterCount(const QString &text)
{
    return text.toUcs4().size();
}

} // namespace

// Symbol groups are read from their edits at the moment of the call, so a change typed there
// counts for the next password without being saved. An unknown class adds no characters.
QString TFormGenPass::alphabet(int charClass) const
{
    switch (charClass) {
    case ccUpper:
        return QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    case ccLower:
        return QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    case ccDigit:
        return QStringLiteral("0123456789");
    case ccSymbolsA:
        return edSymbolsA->text();
    case ccSymbolsB:
        return edSymbolsB->text();
    default:
        return {};
    }
}

// Middle classes: 0 upper case, 1 lower case, 2 digits, 3 both symbol groups as ticked.
QString TFormGenPass::middleContribution(int k) const
{
    static constexpr int kMiddleClasses[3] = {ccUpper, ccLower, ccDigit};
    if (k < 3)
        return CheckBox(cpMiddle, kMiddleClasses[k])->isChecked() ? alphabet(kMiddleClasses[k]) : QString();
    QString symbols;
    if (CheckBox(cpMiddle, ccSymbolsA)->isChecked())
        symbols += alphabet(ccSymbolsA);
    if (CheckBox(cpMiddle, ccSymbolsB)->isChecked())
        symbols += alphabet(ccSymbolsB);
    return symbols;
}

// The first and last positions pool all their ticked classes. A middle position uses one class
// where it can: with rBaseShift 2, index 1 starts at (1 + 2) % 4 = 3, the symbols, index 2 at
// upper case and index 3 at lower case. If the symbols amount to just "!#", upper case is added
// and the pool has 28 characters.
QString TFormGenPass::BuildCandidates(int _i, int _n) const
{
    const int position = _i == 0 ? cpFirst : (_i == _n - 1 ? cpLast : cpMiddle);
    QString candidates;
    if (position != cpMiddle) {
        for (int charClass : kClasses) {
            if (CheckBox(position, charClass)->isChecked())
                candidates += alphabet(charClass);
        }
    } else {
        // Successive middle characters start at successive classes; a class too small to stand
        // alone is merged with the following ones.
        const int start = (_i + rBaseShift) % 4;
        int k = start;
        // The body must run before the test, because k equals start at the outset. Coming back to
        // start means that all four classes have been merged, which ends the loop even if the pool
        // is still too small; the check below then raises the error.
        do {
            candidates += middleContribution(k);
            k = (k + 1) % 4;
        } while (characterCount(candidates) < kMinCandidates && k != start);
    }
    if (characterCount(candidates) < kMinCandidates)
        throw QuilletError(positionName(position) + QStringLiteral("の文字種候補を追加してください。"));
    return candidates;
}

// Surrounding blanks are ignored, but the message quotes the text as typed. The range is not
// checked here; BtnGenPassClick does that for itself.
int TFormGenPass::sizeValue() const
{
    const QString text = edSize->text();
    const std::optional<int> n = TIniFile::parseInteger(text.trimmed());
    if (!n)
        throw QuilletError(QStringLiteral("「%1」は整数ではありません").arg(text));
    return *n;
}

void TFormGenPass::BtnGenPassClick()
{
    ShowStatus(QString());
    try {
        const int n = sizeValue();
        if (n < kMinLength || n > kMaxLength)
            throw QuilletError(QStringLiteral("桁数が範囲外です"));
        // Drawn once per password and kept for all its middle characters, so that neighbouring
        // ones step through the classes in turn. Drawing it inside the loop would break that
        // rotation.
        rBaseShift = int(rRandom->bounded(4u));
        QString password;
        for (int i = 0; i < n; ++i) {
            const QList<uint> candidates = BuildCandidates(i, n).toUcs4();
            // bounded excludes its upper limit, so the index stays within the list. The list is
            // not empty here, because BuildCandidates throws when it has fewer than kMinCandidates
            // characters.
            const char32_t c = candidates[qsizetype(rRandom->bounded(quint32(candidates.size())))];
            password += QString::fromUcs4(&c, 1);
        }
        // Shown once every character has been drawn. If a later position throws, the partial
        // password is dropped and the handler below clears the field, so an earlier password does
        // not stay beside the error message.
        edPassword->setText(password);
    } catch (const QuilletError &e) {
        MessageBeep();
        ShowStatus(e.message());
        edPassword->clear();
    }
}

bool TFormGenPass::SaveRules()
{
    try {
        TIniFile ini(rIniFileName);
        // The length is parsed before the first write, so an edit that holds no whole number ends
        // the save before any key is written. That case gives the same message box as a file
        // error.
        ini.WriteInteger(kSection, kSizeKey, sizeValue());
        for (const auto &key : kBoxKeys)
            ini.WriteBool(kSection, boxKey(key[0], key[1]), CheckBox(key[0], key[1])->isChecked());
        ini.WriteString(kSection, kSymbolsAKey, edSymbolsA->text());
        ini.WriteString(kSection, kSymbolsBKey, edSymbolsB->text());
    } catch (const QuilletError &) {
        ShowMessage(QStringLiteral(" -- system error : failed to save password rules."));
        return false;
    }
    ShowStatus(QStringLiteral("ﾙｰﾙを保存しました。"));
    return true;
}

bool TFormGenPass::LoadRules()
{
    try {
        TIniFile ini(rIniFileName);
        // A key that is not there leaves its control as it is; the length too, whatever is typed.
        if (const std::optional<int> size = TIniFile::parseInteger(ini.ReadString(kSection, kSizeKey, QString())))
            UpDown1->SetPosition(*size);
        // Uses the same table as SaveRules; a box missing from it would be neither saved nor
        // restored. The box's present state is passed as the default, which is how an absent key
        // leaves it alone.
        for (const auto &key : kBoxKeys) {
            QCheckBox *box = CheckBox(key[0], key[1]);
            box->setChecked(ini.ReadBool(kSection, boxKey(key[0], key[1]), box->isChecked()));
        }
        edSymbolsA->setText(ini.ReadString(kSection, kSymbolsAKey, edSymbolsA->text()));
        edSymbolsB->setText(ini.ReadString(kSection, kSymbolsBKey, edSymbolsB->text()));
    } catch (const QuilletError &) {
        ShowMessage(QStringLiteral(" -- system error : failed to read password rules."));
        return false;
    }
    return true;
}

void TFormGenPass::BtnSaveUserDefClick()
{
    SaveRules();
}

void TFormGenPass::BtnResetToUserDefClick()
{
    const TModalResult answer
        = MessageDlg(this, QStringLiteral("ﾙｰﾙをﾕｰｻﾞ設定に戻します。\r\nﾕｰｻﾞ設定がない項目は変更されません。"),
            mtConfirmation, mbOK | mbCancel, poScreenCenter);
    if (answer != mrOk)
        return;
    // LoadRules has already shown its own message on failure, so the status line is written on
    // success alone.
    if (LoadRules())
        ShowStatus(QStringLiteral("保存されたﾙｰﾙを復元しました。"));
}
