// The platform layer off X11 (the offscreen platform stands in for a Wayland session without
// X11 access): it degrades to clear failures instead of crashing.
#include "platform/systemdesktop.h"
#include "platform/x11/x11grabber.h"
#include "platform/x11/x11hotkeys.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {
class Desktop final : public Platform::SystemDesktop
{
public:
    Platform::AlertButton alert(const Platform::Alert &) override
    {
        return Platform::AlertButton::first;
    }
};
} // namespace

TEST(OffX11, shortcutsAreUnavailableButNotTaken)
{
    Platform::X11HotKeys keys;
    EXPECT_FALSE(keys.available());
    EXPECT_FALSE(keys.registerKey(1, Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier, [] {}));
    EXPECT_FALSE(keys.isRegistered(1));
    EXPECT_TRUE(keys.taken().isEmpty()) << "nobody else holds it";
    keys.retryTaken();
    EXPECT_TRUE(keys.taken().isEmpty());
}

TEST(OffX11, grabsFailWithTheReasonAfterReturning)
{
    Platform::X11Grabber grabber;
    EXPECT_EQ(grabber.unavailable(), Platform::X11Grabber::needsX11());
    EXPECT_TRUE(grabber.windows().empty());
    std::optional<Platform::GrabResult> result;
    bool returned = false;
    grabber.grab(QRect(0, 0, 100, 100), [&](Platform::GrabResult r) {
        EXPECT_TRUE(returned);
        result = std::move(r);
    });
    returned = true;
    QElapsedTimer timer;
    timer.start();
    while (!result && timer.elapsed() < 5000)
        QCoreApplication::processEvents();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->image.isNull());
    EXPECT_EQ(result->failure, Platform::X11Grabber::needsX11());
    EXPECT_TRUE(result->failure.contains("X11 session"));
}

TEST(OffX11, screensStillDescribePointsAndPixels)
{
    Desktop desktop;
    const auto screens = desktop.screens();
    ASSERT_FALSE(screens.empty());
    for (const auto &screen : screens) {
        SCOPED_TRACE(qPrintable(screen.name));
        EXPECT_GT(screen.scale, 0);
        EXPECT_EQ(screen.pixels.topLeft(), screen.frame.topLeft());
        EXPECT_EQ(screen.pixels.width(), qRound(screen.frame.width() * screen.scale));
    }
    EXPECT_TRUE(desktop.mayCapture());
    EXPECT_FALSE(desktop.privacySettings());
    EXPECT_FALSE(desktop.openLink(QUrl()));
}
