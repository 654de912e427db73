// Where the keyboard goes when a window of the program closes, on the offscreen platform: like
// openbox with a skip-taskbar window, it leaves the focus nowhere when the active window hides.

#include "FocusReturn.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Window
{
    explicit Window(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::Window)
        : widget(new QWidget(parent, flags))
    {
        auto *column = new QVBoxLayout(widget);
        first = new QLineEdit(widget);
        second = new QLineEdit(widget);
        column->addWidget(first);
        column->addWidget(second);
    }
    void open()
    {
        widget->show();
        widget->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(widget));
    }
    QWidget *widget;
    QLineEdit *first;
    QLineEdit *second;
};

} // namespace

class FocusReturnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        main.open();
        main.second->setFocus();
    }
    void TearDown() override { delete main.widget; }

    FocusReturn focusReturn;
    Window main;
};

TEST_F(FocusReturnTest, AClosedWindowHandsTheKeyboardBackToTheControlThatHadIt)
{
    // A dialog of the main window, and a window without a parent opened from it (a plain message).
    for (QWidget *parent : {main.widget, static_cast<QWidget *>(nullptr)}) {
        SCOPED_TRACE(parent ? "owned" : "without parent");
        Window box(parent, Qt::Dialog);
        const std::unique_ptr<QWidget> owned(parent ? nullptr : box.widget);
        box.open();
        box.widget->hide();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == main.second; }))
            << "focus on "
            << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "none");
        EXPECT_EQ(QApplication::activeWindow(), main.widget);
    }
}

TEST_F(FocusReturnTest, NoReturnWhenAnotherWindowOfOursAppearsRightAfter)
{
    Window first(main.widget, Qt::Dialog);
    Window next(main.widget, Qt::Dialog);
    first.open();
    first.widget->hide();
    next.widget->show(); // before control is back in the event loop, as a second box after a first
    next.widget->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(next.widget));
    // The return is queued when the first box hides: a call queued after it has run once it has.
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }));
    EXPECT_EQ(QApplication::activeWindow(), next.widget);
}
