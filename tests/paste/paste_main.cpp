// Pasting is a matter of the X11 clipboard, which the offscreen platform only imitates: this test
// program starts an Xvfb of its own, on a display Xvfb picks itself, and runs on the xcb platform.

#include <QApplication>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kServerStartMs = 30000;

// Starts Xvfb with -displayfd and returns the display's number once Xvfb names it, which it does
// when it accepts clients; empty with the reason in error otherwise.
std::string startServer(pid_t &server, std::string &error)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return {};
    }
    server = fork();
    if (server < 0) {
        error = std::strerror(errno);
        return {};
    }
    if (server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // a crashed test leaves no server behind
        const int out = 3;
        if (fds[1] == out)
            fcntl(out, F_SETFD, 0);
        else
            dup2(fds[1], out);
        // -noreset: the server would reset when its last client leaves and drop one still connecting.
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
            static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    for (;;) {
        pollfd p {fds[0], POLLIN, 0};
        if (poll(&p, 1, kServerStartMs) <= 0) {
            error = "Xvfb named no display";
            break;
        }
        char c;
        if (read(fds[0], &c, 1) != 1) {
            error = "Xvfb ended without a display (is it installed? run scripts/install-deps.sh)";
            number.clear();
            break;
        }
        if (c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    return error.empty() ? number : std::string();
}

void stopServer(pid_t server)
{
    if (server <= 0)
        return;
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS(); // the build lists the tests: no display for that

    pid_t server = 0;
    std::string error;
    const std::string number = startServer(server, error);
    if (number.empty()) {
        std::fprintf(stderr, "test_paste: cannot start Xvfb: %s\n", error.c_str());
        stopServer(server);
        return 1;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("XAUTHORITY");
    unsetenv("WAYLAND_DISPLAY");
    // No session bus: what the platform asks of one (theme, accessibility) is the machine's own.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    int result = 1;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    stopServer(server);
    return result;
}
