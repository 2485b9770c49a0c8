/*
 * Builds a throwaway X display out of child processes and runs the GoogleTest suite on it. The
 * server comes first because the other children need its display number; window manager, session
 * bus and monitor layout follow if the options ask for them. A step that fails records its message
 * and returns, so m_ok is set only once all requested steps have passed. The destructor stops the
 * children in reverse, and runOnPrivateDisplay() makes sure the Qt application is gone by then.
 */
#include "xsession.h"

#include "support/englishplurals.h"

#include <QApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Starts `argv` with the environment of this process plus DISPLAY; keeps `keepFd` open.
pid_t spawn(const std::vector<std::string> &argv, const QString &display, int keepFd = -1)
{
    // The parent leaves here, with the child's id or with -1 if the fork failed; all that follows
    // runs in the child.
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The kernel sends SIGTERM to the child when the thread that forked it ends, so a crashed test
    // run does not leave a server behind. The setting survives the exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (!display.isEmpty())
        setenv("DISPLAY", display.toLocal8Bit().constData(), 1);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    // Drops inherited descriptors up to 255. keepFd has to stay open under the same number,
    // because that number is written in the child's command line.
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != keepFd)
            close(fd);
    }
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only if the exec failed. _exit skips the exit handlers and buffered output copied
    // from the parent; 127 is what a shell returns for a command it cannot find.
    _exit(127);
}

// Gives the exit code, or -1 if the child could not be started or died from a signal, so 0 alone
// means success.
int runAndWait(const std::vector<std::string> &argv, const QString &display)
{
    const pid_t pid = spawn(argv, display);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop(pid_t &pid)
{
    // kill() with 0 or -1 would signal a whole group or every process it may reach. Setting pid to
    // -1 after reaping makes a second stop() harmless.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    // Allows about 2 seconds (100 times 20 ms) for a clean exit before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    pid = -1;
}

bool windowManagerRunning(const QString &display)
{
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    bool running = false;
    if (!xcb_connection_has_error(c)) {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        auto *atom
            = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        if (atom) {
            auto *property = xcb_get_property_reply(c,
                xcb_get_property(c, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            // A window manager that follows the convention keeps one window id, 4 bytes, in this
            // root property; if it is unset the length is 0.
            running = property && xcb_get_property_value_length(property) == 4;
            std::free(property);
            std::free(atom);
        }
    }
    xcb_disconnect(c);
    return running;
}

} // namespace

XSession::XSession(const Options &options)
{
    int fds[2];
    if (pipe(fds) != 0) {
        m_error = QStringLiteral("no pipe");
        return;
    }
    const std::string screen = std::to_string(options.size.width()) + "x"
        + std::to_string(options.size.height()) + "x24";
    // -displayfd: the server picks a free display and writes its number when it is ready.
    m_server = spawn({ "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                         "-nolisten", "tcp", "-noreset" },
        QString(), fds[1]);
    // The parent's copy of the write end must go, or a server that dies early would never cause an
    // end of file and the read would sit out its timeout.
    close(fds[1]);
    std::string number;
    pollfd waiter { fds[0], POLLIN, 0 };
    char c = 0;
    // Reads byte by byte up to the newline, so "99\n" becomes display ":99". The 10 seconds apply
    // to each byte, not to the whole number.
    while (poll(&waiter, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        m_error = QStringLiteral("Xvfb did not start");
        return;
    }
    m_display = QStringLiteral(":") + QString::fromStdString(number);

    if (options.windowManager) {
        m_windowManager = spawn({ "openbox" }, m_display);
        bool up = false;
        // Asks up to 250 times with 20 ms between, so at least 5 seconds pass before giving up.
        for (int i = 0; i < 250 && !up; ++i) {
            up = windowManagerRunning(m_display);
            if (!up)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!up) {
            m_error = QStringLiteral("openbox did not start");
            return;
        }
        // It announces itself before it has finished setting up; a window mapped in between
        // can be left unmanaged and never exposed.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (options.bus) {
        int busFds[2];
        if (pipe(busFds) != 0) {
            m_error = QStringLiteral("no pipe");
            return;
        }
        m_bus = spawn({ "dbus-daemon", "--session", "--nofork", "--nosyslog",
                          "--print-address=" + std::to_string(busFds[1]) },
            m_display, busFds[1]);
        // Closed for the same reason as the server's pipe: a dead daemon then shows up as an empty
        // address at once.
        close(busFds[1]);
        std::string address;
        pollfd busWaiter { busFds[0], POLLIN, 0 };
        char b = 0;
        while (poll(&busWaiter, 1, 10000) > 0 && read(busFds[0], &b, 1) == 1 && b != '\n')
            address += b;
        close(busFds[0]);
        if (address.empty()) {
            m_error = QStringLiteral("dbus-daemon did not start");
            return;
        }
        // This process's children (the programs under test) use it too.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    if (options.monitors > 1) {
        // A width of 1920 with 2 monitors gives "960/240x1080/270+0+0" and
        // "960/240x1080/270+960+0", where the numbers after the slashes are millimetres. The
        // division drops any remainder: 1000 over 3 leaves the last column outside every monitor.
        const int width = options.size.width() / options.monitors;
        const int height = options.size.height();
        for (int i = 0; i < options.monitors; ++i) {
            const std::string geometry = std::to_string(width) + "/" + std::to_string(width / 4)
                + "x" + std::to_string(height) + "/" + std::to_string(height / 4) + "+"
                + std::to_string(i * width) + "+0";
            const std::string name = "M" + std::to_string(i + 1);
            // The first monitor takes over the server's one output, the others have none.
            if (runAndWait({ "xrandr", "--setmonitor", name, geometry, i == 0 ? "screen" : "none" },
                    m_display)
                != 0) {
                m_error = QStringLiteral("xrandr --setmonitor failed");
                return;
            }
        }
    }
    m_ok = true;
}

XSession::~XSession()
{
    // Clients go before the server they are connected to. This also runs after a constructor that
    // gave up halfway, and stop() skips ids that are not positive.
    stop(m_bus);
    stop(m_windowManager);
    stop(m_server);
}

int runOnPrivateDisplay(int argc, char **argv, const XSession::Options &options)
{
    ::testing::InitGoogleTest(&argc, argv);
    XSession session(options);
    if (!session.ok()) {
        std::fprintf(stderr, "no private X display: %s\n", qPrintable(session.error()));
        return 1;
    }
    // Both variables must be set before QApplication is constructed, which is when Qt picks its
    // platform plugin and connects.
    qputenv("DISPLAY", session.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        // The inner scope destroys the application, and with it the X connection, before session
        // stops the server.
        QApplication app(argc, argv);
        // Otherwise a test that closes its last window would ask the application to quit while
        // later tests still need it.
        QApplication::setQuitOnLastWindowClosed(false);
        installEnglishPlurals();
        result = RUN_ALL_TESTS();
    }
    return result;
}
