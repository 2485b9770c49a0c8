#pragma once

#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/grabber.h"
#include "platform/hotkeys.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QMimeData>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

// Scripted desktop services for tests, beside the real ones in platform/.

// A scripted desktop: screens, pointer, permission and answers are set by the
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
    // With holdPicks, an area pick waits in heldPick until the test lets it go on.
    bool holdPicks = false;
    std::function<void()> heldPick;
    void clearForPick(std::function<void()> ready) override
    {
        if (holdPicks)
            heldPick = std::move(ready);
        else
            ready();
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
    // The desktop picks the front window itself (as the portal does): grabPickedWindow() answers
    // with `answer` for a 600 × 400 window.
    bool picks = false;
    int windowRequests = 0;

    std::optional<QString> unavailable() const override { return unavailableReason; }
    std::vector<Platform::WindowInfo> windows() override { return list; }
    QSet<quint32> ownWindows() override { return own; }
    // As a portal hands its picture over: when set, the PNG file told to the grab's Encoded
    // (Grabber::setEncoded), with the picture `answer` gives as its decoded picture; `done`
    // is then `held` until the test calls it, saying the picture is the file's when `asFile`.
    QByteArray file;
    bool asFile = true;
    int encodedGrabs = 0; // grabs that came with an Encoded
    std::function<void()> held;

    void grab(QRect pixels, Done done) override
    {
        requests.push_back(pixels);
        answerLater(std::move(done), answer(pixels));
    }

    bool picksWindow() const override { return picks; }
    void grabPickedWindow(Done done) override
    {
        ++windowRequests;
        answerLater(std::move(done), answer(QRect(0, 0, 600, 400)));
    }

private:
    void answerLater(Done done, Platform::GrabResult result)
    {
        Encoded encoded = takeEncoded();
        encodedGrabs += encoded ? 1 : 0;
        if (file.isEmpty()) {
            QTimer::singleShot(0, QCoreApplication::instance(),
                [done = std::move(done), result] { done(result); });
            return;
        }
        QTimer::singleShot(0, QCoreApplication::instance(),
            [this, done = std::move(done), result, encoded, file = file,
                asFile = asFile]() mutable {
                if (encoded) {
                    QBuffer bytes(&file);
                    const QSize size = QImageReader(&bytes).size();
                    encoded(file, size, QtFuture::makeReadyFuture(result.image));
                    result.asEncoded = asFile && !result.image.isNull();
                }
                held = [done = std::move(done), result] { done(result); };
            });
    }

public:
    // Every grab fails with `reason`, as a desktop that refuses would answer.
    void failWith(const QString &reason)
    {
        answer = [reason](QRect) { return Platform::GrabResult { {}, reason }; };
    }
    // Every grab is refused, as a portal answers when the user or the desktop said no.
    void refuse(const QString &reason)
    {
        answer = [reason](QRect) { return Platform::GrabResult { {}, reason, true }; };
    }
};

// A clipboard that keeps what was put on it.
class FakeClipboard final : public Platform::Clipboard
{
public:
    std::unique_ptr<QMimeData> data;
    QString text;
    int copies = 0;
    bool offers = true; // false: a desktop that did not take the copy (offered())

    [[nodiscard]] bool offered() const override { return offers; }

    void setData(std::unique_ptr<QMimeData> d) override
    {
        data = std::move(d);
        text.clear();
        ++copies;
    }
    void setText(const QString &t) override
    {
        data.reset();
        text = t;
        ++copies;
    }
    // The picture offered as PNG, decoded; null when there is none.
    [[nodiscard]] QImage picture() const
    {
        if (!data)
            return {};
        return QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
    }
};

// Global shortcuts granted or refused at will; press() runs a registered action.
class FakeHotKeys final : public HotKeys
{
public:
    QSet<quint32> refused; // ids another application holds
    QHash<quint32, std::function<void()>> actions;

    bool registerKey(quint32 id, int, Qt::KeyboardModifiers, std::function<void()> action) override
    {
        actions[id] = std::move(action);
        setTaken(id, refused.contains(id));
        return !refused.contains(id);
    }
    void retryTaken() override
    {
        for (quint32 id : QSet<quint32>(taken()))
            setTaken(id, refused.contains(id));
    }
    bool isRegistered(quint32 id) const override
    {
        return actions.contains(id) && !refused.contains(id);
    }
    bool available() const override { return true; }

    void press(quint32 id)
    {
        if (isRegistered(id))
            QMetaObject::invokeMethod(this, actions[id], Qt::QueuedConnection);
    }
};
