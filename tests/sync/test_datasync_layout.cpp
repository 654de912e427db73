// The sync dialog as the user first sees it: opened from the window menu, its texts, hints and
// the button groups.

#include "UiFixture.h"
#include "UnitDataSync.h"
#include "UnitGenPass.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

// Checks the sync dialog on top of a running main window: its texts and hints, which buttons are
// enabled, the host fields, and the zip password field with its generator. SetUp writes a small
// data file and starts the program. A test may then preset fields of form, and it hands its checks
// to whileOpen, which triggers the window menu's action and runs them from a timer while the
// dialog is up. The checks must leave the dialog open, because whileOpen clicks the close button
// itself. Answers to message boxes are queued in DialogService's script before the click that
// asks.
class DataSyncLayout : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        writeDataFile({{1, 0, QStringLiteral("G")}, {2, 1, QStringLiteral("E"), true}});
        start();
    }

    // Opens the dialog through the window menu's action and runs check while it shows.
    void whileOpen(const std::function<void(TFormDataSync &)> &check)
    {
        // The zero timer is queued before trigger() and fires in the event loop that runs inside
        // it. The test relies on trigger() blocking until the dialog closes: ran is read straight
        // afterwards, and the lambda holds references to locals of this method.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            TFormDataSync *dialog = TFormDataSync::Instance();
            EXPECT_TRUE(dialog && dialog->isVisible());
            if (dialog) {
                check(*dialog);
                // A failed ASSERT inside check returns from check alone, so control still arrives
                // here and the dialog is closed. Without that click trigger() would not come back.
                // A false ran therefore means that no dialog was found, not that a check failed.
                ran = true;
                dialog->btnCloseT->click();
            }
        });
        form->ActionSyncData->trigger();
        EXPECT_TRUE(ran);
        EXPECT_EQ(TFormDataSync::Instance(), nullptr); // destroyed after each opening
    }

    // The search is recursive, so the widget passed in sets the scope: a tab page gives the labels
    // of that page, the dialog gives those of both tabs and of the area around them.
    static QStringList labelTexts(QWidget *w)
    {
        QStringList texts;
        for (QLabel *l : w->findChildren<QLabel *>())
            texts << l->text();
        return texts;
    }
};

TEST_F(DataSyncLayout, WindowMenuOpensTheDialogWithItsTextsAndHints)
{
    whileOpen([](TFormDataSync &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("データ同期"));
        EXPECT_EQ(d.btnCloseT->text(), QStringLiteral("閉じる"));
        EXPECT_EQ(d.btnCloseT->toolTip(), QStringLiteral("切断して閉じる"));
        ASSERT_EQ(d.pcMedia->count(), 2);
        EXPECT_EQ(d.pcMedia->tabText(0), QStringLiteral("ファイルで同期"));
        EXPECT_EQ(d.pcMedia->tabText(1), QStringLiteral("FTPで同期"));
        EXPECT_EQ(d.pcMedia->currentWidget(), d.tsFileSync);
        // Compares the whole list, so a second label on the file tab would fail. The dialog-wide
        // check below merely looks for each text and tolerates extra labels and a different order.
        EXPECT_EQ(labelTexts(d.tsFileSync), QStringList {QStringLiteral("ファイルを開きます。")});

        const QStringList texts = labelTexts(&d);
        for (const char *text : {"データ同期", "パスワード", "空白の場合は既定値で保護されます。", "FTPサーバ情報",
                 "同期操作の前にFTPサーバに接続し、使用するフォルダーを選択してください。", "ホストアドレス",
                 "ユーザＩＤ", "ホストフォルダ", "ホストフォルダー選択", "・・・"})
            EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;

        EXPECT_EQ(d.edZipPass->toolTip(), QStringLiteral("ダブルクリックでマスクする/しないを切替え"));
        EXPECT_EQ(d.edZipPass->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(d.edZipPass->text().isEmpty());
        EXPECT_EQ(d.btnGenPass->toolTip(), QStringLiteral("パスワード生成"));

        // Pairs caption and hint so that one comparison covers both and a failure prints the two
        // together.
        const auto button = [](QPushButton *b) { return std::make_pair(b->text(), b->toolTip()); };
        EXPECT_EQ(button(d.btnUpload),
            std::make_pair(QStringLiteral("エクスポート"), QStringLiteral("現在のデータから同期ﾃﾞｰﾀを作成")));
        EXPECT_EQ(button(d.btnDnLoad),
            std::make_pair(QStringLiteral("インポート"), QStringLiteral("現在のデータを同期データで置き換え")));
        EXPECT_EQ(button(d.btnReload),
            std::make_pair(
                QStringLiteral("取込みのみ"), QStringLiteral("ダウンロード/読み込み済みの同期データで置き換え")));
        EXPECT_EQ(button(d.btnDelete),
            std::make_pair(QStringLiteral("削除"), QStringLiteral("サーバ上の同期ファイルを削除します")));
        EXPECT_EQ(d.btnConnect->text(), QStringLiteral("接続"));
        EXPECT_EQ(d.btnCancel->text(), QStringLiteral("中止"));
        EXPECT_EQ(d.cbHostInfo->text(), QStringLiteral("ホスト情報を保存する"));
        EXPECT_EQ(d.cbHostInfo->toolTip(), QStringLiteral("ホスト情報が設定ファイルに保存・復元されます"));
        EXPECT_TRUE(d.cbHostInfo->isChecked());
        EXPECT_EQ(d.edPassword->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(d.edHostFolder->isReadOnly());
        EXPECT_EQ(d.TaskName->text(), QStringLiteral("・・・"));
        EXPECT_EQ(d.ProgressBar1->value(), 0);
        EXPECT_FALSE(d.TreeView1->isEnabled());
        EXPECT_TRUE(d.StatusBar1->isVisible());
    });
}

TEST_F(DataSyncLayout, ButtonGroupsIdleAndBusy)
{
    whileOpen([](TFormDataSync &d) {
        for (QPushButton *b : {d.btnConnect, d.btnDnLoad, d.btnDelete, d.btnReload, d.btnUpload})
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_FALSE(d.btnCancel->isEnabled());

        // False is the busy state: the five action buttons go off and Cancel goes on. The password
        // generator and the close button belong to neither group and stay usable.
        d.EnableButtons(false);
        for (QPushButton *b : {d.btnConnect, d.btnDnLoad, d.btnDelete, d.btnReload, d.btnUpload})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(d.btnCancel->isEnabled());
        EXPECT_TRUE(d.btnGenPass->isEnabled());
        EXPECT_TRUE(d.btnCloseT->isEnabled());

        d.EnableButtons(true);
        EXPECT_TRUE(d.btnUpload->isEnabled());
        EXPECT_FALSE(d.btnCancel->isEnabled());
    });
}

TEST_F(DataSyncLayout, HostFieldsComeFromTheMainWindowAndTheTabFromUseFtp)
{
    // These are set before the dialog opens because it takes them over on opening. The flag is
    // true here so that the change to false, checked after closing, can be seen.
    form->pUseFTP = true;
    form->pHostAddr = QStringLiteral("ftp.example.org");
    form->pUserID = QStringLiteral("user");
    form->pPassword = QStringLiteral("secret");
    form->pSyncFolder = QStringLiteral("/backup/");
    whileOpen([](TFormDataSync &d) {
        EXPECT_EQ(d.pcMedia->currentWidget(), d.tsFTPSync);
        EXPECT_EQ(d.edHostAddr->text(), QStringLiteral("ftp.example.org"));
        EXPECT_EQ(d.edUserID->text(), QStringLiteral("user"));
        EXPECT_EQ(d.edPassword->text(), QStringLiteral("secret"));
        EXPECT_EQ(d.edHostFolder->text(), QStringLiteral("/backup/"));
        EXPECT_EQ(d.fZipFNam, QStringLiteral("Quillet3data.zip"));
        // Has to happen inside the check, before whileOpen clicks the close button, since closing
        // writes the current tab back to pUseFTP.
        d.pcMedia->setCurrentWidget(d.tsFileSync);
    });
    EXPECT_FALSE(form->pUseFTP); // the tab active at closing
}

TEST_F(DataSyncLayout, PasswordFieldDoubleClickTogglesTheMask)
{
    whileOpen([](TFormDataSync &d) {
        const QPoint middle = d.edZipPass->rect().center();
        // A click followed by a double-click imitates one double-click by the user. The pair must
        // flip the mode exactly once: Password becomes Normal, and the second pair brings Password
        // back.
        QTest::mouseClick(d.edZipPass, Qt::LeftButton, {}, middle);
        QTest::mouseDClick(d.edZipPass, Qt::LeftButton, {}, middle);
        EXPECT_EQ(d.edZipPass->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(d.edZipPass, Qt::LeftButton, {}, middle);
        QTest::mouseDClick(d.edZipPass, Qt::LeftButton, {}, middle);
        EXPECT_EQ(d.edZipPass->echoMode(), QLineEdit::Password);
    });
}

TEST_F(DataSyncLayout, GeneratorButtonFillsThePasswordAskingBeforeReplacingOne)
{
    // Runs the generator from btnGenPass; while it shows, generate and close with the button.
    const auto generate = [](TFormDataSync &d, QPushButton *TFormGenPass::*button) {
        // Filled by the timer through a reference, so the click on btnGenPass below must block
        // until the generator window is closed. If the generator does not show, the ASSERT leaves
        // the timer's lambda and the result stays empty.
        QString shown;
        QTimer::singleShot(0, [&shown, button] {
            TFormGenPass *generator = TFormGenPass::Instance();
            ASSERT_TRUE(generator && generator->isVisible());
            generator->BtnGenPass->click();
            // Read before the closing button is clicked, because the generator object need not
            // outlive that click.
            shown = generator->edPassword->text();
            (generator->*button)->click();
        });
        d.btnGenPass->click();
        return shown;
    };
    whileOpen([&](TFormDataSync &d) {
        generate(d, &TFormGenPass::BtnCancel);
        EXPECT_EQ(d.edZipPass->text(), QString()); // an empty result changes nothing

        const QString first = generate(d, &TFormGenPass::BtnOK);
        // Without this check an empty password would equal an empty field, and the next comparison
        // would prove nothing.
        ASSERT_FALSE(first.isEmpty());
        EXPECT_EQ(d.edZipPass->text(), first); // an empty field is filled without a question
        EXPECT_TRUE(DialogService::script().dialogs().isEmpty());

        generate(d, &TFormGenPass::BtnOK); // unanswered question: Cancel
        ASSERT_EQ(DialogService::script().dialogs().size(), 1);
        const ShownDialog &asked = DialogService::script().dialogs().first();
        EXPECT_EQ(asked.text, QStringLiteral("ﾊﾟｽﾜｰﾄﾞを置き換えますか?"));
        EXPECT_EQ(asked.buttons, mbOK | mbCancel);
        EXPECT_EQ(asked.position, poScreenCenter);
        EXPECT_EQ(d.edZipPass->text(), first);

        // Queued before generate() runs, because the question comes up during the click inside it.
        // With mrOk the new password replaces the first one.
        DialogService::script().queueAnswer(mrOk);
        const QString second = generate(d, &TFormGenPass::BtnOK);
        EXPECT_EQ(d.edZipPass->text(), second);
    });
}
