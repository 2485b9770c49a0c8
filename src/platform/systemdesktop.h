#pragma once

#include "platform/desktop.h"

namespace Platform {

// The desktop services over Qt and, where the window system is X11, a few window properties
// of its own. Alerts need a widget toolkit and are left to WidgetsDesktop.
class SystemDesktop : public Desktop
{
    Q_OBJECT
public:
    explicit SystemDesktop(QObject *parent = nullptr);

    // Why no window can be shown from this process (no display named, or the named one does
    // not answer), or nothing. Needs no application object: asked before there is one.
    [[nodiscard]] static std::optional<QString> noDisplay();

    void activate() override;
    std::vector<Screen> screens() const override;
    std::optional<Screen> primaryScreen() const override;
    QPoint pointer() const override;
    bool mayCapture() const override;
    void requestCapture() override;
    std::optional<QUrl> privacySettings() const override;
    bool openLink(const QUrl &link) override;
    std::optional<QString> relaunch() override;
    void quit() override;
    QList<QWindow *> windows() const override;
    void present(QWindow &window) override;
    void showPanel(QWindow &panel, QRect frame) override;
    void showOverlay(QWindow &overlay, const Screen &screen) override;
    void closeOverlay(QWindow &overlay) override;
    void clearForPick(std::function<void()> ready) override;

private:
    bool m_active = false;
    QString m_lastActiveScreen; // the screen of our window that last had the focus
};

} // namespace Platform
