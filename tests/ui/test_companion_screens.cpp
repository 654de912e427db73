// Pictures of the password generator, the list window docked and floating, the status picker and
// the description window for the README. Skipped unless QUILLET_SCREENSHOT_DIR names a folder;
// run under a real display (Xvfb) with Japanese fonts installed:
//   QUILLET_SCREENSHOT_DIR=docs QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/test_ui --gtest_filter='CompanionScreens.*'

#include "TDBGrid.h"
#include "TDBMemo.h"
#include "UiFixture.h"
#include "UnitDescription.h"
#include "UnitGenPass.h"
#include "UnitListItems.h"
#include "UnitStateMenu.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

// Holds the picture folder and the sample trip for the one test below. SetUp writes the records,
// starts the main window and fills one entry through the datasets; the test then opens the windows
// in turn and passes each picture to save.
class CompanionScreens : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // The check stands before the base SetUp: GTEST_SKIP returns from here, so a skipped run
        // starts no window, and gtest leaves out the test body.
        folder = qEnvironmentVariable("QUILLET_SCREENSHOT_DIR");
        if (folder.isEmpty())
            GTEST_SKIP() << "QUILLET_SCREENSHOT_DIR is not set";
        MainWindowTest::SetUp();
        // Each row gives identifier, tree level, title and whether it is an entry. The file must
        // exist before start(), which reads it.
        writeDataFile({{1, 0, QStringLiteral("旅行")}, {2, 1, QStringLiteral("航空会社"), true},
            {3, 1, QStringLiteral("ホテル予約"), true}});
        start();
        form->setGeometry(80, 60, 300, 500);
        TFormListItems::Startup(form.get(), form->PanelDockSite, form->DockForListItems());
        select(QStringLiteral("航空会社"));
        fillEntry();
    }

    // Needs the entry selected beforehand, since the items and the remarks go to the entry that is
    // current in the datasets.
    void fillEntry()
    {
        const struct
        {
            const char16_t *name;
            // The five values differ (2, 1, 7, 0, 5), so no two of these rows carry the same
            // status.
            int stat;
            bool check;
            const char16_t *desc;
        } items[] = {
            {u"パスポートの有効期限を確認", 2, true, u"残り 6 か月以上"},
            {u"マイレージ番号を登録", 1, false, u""},
            {u"座席指定", 7, false, u"通路側"},
            {u"預け荷物の重量", 0, true, u"23 kg まで"},
            {u"オンラインチェックイン", 5, false, u"出発 24 時間前から"},
        };
        for (const auto &item : items) {
            store->ClientDataSet2->Last();
            store->ClientDataSet2->Insert();
            store->ClientDataSet2ITEMNAME->SetAsString(QString::fromUtf16(item.name));
            store->ClientDataSet2STAT->SetAsInteger(item.stat);
            store->ClientDataSet2CHECK->SetAsBoolean(item.check);
            store->ClientDataSet2ITEMDESC->SetAsString(QString::fromUtf16(item.desc));
            store->ClientDataSet2->Post();
        }
        store->ClientDataSet1->Edit();
        store->ClientDataSet1REMARKS->SetAsString(QStringLiteral(
            "予約番号: ABC123\n窓口: 0120-000-000（平日 9:00～18:00）\n\nマイレージは家族カードと合算できる。"));
        store->ClientDataSet1->Post();
        store->ClientDataSet2->First();
    }

    // An ASSERT here leaves only this helper: a picture that cannot be saved fails the test, but
    // the later ones are still taken.
    void save(const QPixmap &picture, const QString &name)
    {
        ASSERT_FALSE(picture.isNull());
        ASSERT_TRUE(picture.save(QDir(folder).filePath(name))) << name.toStdString();
    }

    // The windows' region of the screen, so that a pop-up over a window is in the picture too.
    QPixmap screenRegion(const QRect &area) const
    {
        // Window 0 stands for the whole screen, so the area is given in screen coordinates.
        return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    }

    // qWait keeps the event loop running, so pending layout and paint events are handled before a
    // picture is taken.
    static void settle() { QTest::qWait(300); }

    QString folder;
};

TEST_F(CompanionScreens, Capture)
{
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

    // The list window docked in the list tab.
    form->PageControl1->setCurrentWidget(form->tsListItems);
    settle();
    save(form->grab(), QStringLiteral("list-docked.png"));

    // Floating, with the status picker open on the current item.
    TFormListItems *list = TFormListItems::Instance();
    list->ProcessFloat();
    list->move(form->frameGeometry().right() + 20, form->y());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    list->DBGridListItems->setCurrentIndex(list->DBGridListItems->model()->index(2, 2));
    settle();
    save(list->grab(), QStringLiteral("list-floating.png"));
    // Set before the trigger, which does not return while the picker is open. The lambda runs in
    // the picker's own event loop, and reject() lets the test go on.
    QTimer::singleShot(400, [&] {
        TFormStateMenu *menu = TFormStateMenu::Instance();
        ASSERT_NE(menu, nullptr);
        // The union of both frames gets a margin of 4 pixels, then only its top 260 rows are kept:
        // 400 by 500 becomes 408 by 508, saved as 408 by 260.
        const QRect area = list->frameGeometry().united(menu->frameGeometry()).adjusted(-4, -4, 4, 4);
        save(screenRegion(QRect(area.topLeft(), QSize(area.width(), 260))), QStringLiteral("status-picker.png"));
        menu->reject();
    });
    list->ActionSetColorTag->trigger();
    list->ProcessDock();

    // The description window.
    form->PageControl1->setCurrentWidget(form->tsDescription);
    form->ActionOpenSubWindow->trigger();
    TFormDescription *description = TFormDescription::Instance();
    ASSERT_NE(description, nullptr);
    description->move(form->frameGeometry().right() + 20, form->y());
    description->resize(360, 260);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(description));
    settle();
    save(description->grab(), QStringLiteral("description.png"));
    description->close();

    // The password generator with a fresh password.
    QTimer::singleShot(400, [&] {
        TFormGenPass *generator = TFormGenPass::Instance();
        ASSERT_NE(generator, nullptr);
        generator->edSize->setText(QStringLiteral("12"));
        generator->BtnGenPass->click();
        // A nested wait inside the timer call, so that the new password is painted before the
        // grab.
        QTest::qWait(200);
        save(generator->grab(), QStringLiteral("genpass.png"));
        // Closes the generator; until then the trigger below does not return.
        generator->BtnCancel->click();
    });
    form->PageControl1->setCurrentWidget(form->tsBaseInfo);
    form->ActionGenPass->trigger();
}
