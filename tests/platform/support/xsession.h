#pragma once

#include <QSize>
#include <QString>

#include <sys/types.h>

// A private X display for desktop tests: Xvfb, openbox, a session bus of its own and, when asked,
// several monitors made with `xrandr --setmonitor`. Made before the application object, so that Qt
// connects to it; stops what it started when destroyed. The children die with the test process.
class XSession
{
public:
    struct Options
    {
        QSize size { 2880, 1800 };
        int monitors = 1; // side by side, equal widths
        bool windowManager = true;
        bool bus = true; // a private session bus, named in DBUS_SESSION_BUS_ADDRESS
    };

    explicit XSession(const Options &options);
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    [[nodiscard]] bool ok() const { return m_ok; }
    [[nodiscard]] QString display() const { return m_display; }
    [[nodiscard]] QString error() const { return m_error; }

private:
    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    pid_t m_bus = -1;
    QString m_display;
    QString m_error;
    bool m_ok = false;
};

// Runs the gtest cases of a desktop test on a private display (options from the caller), with
// a QApplication on the xcb platform. For mains of desktop tests.
int runOnPrivateDisplay(int argc, char **argv, const XSession::Options &options);
