// The detail page's generator button: the generated password goes into the entry encrypted.

#include "UiFixture.h"
#include "UnitGenPass.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// Runs the main window's generator action on an entry and checks what reaches the data set. The
// file holds a group G and an entry E without a password, and E is selected before each test.
// runAction() queues the steps inside the generator and then triggers the action, which blocks
// until the generator closes. The tests then compare the shown password with the stored, encrypted
// one and look at the data set's state to tell a change from none.
class GenPassAction : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        writeDataFile({{1, 0, QStringLiteral("G")}, {2, 1, QStringLiteral("E"), true}});
        start();
        select(QStringLiteral("E"));
    }

    // Runs the action; the generator, while open, generates and is closed with the button.
    QString runAction(QPushButton *TFormGenPass::*button)
    {
        // Captured by reference, so the action must not return before the queued steps have run.
        QString shown;
        QTimer::singleShot(0, [&shown, button] {
            TFormGenPass *generator = TFormGenPass::Instance();
            ASSERT_TRUE(generator && generator->isVisible());
            generator->BtnGenPass->click();
            shown = generator->edPassword->text();
            (generator->*button)->click();
        });
        form->ActionGenPass->trigger();
        return shown;
    }

    QString storedPassword() const { return store->ClientDataSet1PASSWORD->AsString(); }
    TDataSetState entryState() const { return store->ClientDataSet1->State(); }
};

TEST_F(GenPassAction, StoresTheAdoptedPasswordEncryptedWithoutAskingWhenEmpty)
{
    const QString password = runAction(&TFormGenPass::BtnOK);
    ASSERT_EQ(password.size(), 8);
    EXPECT_TRUE(DialogService::script().dialogs().isEmpty());
    EXPECT_EQ(entryState(), TDataSetState::dsEdit); // posted by the usual paths
    // The field must hold the encrypted form, while GetPassword() below gives the plain one back.
    EXPECT_EQ(storedPassword(), store->pEncryptStr(password));
    EXPECT_EQ(store->GetPassword(), password);
}

TEST_F(GenPassAction, CancelledGeneratorChangesNothing)
{
    runAction(&TFormGenPass::BtnCancel);
    EXPECT_EQ(entryState(), TDataSetState::dsBrowse);
    EXPECT_TRUE(store->ClientDataSet1PASSWORD->IsNull());
}

TEST_F(GenPassAction, ReplacingAPasswordAsksFirst)
{
    // Posting the old password returns the data set to browsing, so a later dsEdit can only come
    // from the action.
    store->ClientDataSet1->Edit();
    store->ClientDataSet1PASSWORD->SetText(QStringLiteral("old"));
    store->ClientDataSet1->Post();
    const QString oldCipher = storedPassword();

    // The refusal must leave both the state and the cipher as they were.
    runAction(&TFormGenPass::BtnOK); // unanswered: Cancel
    ASSERT_EQ(DialogService::script().dialogs().size(), 1);
    const ShownDialog &asked = DialogService::script().dialogs().first();
    EXPECT_EQ(asked.text, QStringLiteral("ﾊﾟｽﾜｰﾄﾞを置き換えますか?"));
    EXPECT_EQ(asked.buttons, mbOK | mbCancel);
    EXPECT_EQ(asked.position, poScreenCenter);
    EXPECT_EQ(entryState(), TDataSetState::dsBrowse);
    EXPECT_EQ(storedPassword(), oldCipher);

    DialogService::script().queueAnswer(mrOk);
    const QString password = runAction(&TFormGenPass::BtnOK);
    EXPECT_EQ(store->GetPassword(), password);
    EXPECT_EQ(entryState(), TDataSetState::dsEdit);
}
