#pragma once

#include "platform/desktop.h"
#include "platform/grabber.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWindow>

#include <functional>

// A scripted desktop for capture tests: screens, pointer, permission and answers are set by the
// test, and every call is recorded. Windows are shown on whatever platform the test runs.
class FakeDesktop final : public Platform::Desktop
{
public:
    std::vector<Platform::Screen> screenList;
    std::optional<Platform::Screen> primary;
    QPoint pointerAt;
    bool permission = true;
    Platform::AlertButton answer = Platform::AlertButton::first;
    std::optional<QString> relaunchFailure;
    QList<QWindow *> windowList;

    int activations = 0;
    int captureRequests = 0;
    int quits = 0;
    int relaunches = 0;
    std::vector<Platform::Alert> alerts;
    std::vector<QUrl> links;
    QList<QWindow *> presented;
    std::vector<std::pair<QWindow *, QRect>> panels;
    QList<QWindow *> overlays;
    QList<QWindow *> closedOverlays;

    void activate() override { ++activations; }
    Platform::AlertButton alert(const Platform::Alert &alert) override
    {
        alerts.push_back(alert);
        return answer;
    }
    std::vector<Platform::Screen> screens() const override { return screenList; }
    std::optional<Platform::Screen> primaryScreen() const override { return primary; }
    QPoint pointer() const override { return pointerAt; }
    bool mayCapture() const override { return permission; }
    void requestCapture() override { ++captureRequests; }
    std::optional<QUrl> privacySettings() const override { return std::nullopt; }
    bool openLink(const QUrl &link) override
    {
        links.push_back(link);
        return true;
    }
    std::optional<QString> relaunch() override
    {
        ++relaunches;
        return relaunchFailure;
    }
    void quit() override { ++quits; }
    QList<QWindow *> windows() const override { return windowList; }
    void present(QWindow &window) override { presented << &window; }
    void showPanel(QWindow &panel, QRect frame) override
    {
        panels.emplace_back(&panel, frame);
        panel.setGeometry(frame);
        panel.show();
    }
    void showOverlay(QWindow &overlay, const Platform::Screen &screen) override
    {
        overlays << &overlay;
        overlay.setGeometry(screen.frame);
        overlay.show();
    }
    void closeOverlay(QWindow &overlay) override
    {
        closedOverlays << &overlay;
        overlay.hide();
    }

    // The application stops being active.
    void deactivate() { Q_EMIT deactivated(); }
};

// A scripted capture service: a window list, and grabs answered by `answer` (by default a
// picture of the asked size in one colour), from the event loop.
class FakeGrabber final : public Platform::Grabber
{
public:
    std::vector<Platform::WindowInfo> list;
    QSet<quint32> own;
    std::function<Platform::GrabResult(QRect)> answer = [](QRect pixels) {
        QImage image(pixels.size(), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return Platform::GrabResult { image, {} };
    };
    std::vector<QRect> requests;
    std::optional<QString> unavailableReason;

    std::optional<QString> unavailable() const override { return unavailableReason; }
    std::vector<Platform::WindowInfo> windows() override { return list; }
    QSet<quint32> ownWindows() override { return own; }
    void grab(QRect pixels, Done done) override
    {
        requests.push_back(pixels);
        QTimer::singleShot(0, QCoreApplication::instance(),
            [done = std::move(done), result = answer(pixels)] { done(result); });
    }

    // Every grab fails with `reason`, as a desktop that refuses would answer.
    void failWith(const QString &reason)
    {
        answer = [reason](QRect) { return Platform::GrabResult { {}, reason }; };
    }
};
