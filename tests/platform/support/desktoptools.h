#pragma once

#include "platform/grabber.h"
#include "platform/systemdesktop.h"

#include <QProcess>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Helpers for tests on a real X display.

// The real desktop services, with every alert answered at once by its first button.
class TestDesktop final : public Platform::SystemDesktop
{
public:
    Platform::AlertButton alert(const Platform::Alert &) override
    {
        return Platform::AlertButton::first;
    }
};

// Processes events until `condition` holds or `timeoutMs` passed; whether it held.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
// Processes events for `ms` milliseconds.
void pause(int ms);
// Runs xdotool with `args` and waits for it; whether it succeeded.
bool xdotool(const QStringList &args);
// The window the window manager calls active (_NET_ACTIVE_WINDOW), 0 for none.
quint32 activeWindow();
// The window list entry of `id`, if it is listed.
std::optional<Platform::WindowInfo> windowEntry(quint32 id);

// An xterm of another process, in a known colour, at a known place (X geometry "COLSxROWS+X+Y").
class Xterm
{
public:
    explicit Xterm(const QString &geometry, const QString &background = QStringLiteral("#ff00ff"));
    ~Xterm();

    // Whether it is up and listed by the window manager.
    [[nodiscard]] bool ok() const { return m_id != 0; }
    [[nodiscard]] quint32 id() const { return m_id; }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    // Makes it the active window and waits until it is.
    bool activate();
    void quit();

private:
    QProcess m_process;
    quint32 m_id = 0;
};
