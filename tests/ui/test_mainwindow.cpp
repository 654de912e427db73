// The main window's layout, actions, menus and window-level actions.

#include "Shell.h"
#include "UiFixture.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

// Checks the started main window from outside: by object names, by triggering actions, and by
// reading window flags, geometry and panel texts. SetUp writes a one-row data file between the
// base set-up and start(), so the form finds that row when it loads. Results that come from
// elsewhere are scripted: a test queues what the shell will answer, triggers an action, then reads
// which calls, dialogs and beeps were recorded. Captions are compared as literal text, so
// rewording one in the window means changing it here too.
class MainWindow : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        writeDataFile({ { 1, 0, QStringLiteral("A") } });
        start();
    }
};

TEST_F(MainWindow, LayoutHasItsNamedControls)
{
    EXPECT_EQ(form->windowTitle(), QCoreApplication::applicationName());
    EXPECT_EQ(form->minimumSize(), QSize(300, 420));
    EXPECT_EQ(form->font().pixelSize(), 13);
    // findChild searches the whole tree below the form, so a control may move to another parent
    // without failing here, but its object name may not change. The checks do not stop at the
    // first miss, and each names the control it looked for.
    for (const char *name : { "PanelDetailNavi", "btnHide", "DBNavigator1", "BtnWindowMenu", "BtnStayOnTop",
                              "BtnAutoExpand", "BtnEditNodeName", "BtnOpenSubWindo", "TreeView1", "PanelBaseInfo",
                              "PageControl1", "tsBaseInfo", "tsDescription", "tsListItems", "PanelDockSite",
                              "StatusBar1" })
        EXPECT_NE(form->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(form->PanelDetailNavi->height(), 18);
    EXPECT_EQ(form->PanelBaseInfo->height(), 169);
    EXPECT_EQ(form->StatusBar1->height(), 17);
    EXPECT_EQ(form->BtnStayOnTop->size(), QSize(26, 18));
    EXPECT_EQ(form->TreeView1->indentation(), 19);
    EXPECT_EQ(form->PageControl1->tabPosition(), QTabWidget::South);
    // The index is part of the check: reordering the tabs fails these three lines even if each
    // caption is still there.
    EXPECT_EQ(form->PageControl1->tabText(0), QStringLiteral("基本情報"));
    EXPECT_EQ(form->PageControl1->tabText(1), QStringLiteral("記述情報"));
    EXPECT_EQ(form->PageControl1->tabText(2), QStringLiteral("リスト項目"));
    EXPECT_EQ(form->StatusBar1Panels[0]->width(), 32);
    EXPECT_EQ(form->StatusBar1Panels[1]->width(), 42);
    EXPECT_EQ(form->BtnWindowMenu->toolTip(), QStringLiteral("ﾒﾆｭｰ"));
}

TEST_F(MainWindow, ActionsCarryTheirCaptionsAndHints)
{
    struct Expect
    {
        const char *name;
        const char *caption;
        const char *hint;
    };
    // An empty string means that the text must be empty, not that it goes unchecked. Menus may
    // show other words than these: ActionSyncData has its own name as caption here, while the
    // window menu is expected to list ﾃﾞｰﾀの同期.
    const Expect table[] = {
        { "ActionHide", "閉じる", "閉じる" },
        { "ActionShow", "開く", "" },
        { "ActionTerminate", "終了", "終了" },
        { "ActionCopyMode", "", "記述情報画面では、ﾏｳｽ選択でｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ" },
        { "ActionAllign", "右下へ移動", "スクリーンの右下へ移動" },
        { "ActionSaveToFile", "ﾃｷｽﾄ形式で保存", "ﾃｷｽﾄ形式で保存" },
        { "ActionAbout", "ﾌﾟﾛｸﾞﾗﾑ情報", "ﾌﾟﾛｸﾞﾗﾑ情報" },
        { "ActionCancelUpdate", "更新を破棄", "前回の保存以降の更新を破棄" },
        { "ActionCheckpoint", "ﾃﾞｰﾀを保存", "ﾃﾞｰﾀを保存" },
        { "ActionAutoExpand", "", "自動的に展開・折りたたみ" },
        { "ActionStayOnTop", "", "前面に表示" },
        { "ActionEditNodeName", "", "ﾉｰﾄﾞ名称変更" },
        { "ActionSetBgColor", "背景色設定", "" },
        { "ActionSetupOptions", "ｵﾌﾟｼｮﾝ設定", "ｵﾌﾟｼｮﾝ設定" },
        { "ActionGenPass", "", "ﾊﾟｽﾜｰﾄﾞ生成" },
        { "ActionOpenSubWindow", "", "別ｳｨﾝﾄﾞｳで開く" },
        { "ActionSyncData", "ActionSyncData", "" },
        { "ActionHideWithLock", "閉じてロック", "開くときにパスワードが必要" },
        { "ActionAddGroupNode", "ﾄｯﾌﾟｸﾞﾙｰﾌﾟ追加", "ﾄｯﾌﾟｸﾞﾙｰﾌﾟ追加" },
        { "ActionAddSubGroupNode", "ｻﾌﾞｸﾞﾙｰﾌﾟ追加", "ｻﾌﾞｸﾞﾙｰﾌﾟ追加" },
        { "ActionAddEntryNode", "ｴﾝﾄﾘｰ追加", "ｴﾝﾄﾘｰ追加" },
        { "ActionDeleteNode", "削除", "削除" },
        { "ActionExpand", "展開する", "展開する" },
        { "ActionCollapse", "折りたたむ", "折りたたむ" },
        { "ActionShowRefMan", "説明書を開く", "説明書を開く" },
    };
    for (const Expect &e : table) {
        auto *action = form->findChild<QAction *>(QString::fromLatin1(e.name));
        // Stops the test, because the pointer is used on the next line; a wrong text below only
        // marks a failure and the loop goes on.
        ASSERT_NE(action, nullptr) << e.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(e.caption)) << e.name;
        EXPECT_EQ(action->statusTip(), QString::fromUtf8(e.hint)) << e.name;
    }
}

TEST_F(MainWindow, MenusListTheirEntriesInOrder)
{
    // Writes a menu as a list of texts with "-" for a separator, so one comparison covers wording,
    // order and the grouping between the lines.
    const auto captions = [](QMenu *menu) {
        QStringList out;
        for (QAction *a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    EXPECT_EQ(captions(form->PopupMenuTree),
              (QStringList { "ｴﾝﾄﾘｰ追加", "ﾄｯﾌﾟｸﾞﾙｰﾌﾟ追加", "ｻﾌﾞｸﾞﾙｰﾌﾟ追加", "-", "ﾉｰﾄﾞ名称変更", "削除", "-",
                             "展開する", "折りたたむ" }));
    EXPECT_EQ(captions(form->PopupMenuWindow),
              (QStringList { "閉じてロック", "-", "別ｳｨﾝﾄﾞｳで開く", "ﾃﾞｰﾀの同期", "-", "右下へ移動", "更新を破棄",
                             "ﾃﾞｰﾀを保存", "ﾃｷｽﾄ形式で保存", "ｵﾌﾟｼｮﾝ設定", "-", "ﾌﾟﾛｸﾞﾗﾑ情報", "-", "説明書を開く" }));
    EXPECT_EQ(captions(form->PopupMenuAltWin),
              (QStringList { "別ｳｨﾝﾄﾞｳで開く", "-", "記述情報を開く", "リスト項目を開く" }));
}

TEST_F(MainWindow, StatusMessagesGoToTheirPanel)
{
    form->ShowStatusMsg(QStringLiteral("x"), 2);
    EXPECT_EQ(form->StatusPanelText(2), QStringLiteral("x"));
    // Nothing is sent to panel 1 here: raising the store's flag must by itself make the window
    // show 変更.
    store->SetModifyFlag(1, true);
    EXPECT_EQ(form->StatusPanelText(1), QStringLiteral("変更"));
    // An empty message clears the panel; it does not leave the earlier "x" standing.
    form->ShowStatusMsg(QString(), 2);
    EXPECT_EQ(form->StatusPanelText(2), QString());
}

TEST_F(MainWindow, SetActionCheckedRunsTheActionAtLeastOnce)
{
    int runs = 0;
    // QAction emits triggered when it is triggered or clicked, but not on a bare setChecked(), so
    // this count shows that the action really ran and not just that its check mark moved.
    QObject::connect(form->ActionStayOnTop, &QAction::triggered, [&] { ++runs; });
    TFormQuillet3::SetActionChecked(form->ActionStayOnTop, true);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(form->ActionStayOnTop->isChecked());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    // The way back has to run the action as well: the count goes from 1 to 2 and the window flag
    // is gone again.
    TFormQuillet3::SetActionChecked(form->ActionStayOnTop, false);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(MainWindow, HomePositionMeetsTheWorkAreasCorner)
{
    // Shown first, because only a window on screen has a frame for frameGeometry() to include. The
    // move to 0,0 takes it away from the corner, so the action has to do the work.
    form->show();
    form->move(0, 0);
    form->ActionAllign->trigger();
    // The available area leaves out space such as a task bar. Both corners are
    // QRect::bottomRight(), which is the last pixel inside: an area of 1920 by 1040 at 0,0 gives
    // 1919,1039 on both sides.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(form->frameGeometry().bottomRight(), area.bottomRight());
}

TEST_F(MainWindow, TheAboutBoxLiftsStayOnTopWhileItShows)
{
    TFormQuillet3::SetActionChecked(form->ActionStayOnTop, true);
    // Each switch of stay-on-top, with how many about boxes had been asked for by then.
    int boxes = 0;
    // Starts as true, so the check below can only pass if the signal came and found the flag
    // lifted.
    bool topmostDuringBox = true;
    QObject::connect(form.get(), &TFormQuillet3::aboutRequested, [&] {
        ++boxes;
        topmostDuringBox = form->windowFlags() & Qt::WindowStaysOnTopHint;
    });
    QList<QPair<bool, int>> switches;
    // Connected after the switch-on above, which is therefore not recorded. By the time triggered
    // is emitted the action already has its new check state.
    QObject::connect(form->ActionStayOnTop, &QAction::triggered,
                     [&] { switches.append({ form->ActionStayOnTop->isChecked(), boxes }); });
    form->ActionAbout->trigger();
    // Reads as: switched off while no box had been asked for, switched on again after one. A
    // restore that came too early would show up as true with 0.
    EXPECT_EQ(switches, (QList<QPair<bool, int>> { { false, 0 }, { true, 1 } }));
    EXPECT_FALSE(topmostDuringBox);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(MainWindow, TheManualOpensThroughTheShellOrTheUserIsToldWhyNot)
{
    // Held in a named variable so that it lasts until the test ends; an unnamed temporary would be
    // gone at the end of its line.
    const ScriptedServices shell(ScriptedServices::Shell);
    const QString manual = form->pAppPath + QStringLiteral("Quillet説明書.pdf");
    struct Case
    {
        // Follows ShellExecute, where a result above 32 means success: 42 must pass in silence,
        // while the two SE_ERR codes lie below that limit and must each give a message.
        int result;
        QString said; // empty: nothing to say
    };
    const Case cases[] = {
        {42, QString()},
        {SE_ERR_FNF, QStringLiteral("説明書「%1」が見つかりません。").arg(manual)},
        {SE_ERR_NOASSOC,
            QStringLiteral("説明書「%1」を開けるプログラムがありません。PDF を表示するプログラムを入れてください。").arg(manual)},
    };
    for (const Case &c : cases) {
        // Both scripts are emptied for each case, so the single call, the dialogs and the beeps
        // counted below belong to this case alone.
        ShellService::script().clear();
        ShellService::script().queueResult(c.result);
        DialogService::script().clear();
        form->ActionShowRefMan->trigger();
        ASSERT_EQ(ShellService::script().calls().size(), 1);
        EXPECT_EQ(ShellService::script().calls().first().target, manual);
        QStringList said;
        for (const ShownDialog &d : DialogService::script().dialogs())
            said << d.text;
        // Compares whole lists, so a second dialog fails as surely as a missing or wrong one.
        EXPECT_EQ(said, c.said.isEmpty() ? QStringList() : QStringList {c.said}) << c.result;
        EXPECT_EQ(DialogService::script().beepCount(), c.said.isEmpty() ? 0 : 1) << c.result;
    }
}

TEST_F(MainWindow, HideAndShow)
{
    form->ActionShow->trigger();
    EXPECT_TRUE(form->isVisible());
    // Closing must leave the form alive, since the same object is shown again two lines further
    // on.
    form->close();
    EXPECT_FALSE(form->isVisible()) << "the close box only hides";
    form->ActionShow->trigger();
    EXPECT_TRUE(form->isVisible());
    form->ActionHide->trigger();
    EXPECT_FALSE(form->isVisible());
}
