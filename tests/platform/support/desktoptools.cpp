/*
 * Drives windows of other processes from a test and waits for their effects to show. The waits go
 * through waitUntil(), which keeps this process's Qt events moving, so a tool or window manager
 * that needs an answer from the test's own windows gets one. Xterm builds on this: it starts the
 * process, finds its window in the grabber's list, and on quitting waits for the entry to vanish.
 */
#include "desktoptools.h"

#include "platform/x11/x11grabber.h"
#include "platform/x11/xcb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition is tested before the clock, so it gets at least one try even with a
        // timeout of 0.
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

bool xdotool(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    // Keep Qt's connection serviced while the tool runs.
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

quint32 activeWindow()
{
    using namespace Platform;
    const auto ids = X11::takeProperty(
        X11::requestProperty(X11::root(), X11::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1))
                         .cardinals();
    return ids.empty() ? 0 : ids.front();
}

std::optional<Platform::WindowInfo> windowEntry(quint32 id)
{
    Platform::X11Grabber grabber;
    for (const auto &window : grabber.windows()) {
        if (window.id == id)
            return window;
    }
    return std::nullopt;
}

Xterm::Xterm(const QString &geometry, const QString &background)
{
    // Text and background share one colour, so whatever the shell prints, the text area stays a
    // flat patch.
    m_process.start(QStringLiteral("xterm"),
        { QStringLiteral("-geometry"), geometry, QStringLiteral("-bg"), background,
            QStringLiteral("-fg"), background, QStringLiteral("-title"), QStringLiteral("probe") });
    // On this return, as when the wait below runs out, m_id stays 0 and ok() reports false.
    if (!m_process.waitForStarted(5000))
        return;
    Platform::X11Grabber grabber;
    waitUntil(
        [&] {
            for (const auto &window : grabber.windows()) {
                // Matched by process, since several of these windows can carry the same title.
                if (window.pid == m_process.processId() && window.mapped) {
                    m_id = window.id;
                    return true;
                }
            }
            return false;
        },
        10000);
    // Let it paint its first frame.
    pause(150);
}

Xterm::~Xterm()
{
    quit();
}

bool Xterm::activate()
{
    if (!m_id)
        return false;
    // The tool's result is not used: what counts is whether the window manager then names this
    // window as active.
    xdotool({ QStringLiteral("windowactivate"), QString::number(m_id) });
    return waitUntil([&] { return activeWindow() == m_id; });
}

void Xterm::quit()
{
    // Lets the destructor follow an explicit quit() without doing anything twice.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    // Until the window manager has dropped it from its list.
    if (m_id)
        waitUntil([&] { return !windowEntry(m_id); }, 3000);
}
