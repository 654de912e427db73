// The about box and the version information it reads.

#include "QuilletError.h"
#include "TMemo.h"
#include "UnitAboutSimple.h"
#include "VersionInfo.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs the check once the box shows, then closes it with OK.
void whenShown(std::function<void(TFormAboutSimple *)> check)
{
    // Callers arm the timer before Execute, because Execute does not return until the box closes;
    // polling from its event loop is how the check gets to run while the box is up.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        TFormAboutSimple *box = TFormAboutSimple::Instance();
        // A box can exist without showing, as after the failed opening below, so existence alone
        // does not start the check.
        if (!box || !box->isVisible())
            return;
        // Stopped before the check, which may itself run the event loop and would otherwise be
        // entered again every 5 ms.
        timer->stop();
        timer->deleteLater();
        check(box);
        // The check may have closed the box already, as the lost-activation test does; otherwise
        // OK ends the waiting Execute.
        if (box->isVisible())
            box->ButtonOK->click();
    });
    timer->start();
}

} // namespace

// Each test gets a new owner widget, and destroying it destroys the box, so version lines read by
// one test cannot show up in the next.
class AboutBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationName(QStringLiteral("Quillet v.3.7"));
        owner = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        owner.reset(); // the box goes with its owner
        // Drops the override, which would outlive the fixture and reach later tests such as
        // VersionInformation.
        OverrideVersionInfo(std::nullopt);
    }

    std::unique_ptr<QWidget> owner;
};

TEST_F(AboutBox, ShowsTheProgramAndItsCompiledVersionInformation)
{
    bool shown = false;
    whenShown([&](TFormAboutSimple *box) {
        shown = true;
        // The expected name and folder come from the running test executable. absolutePath() ends
        // without a slash, so the one the memo shows is added by hand.
        const QFileInfo exe(QCoreApplication::applicationFilePath());
        EXPECT_EQ(box->windowTitle(), QStringLiteral("バージョン情報"));
        EXPECT_EQ(box->size(), QSize(294, 192));
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(box->LabelProductName->text(), QStringLiteral("Quillet v.3.7"));
        EXPECT_EQ(box->LabelProgramName->text(), exe.completeBaseName()) << "follows the executable's name";
        EXPECT_EQ(box->MemoHome->toPlainText(), exe.absolutePath() + QLatin1Char('/'));
        EXPECT_EQ(box->LabelVersion->text(), QStringLiteral("3.7.2.0"));
        EXPECT_EQ(box->LabelCopyrightEx->text(), QStringLiteral("(C) 2025 The Quillet Authors."));
        EXPECT_EQ(box->LabelContact->text(), QStringLiteral("quillet-support@example.org"));
        EXPECT_TRUE(box->LabelContact->isReadOnly());
        EXPECT_FALSE(box->LabelContact->focusPolicy() & Qt::TabFocus) << "no tab stop";
        EXPECT_EQ(box->GetVersionValue(QStringLiteral("ProductVersion")), QStringLiteral("3.7.2.0"));
        EXPECT_EQ(box->GetVersionValue(QStringLiteral("CompanyName")), QString()) << "standard keys stay empty";
        EXPECT_EQ(box->GetVersionValue(QStringLiteral("NoSuchKey")), QString());
    });
    TFormAboutSimple::Execute(qApp, owner.get());
    EXPECT_TRUE(shown);
}

TEST_F(AboutBox, WithoutATranslationTableTheFirstOpeningFailsAndLaterOnesShowWhatWasRead)
{
    VersionInfoBlock broken = CompiledVersionInfo();
    broken.Translation.clear();
    OverrideVersionInfo(std::optional<VersionInfoBlock>(broken));
    try {
        TFormAboutSimple::Execute(qApp, owner.get());
        // FAIL() records the failure and returns from the test, so the handler below does not see
        // it.
        FAIL() << "no error";
    } catch (const QuilletError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("情報の取得に失敗しました"));
    }
    TFormAboutSimple *box = TFormAboutSimple::Instance();
    ASSERT_NE(box, nullptr) << "the box exists nonetheless";
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->LabelProductName->text(), QStringLiteral("Quillet v.3.7"));
    EXPECT_FALSE(box->MemoHome->toPlainText().isEmpty());
    EXPECT_TRUE(box->LabelVersion->text().isEmpty());

    OverrideVersionInfo(std::nullopt); // even a good resource now is not read again
    bool shown = false;
    whenShown([&](TFormAboutSimple *b) {
        shown = true;
        EXPECT_TRUE(b->LabelVersion->text().isEmpty());
    });
    TFormAboutSimple::Execute(qApp, owner.get());
    EXPECT_TRUE(shown);
}

TEST_F(AboutBox, WithoutVersionInformationTheLinesStayEmpty)
{
    // An empty block optional means a program with no version information; the bare std::nullopt
    // used elsewhere means no override.
    OverrideVersionInfo(std::optional<VersionInfoBlock>());
    bool shown = false;
    whenShown([&](TFormAboutSimple *box) {
        shown = true;
        EXPECT_TRUE(box->LabelVersion->text().isEmpty());
        EXPECT_TRUE(box->LabelCopyrightEx->text().isEmpty());
        EXPECT_TRUE(box->LabelContact->text().isEmpty());
        EXPECT_EQ(box->LabelProductName->text(), QStringLiteral("Quillet v.3.7"));
    });
    EXPECT_NO_THROW(TFormAboutSimple::Execute(qApp, owner.get()));
    EXPECT_TRUE(shown);
}

TEST_F(AboutBox, ClosesWhenItLosesTheActivationAndASecondRequestOnlyRaisesIt)
{
    QWidget other;
    bool secondReturned = false;
    int boxes = 0;
    whenShown([&](TFormAboutSimple *box) {
        // A box that was never active cannot lose the activation. A failed ASSERT here leaves only
        // the callback, after which whenShown still closes the box.
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        // Called while the first Execute is still waiting: it has to return at once, and the count
        // of one shows it made no second box.
        TFormAboutSimple::Execute(qApp, owner.get());
        secondReturned = true;
        boxes = int(owner->findChildren<TFormAboutSimple *>().size());
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !box->isVisible(); }));
    });
    TFormAboutSimple::Execute(qApp, owner.get());
    EXPECT_TRUE(secondReturned);
    EXPECT_EQ(boxes, 1);
}

TEST(VersionInformation, BelongsToTheRunningProgramOnly)
{
    EXPECT_TRUE(GetFileVersionInfo(QCoreApplication::applicationFilePath()).has_value());
    EXPECT_FALSE(GetFileVersionInfo(QStringLiteral("/bin/sh")).has_value());
    const VersionInfoBlock block = CompiledVersionInfo();
    ASSERT_EQ(block.Translation.size(), 1);
    // The low word 0x0411 is the language and the high word 0x03A4 the code page, 932 in decimal.
    // The string path writes them the other way round, language first: 041103A4.
    EXPECT_EQ(block.Translation.first(), 0x03A40411u) << "Japanese, code page 932";
    EXPECT_EQ(block.QueryString(QStringLiteral("\\StringFileInfo\\041103A4\\FileVersion")), QStringLiteral("3.7.2.0"));
    // Table and key names are matched without regard to case.
    EXPECT_EQ(block.QueryString(QStringLiteral("\\StringFileInfo\\041103a4\\fileversion")), QStringLiteral("3.7.2.0"));
    EXPECT_EQ(block.QueryString(QStringLiteral("\\StringFileInfo\\040904B0\\FileVersion")), std::nullopt);
    EXPECT_EQ(block.QueryString(QStringLiteral("\\StringFileInfo\\041103A4\\Missing")), std::nullopt);
}
