// Qt's own dialogs speak Japanese: its translations are loaded by name, whatever the locale.

#include "QuilletApplication.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// findChildren() searches all levels, so buttons nested inside a button box are found too.
// Captions keep their mnemonics, as in 保存(&S).
QStringList buttonTexts(const QWidget &dialog)
{
    QStringList texts;
    for (const QPushButton *button : dialog.findChildren<QPushButton *>())
        texts << button->text();
    return texts;
}

} // namespace

TEST(QtTranslations, StandardDialogsSpeakJapaneseOnAMachineOfAnotherLocale)
{
    // A default-constructed QLocale copies the current default, which is put back at the end.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Has to come before the dialogs are built, since they take their texts while being
    // constructed.
    QTranslator *translator = QuilletApplication::InstallQtTranslations();
    ASSERT_NE(translator, nullptr) << "qtbase_ja.qm is missing: run scripts/install-deps.sh";

    QFileDialog files;
    // A native dialog would have no Qt labels or buttons to search.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_EQ(files.findChild<QLabel *>(QStringLiteral("fileNameLabel"))->text(), QStringLiteral("ファイル名(&N):"));
    EXPECT_EQ(files.findChild<QLabel *>(QStringLiteral("fileTypeLabel"))->text(), QStringLiteral("ファイルの種類:"));
    EXPECT_TRUE(buttonTexts(files).contains(QStringLiteral("保存(&S)"))) << buttonTexts(files).join(u',').toStdString();
    EXPECT_TRUE(buttonTexts(files).contains(QStringLiteral("キャンセル")));

    QColorDialog colours;
    colours.setOption(QColorDialog::DontUseNativeDialog);
    EXPECT_TRUE(buttonTexts(colours).contains(QStringLiteral("カスタムカラーに追加(&A)")));
    EXPECT_TRUE(buttonTexts(colours).contains(QStringLiteral("キャンセル")));

    // The test owns the translator and takes it out again, so later tests see untranslated texts.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    QLocale::setDefault(before);
}
