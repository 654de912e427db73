#include "GuardedConnect.h"
#include "QuilletApplication.h"
#include "QuilletError.h"
#include "WidgetFixture.h"

#include <QEvent>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// ---------------------------------------------------------------- the child run
//
// There is one application object per process and this test program already has a plain one, so
// the application's own notify is exercised in a second run of this same program: with the
// variable below set, it builds a QuilletApplication before main, lets handlers throw from inside
// its event loop, prints what the dialog service recorded and exits.

const char *const kProbeVariable = "QUILLET_NOTIFY_PROBE";

class ProbeEvent : public QEvent
{
public:
    enum What
    {
        Quillet,
        Silent,
        Std,
        Unknown,
        Fine,
    };
    static QEvent::Type type()
    {
        static const auto t = QEvent::Type(QEvent::registerEventType());
        return t;
    }
    explicit ProbeEvent(What what)
        : QEvent(type())
        , what(what)
    {
    }
    What what;
};

class Thrower : public QObject
{
public:
    int fineEvents = 0;

protected:
    void customEvent(QEvent *event) override
    {
        switch (static_cast<ProbeEvent *>(event)->what) {
        case ProbeEvent::Quillet:
            throw QuilletError(QStringLiteral("データファイルが壊れています。"));
        case ProbeEvent::Silent:
            throw QuilletError(QString());
        case ProbeEvent::Std:
            throw std::runtime_error("disk full");
        case ProbeEvent::Unknown:
            throw 42;
        case ProbeEvent::Fine:
            ++fineEvents;
            break;
        }
    }
};

int runNotifyProbe()
{
    static int argc = 1;
    static char arg0[] = "notify-probe";
    static char *argv[] = {arg0, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QuilletApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillet v.3.7"));
    DialogService::script().setScripted(true);

    Thrower thrower;
    for (ProbeEvent::What what :
        {ProbeEvent::Quillet, ProbeEvent::Silent, ProbeEvent::Std, ProbeEvent::Unknown, ProbeEvent::Fine})
        QCoreApplication::postEvent(&thrower, new ProbeEvent(what));

    // A handler behind a button, connected the way windows connect theirs: its error stops in the
    // guard, before Qt's delivery of the click.
    QPushButton button(QStringLiteral("go"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, &button, guarded([&clicks] {
        ++clicks;
        throw QuilletError(QStringLiteral("ボタンの処理に失敗しました。"));
    }));
    button.show();
    QTimer::singleShot(0, &app, [&] {
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton); // the button still works after the error
        QCoreApplication::postEvent(&thrower, new ProbeEvent(ProbeEvent::Fine));
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
    const int code = app.exec();

    for (const ShownDialog &shown : DialogService::script().dialogs()) {
        const QString line = QStringLiteral("box|%1|%2|%3\n").arg(int(shown.kind)).arg(shown.title, shown.text);
        std::fputs(line.toUtf8().constData(), stdout);
    }
    std::printf("fine=%d clicks=%d exec=%d\n", thrower.fineEvents, clicks, code);
    std::fflush(stdout);
    return 0;
}

[[maybe_unused]] const bool notifyProbeRan = [] {
    if (qEnvironmentVariableIsSet(kProbeVariable))
        std::exit(runNotifyProbe());
    return false;
}();

TEST(QuilletApplicationTest, ErrorsFromHandlersAreReportedAndTheLoopGoesOn)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kProbeVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

    const QStringList lines
        = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString plain = QString::number(int(mtCustom));
    const QStringList expected {
        QStringLiteral("box|%1|Quillet v.3.7|データファイルが壊れています。").arg(plain),
        // the silent abort shows nothing
        QStringLiteral("box|%1|Quillet v.3.7|disk full").arg(plain),
        QStringLiteral("box|%1|Quillet v.3.7|予期しないエラーが発生しました。").arg(plain),
        QStringLiteral("box|%1|Quillet v.3.7|ボタンの処理に失敗しました。").arg(plain),
        QStringLiteral("box|%1|Quillet v.3.7|ボタンの処理に失敗しました。").arg(plain),
        QStringLiteral("fine=2 clicks=2 exec=0"),
    };
    EXPECT_EQ(lines, expected);
}

// ---------------------------------------------------------------- in this process

class HandleExceptionTest : public ScriptedTest
{
};

// The guard passes a handler as many of the signal's arguments as it takes, and an error it
// raises is reported there; the signal's other receivers and its sender go on.
TEST_F(HandleExceptionTest, AGuardedHandlerTakesTheSignalsArgumentsAndItsErrorStopsInTheGuard)
{
    struct Member : QObject
    {
        QString seen;
        void take(const QString &text) { seen = text; }
    } member;
    QLineEdit edit;
    QStringList after;
    QObject::connect(&edit, &QLineEdit::textChanged, &member, guarded(&member, &Member::take));
    QObject::connect(&edit, &QLineEdit::textChanged, &edit, guarded([](const QString &text) {
        throw QuilletError(QStringLiteral("「%1」は使えません。").arg(text));
    }));
    QObject::connect(&edit, &QLineEdit::textChanged, &edit, guarded([&after] { after << QStringLiteral("next"); }));

    edit.setText(QStringLiteral("abc"));
    EXPECT_EQ(member.seen, QStringLiteral("abc"));
    EXPECT_EQ(after, QStringList {QStringLiteral("next")}) << "the receivers after the failed one still run";
    const QList<ShownDialog> &shown = DialogService::script().dialogs();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("「abc」は使えません。"));
    EXPECT_EQ(shown[0].title, QStringLiteral("Quillet v.3.7"));
}

TEST_F(HandleExceptionTest, ShowsTheTextOfWhatWasThrownInThePlainBox)
{
    try {
        throw QuilletError(QStringLiteral("中止しました。"));
    } catch (...) {
        QuilletApplication::HandleException();
    }
    try {
        throw QuilletError(QString());
    } catch (...) {
        QuilletApplication::HandleException();
    }
    QuilletApplication::HandleException(); // outside a catch block: nothing to report

    const QList<ShownDialog> &shown = DialogService::script().dialogs();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QStringLiteral("中止しました。"));
    EXPECT_EQ(shown[0].title, QStringLiteral("Quillet v.3.7"));
    EXPECT_EQ(shown[0].kind, mtCustom);
}

} // namespace
