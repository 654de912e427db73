// The real program on a real X display: Xvfb with a tray host (trayer), Quillet3 started with a
// startup password, driven from outside with xdotool as a user would drive it.

#include "AppFixture.h"
#include "TIniFile.h"
#include "XDisplaySocket.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString kPassword = QStringLiteral("tray2open");
const int kWaitMs = 30000;

} // namespace

class Desktop : public TempDirTest
{
protected:
    void SetUp() override
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            GTEST_SKIP() << "no Xvfb here";
        for (const char *tool : {"trayer", "xdotool", "xwininfo", "xprop", "xdpyinfo", "openbox"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is missing: run scripts/install-deps.sh";
        // -displayfd: Xvfb takes a free display itself and names it once it listens there.
        // -noreset: by default the server resets whenever its last client leaves, and a reset drops
        // every client that is still in its connection handshake. The xdotool polls come and go all
        // the time; a tool starting beside them (trayer, openbox, the program) would now and then be
        // dropped and say "cannot open display", the more often the busier the machine.
        server.start(xvfb,
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
        ASSERT_TRUE(server.waitForStarted(10000)) << "Xvfb cannot start: " << server.errorString().toStdString();
        (void)QTest::qWaitFor([&] { return server.canReadLine() || server.state() != QProcess::Running; }, kWaitMs);
        const QString number = QString::fromLatin1(server.readLine()).trimmed();
        ASSERT_TRUE(server.state() == QProcess::Running && !number.isEmpty())
            << "Xvfb named no display; it said: " << server.readAllStandardError().toStdString();

        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + number);
        env.remove(QStringLiteral("XAUTHORITY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // No session bus: the tray icon is the X11 one that trayer hosts, not a D-Bus item.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The instance guard's place, of this test alone.
        env.insert(QStringLiteral("QUILLET_INSTANCE_DIR"), runtime.path());

        // Nothing starts on the display before it is shown to be this server's and to take a client.
        ASSERT_TRUE(XDisplaySocket::heldBy(server.processId(), number.toInt()))
            << "display :" << number.toStdString() << " is not served by the Xvfb started here";
        int status = -1;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                status = exitCode(QStringLiteral("xdpyinfo"), {});
                return status == 0 || server.state() != QProcess::Running;
            },
            kWaitMs))
            << "display :" << number.toStdString() << " takes no client (xdpyinfo: " << status << ")";
        ASSERT_EQ(server.state(), QProcess::Running)
            << "Xvfb ended; it said: " << server.readAllStandardError().toStdString();
    }

    void startTray()
    {
        trayer.setProcessEnvironment(env);
        trayer.start(QStringLiteral("trayer"),
            {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                QStringLiteral("24")});
        ASSERT_TRUE(trayer.waitForStarted(10000)) << "trayer cannot start: " << trayer.errorString().toStdString();
        (void)QTest::qWaitFor(
            [&] { return trayer.state() != QProcess::Running || !windowsNamed(QStringLiteral("^panel$")).isEmpty(); },
            kWaitMs);
        ASSERT_EQ(trayer.state(), QProcess::Running)
            << "trayer ended (exit code " << trayer.exitCode() << "), said: " << said(trayer);
        ASSERT_FALSE(windowsNamed(QStringLiteral("^panel$")).isEmpty())
            << "trayer runs but its panel never showed; it said: " << said(trayer);
    }

    // What a helper printed, both channels.
    static std::string said(QProcess &p)
    {
        return (p.readAllStandardOutput() + p.readAllStandardError()).trimmed().toStdString();
    }

    void TearDown() override
    {
        for (QProcess *p : {&program, &trayer, &windowManager, &server}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
    }

    // Runs a tool on the display and returns what it printed.
    QString run(const QString &tool, const QStringList &arguments)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tool, arguments);
        if (!p.waitForFinished(kWaitMs))
            p.kill();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Runs a tool on the display and returns its exit code (-1: it did not end normally).
    int exitCode(const QString &tool, const QStringList &arguments)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tool, arguments);
        if (!p.waitForFinished(kWaitMs)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QStringList windowsNamed(const QString &pattern)
    {
        return run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The program's windows on the screen (the tray menu has no name of its own to look for).
    QStringList programWindows()
    {
        return run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                QStringLiteral("^Quillet3$")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    bool viewable(const QString &pattern)
    {
        for (const QString &id : windowsNamed(pattern)) {
            if (run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).contains(QLatin1String("IsViewable")))
                return true;
        }
        return false;
    }

    // trayer's panel: where the (only) tray icon sits once it has docked.
    QRect panel()
    {
        const QStringList ids = windowsNamed(QStringLiteral("^panel$"));
        if (ids.isEmpty())
            return {};
        const QString shell = run(
            QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), ids.first()});
        const auto value = [&](const char *key) {
            const QRegularExpression re(
                QStringLiteral("^%1=(-?\\d+)$").arg(QLatin1String(key)), QRegularExpression::MultilineOption);
            return re.match(shell).captured(1).toInt();
        };
        return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    }

    void clickTray(int button)
    {
        const QPoint at = panel().center();
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y()),
                QStringLiteral("click"), QString::number(button)});
    }

    void typeIntoPrompt(const QString &text)
    {
        const QStringList ids = windowsNamed(QStringLiteral("^Quillet3\\.7$"));
        ASSERT_FALSE(ids.isEmpty());
        run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), ids.first()});
        // A refused password stays in the edit, as the user left it.
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    }

    // Debian's openbox on the display; it manages the windows shown from now on.
    void startWindowManager()
    {
        windowManager.setProcessEnvironment(env);
        windowManager.start(QStringLiteral("openbox"), {});
        ASSERT_TRUE(windowManager.waitForStarted(10000))
            << "openbox cannot start: " << windowManager.errorString().toStdString();
        const auto managing = [&] {
            return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QLatin1String("window id"));
        };
        (void)QTest::qWaitFor([&] { return windowManager.state() != QProcess::Running || managing(); }, kWaitMs);
        ASSERT_EQ(windowManager.state(), QProcess::Running)
            << "openbox ended (exit code " << windowManager.exitCode() << "), said: " << said(windowManager);
        ASSERT_TRUE(managing()) << "openbox runs but never took the display; it said: " << said(windowManager);
    }

    // The numbers of a window's (or, without an id, the root's) property, as xprop prints them.
    QList<int> numbers(const QString &id, const char *property)
    {
        const QStringList where = id.isEmpty() ? QStringList {QStringLiteral("-root")} : QStringList {QStringLiteral("-id"), id};
        const QString out = run(QStringLiteral("xprop"), where + QStringList {QString::fromLatin1(property)});
        QList<int> values;
        const qsizetype eq = out.indexOf(QLatin1Char('='));
        if (eq < 0)
            return values;
        for (const QString &part : out.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int v = part.trimmed().toInt(&ok, 0);
            if (ok)
                values << v;
        }
        return values;
    }

    // The outer rectangle of a managed window: its client area (where xwininfo finds it on the
    // screen) grown by the frame the window manager announced in _NET_FRAME_EXTENTS.
    QRect frameOf(const QString &id)
    {
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        const auto value = [&](const char *label) {
            const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(label)));
            return re.match(info).captured(1).toInt();
        };
        const QList<int> extents = numbers(id, "_NET_FRAME_EXTENTS"); // left, right, top, bottom
        if (extents.size() != 4)
            return {};
        return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))
            .adjusted(-extents[0], -extents[2], extents[1], extents[3]);
    }

    // The program (or another build of it) under the program's own name in the test folder.
    // A build that talks is read on its standard output (see focus_probe).
    QString startProgram(const QString &startupPassword = {}, const char *build = QUILLET_EXE_PATH, bool talks = false)
    {
        writeAppData(tmp.path(), startupPassword);
        const QString exe = path("Quillet3");
        QFile::remove(exe);
        if (!QFile::copy(QString::fromUtf8(build), exe))
            return {};
        QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(talks ? QProcess::ForwardedErrorChannel : QProcess::ForwardedChannels);
        program.start(exe, {});
        return program.waitForStarted(10000) ? exe : QString();
    }

    QTemporaryDir runtime;
    QProcess server;
    QProcess windowManager;
    QProcess trayer;
    QProcess program;
    QProcessEnvironment env;
};

TEST_F(Desktop, UnlockFromTheTrayThenEndFromTheTrayMenu)
{
    startTray();
    writeAppData(tmp.path(), kPassword);
    const QString exe = path("Quillet3");
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(QUILLET_EXE_PATH), exe));
    QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(exe, {});
    ASSERT_TRUE(program.waitForStarted(10000));

    const QString prompt = QStringLiteral("^Quillet3\\.7$");
    const QString mainWindow = QStringLiteral("^Quillet v\\.3\\.7$");
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewable(prompt); }, kWaitMs)) << "the prompt opens at the start";
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel().width() >= 16; }, kWaitMs)) << "the icon docked in the tray";
    EXPECT_FALSE(viewable(mainWindow)) << "nothing else before the password";

    // Cancelled: only the tray icon is left.
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewable(prompt); }, kWaitMs));
    EXPECT_FALSE(viewable(mainWindow));

    // A left click on the icon brings the prompt back; a wrong password keeps it.
    clickTray(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewable(prompt); }, kWaitMs)) << "the tray click asks again";
    typeIntoPrompt(QStringLiteral("wrong"));
    EXPECT_FALSE(QTest::qWaitFor([&] { return viewable(mainWindow); }, 1500));
    EXPECT_TRUE(viewable(prompt));
    typeIntoPrompt(kPassword);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewable(mainWindow); }, kWaitMs)) << "the right password opens it";
    EXPECT_FALSE(viewable(prompt));

    // "終了" from the tray menu: the last entry.
    const qsizetype shown = programWindows().size();
    clickTray(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return programWindows().size() > shown; }, kWaitMs)) << "the menu opened";
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    ASSERT_TRUE(program.waitForFinished(kWaitMs)) << "the program ended";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    // On disk: the data with its startup password, and the settings written at the end.
    TDataModuleQuillet3 dm;
    dm.ClientDataSet1->LoadFromFile(path("Quillet3.cds"));
    dm.ClientDataSet1->SetFiltered(false);
    EXPECT_EQ(dm.ClientDataSet1->RecordCount(), 4);
    ASSERT_TRUE(dm.ClientDataSet1->Locate(QStringLiteral("RECID"), -1));
    EXPECT_EQ(dm.ClientDataSet1PASSWORD->AsString(), dm.pEncryptStr(kPassword));
    const TIniFile ini(path("Quillet3.usi"));
    EXPECT_GT(ini.ReadInteger(QStringLiteral("OPTIONS"), QStringLiteral("FormWidth"), -1), 0);
    EXPECT_FALSE(QFileInfo::exists(path("Quillet3Temp.cds")));
}

// Under a window manager the frame is known only after the window is on the screen; the window
// must still start with its whole frame, status bar included, at the work area's bottom right.
TEST_F(Desktop, UnderAWindowManagerTheWholeWindowStartsAtTheWorkAreasCorner)
{
    startTray();
    startWindowManager();
    ASSERT_FALSE(startProgram().isEmpty());
    const QString mainWindow = QStringLiteral("^Quillet v\\.3\\.7$");
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewable(mainWindow); }, kWaitMs));
    const QString id = windowsNamed(mainWindow).value(0);
    const QList<int> area = numbers({}, "_NET_WORKAREA"); // x, y, width, height
    ASSERT_GE(area.size(), 4);
    const QRect work(area[0], area[1], area[2], area[3]);
    QRect frame;
    const bool home = QTest::qWaitFor(
        [&] {
            frame = frameOf(id);
            return frame.isValid() && frame.bottomRight() == work.bottomRight();
        },
        10000);
    EXPECT_TRUE(home) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
                      << ", work area " << work.x() << "," << work.y() << " " << work.width() << "x" << work.height();
    EXPECT_TRUE(work.contains(frame));

    const QString shots = qEnvironmentVariable("QUILLET_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        run(QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"), shots + QStringLiteral("/main-window-start.png")});
}

// The main window asks for a close box only and, while a tray is there, for no task-bar entry.
TEST_F(Desktop, WithATrayTheWindowHasACloseBoxOnlyAndNoTaskBarEntry)
{
    startTray();
    startWindowManager();
    ASSERT_FALSE(startProgram().isEmpty());
    const QString mainWindow = QStringLiteral("^Quillet v\\.3\\.7$");
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewable(mainWindow); }, kWaitMs));
    const QString id = windowsNamed(mainWindow).value(0);
    QString state;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            state = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
            return state.contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR"));
        },
        5000))
        << state.toStdString();
    // Motif hints: flags, functions, decorations. openbox draws its own buttons whatever a window
    // asks; desktops that honour the hints show the close box alone.
    const QList<int> motif = numbers(id, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3);
    const int minimise = 0x08, maximise = 0x10, close = 0x20; // MWM_FUNC_*
    EXPECT_EQ(motif[1] & (minimise | maximise | close), close);
    EXPECT_EQ(motif[2] & (0x20 | 0x40), 0) << "no minimise or maximise decoration"; // MWM_DECOR_*
}

// Without a tray the window keeps its task-bar entry: it is the only way back to a hidden window.
TEST_F(Desktop, WithoutATrayTheWindowKeepsItsTaskBarEntry)
{
    startWindowManager();
    ASSERT_FALSE(startProgram().isEmpty());
    const QString mainWindow = QStringLiteral("^Quillet v\\.3\\.7$");
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewable(mainWindow); }, kWaitMs));
    const QString id = windowsNamed(mainWindow).value(0);
    // Managed by the window manager (it announced the frame): whatever state the program asked for
    // at showing has been taken by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frameOf(id).isValid(); }, kWaitMs));
    const QString state = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
    EXPECT_FALSE(state.contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR"))) << state.toStdString();
}

// A modal window (here the startup-password prompt) leaves the tray icon working: its menu opens
// and "終了" ends the program.
TEST_F(Desktop, TheTrayMenuWorksWhileThePromptIsOpen)
{
    startTray();
    ASSERT_FALSE(startProgram(kPassword).isEmpty());
    const QString prompt = QStringLiteral("^Quillet3\\.7$");
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewable(prompt); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel().width() >= 16; }, kWaitMs)) << "the icon docked in the tray";

    const qsizetype shown = programWindows().size();
    clickTray(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return programWindows().size() > shown; }, kWaitMs))
        << "the tray menu opened over the prompt";
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Return")});
    ASSERT_TRUE(program.waitForFinished(kWaitMs)) << "終了 ended the program";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// openbox gives the focus of a closed window to no window marked skip-taskbar, which the main
// window is while a tray holds it. Whatever of ours closes, the keyboard must be back in the main
// window, on the control that had it: the tree, where a real arrow key then moves the selection.
TEST_F(Desktop, WhateverWindowOfOursClosesTheKeyboardIsBackInTheTree)
{
    struct Case
    {
        const char *what; // what focus_probe opens
        const char *closing; // the keys that close it
    };
    const Case cases[] = {
        {"delete", "Escape"}, // the delete question, answered いいえ
        {"message", "Return"}, // a plain message box
        {"about", "Escape"}, // the about box
        {"description", "alt+F4"}, // the window manager's close
        {"list", "alt+F4"}, // the floating list window docks back
    };
    startTray();
    startWindowManager();
    ASSERT_FALSE(startProgram({}, FOCUS_PROBE_PATH, true).isEmpty());
    const QString mainWindow = QStringLiteral("^Quillet v\\.3\\.7$");
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewable(mainWindow); }, kWaitMs));
    const QString main = windowsNamed(mainWindow).value(0);
    const auto focused = [&] { return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed(); };
    const auto ask = [&](const QString &command) {
        program.write(command.toUtf8() + '\n');
        QString line;
        (void)QTest::qWaitFor(
            [&] {
                if (program.canReadLine())
                    line = QString::fromUtf8(program.readLine()).trimmed();
                return !line.isEmpty() || program.state() != QProcess::Running;
            },
            kWaitMs);
        return line;
    };
    // "state <tree node> <focus widget> <active window>"
    const auto node = [&] { return ask(QStringLiteral("state")).section(QLatin1Char(' '), 1, 1).toInt(); };
    const auto focusWidget = [&] { return ask(QStringLiteral("state")).section(QLatin1Char(' '), 2, 2); };

    // The user clicks the first node of the tree.
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == main; }, kWaitMs));
    const QStringList at = ask(QStringLiteral("where 0")).split(QLatin1Char(' '));
    ASSERT_EQ(at.size(), 3);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--sync"), at[1], at[2], QStringLiteral("click"),
            QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusWidget() == QLatin1String("TreeView1"); }, kWaitMs))
        << ask(QStringLiteral("state")).toStdString();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(
            ask(QStringLiteral("open ") + QLatin1String(c.what)), QStringLiteral("open ") + QLatin1String(c.what));
        QString box;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                box = focused();
                return box != main && programWindows().contains(box);
            },
            kWaitMs))
            << "the " << c.what << " window never took the keyboard; focus on " << box.toStdString();
        run(QStringLiteral("xdotool"),
            {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QLatin1String(c.closing)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !programWindows().contains(box); }, kWaitMs)) << "it closed";

        QString now;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                now = focused();
                return now == main;
            },
            kWaitMs))
            << "the keyboard went to " << now.toStdString() << ", not to the main window " << main.toStdString();
        EXPECT_EQ(focusWidget(), QStringLiteral("TreeView1"));
        const int before = node();
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return node() == before + 1; }, kWaitMs))
            << "Down moved the tree from node " << before << " to " << node();
    }
}
