// The screen choice on two monitors side by side (1440 × 1800 pixels each, made with
// `xrandr --setmonitor` on one Xvfb screen); the right one has 2 pixels per point.
#include "capture/areapicker.h"
#include "capture/areapickerview.h"
#include "capture/grabbing.h"
#include "capture/thumbnail.h"
#include "desktoptools.h"
#include "platform/x11/x11grabber.h"
#include "xsession.h"

#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Checks that captures, thumbnails and area pickers use the right monitor and its scale when the
// two differ. Frames are in points while pictures and xdotool positions are in pixels, and on the
// right monitor one point is two pixels, so the tests compare both units. The fixture shares one
// desktop, grabber and thumbnail within a test. The scale factors come from main, which sets them
// before it starts the private display.
class TwoScreens : public ::testing::Test
{
protected:
    TestDesktop desktop;
    Platform::X11Grabber grabber;
    Thumbnail thumbnail { desktop, {} };
};

} // namespace

TEST_F(TwoScreens, describesBothWithTheirOwnScale)
{
    const auto screens = desktop.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].frame, QRect(0, 0, 1440, 1800));
    EXPECT_EQ(screens[0].scale, 1.0);
    EXPECT_EQ(screens[0].pixels, QRect(0, 0, 1440, 1800));
    // Only the size is divided by the scale, 1440 / 2 = 720 and 1800 / 2 = 900; the origin stays
    // at 1440, the same number as in pixels.
    EXPECT_EQ(screens[1].frame, QRect(1440, 0, 720, 900));
    EXPECT_EQ(screens[1].scale, 2.0);
    EXPECT_EQ(screens[1].pixels, QRect(1440, 0, 1440, 1800));
}

TEST_F(TwoScreens, capturesTheScreenUnderThePointer)
{
    struct PointerCase
    {
        const char *name;
        QPoint pixel; // where xdotool puts the pointer
        QString screen;
        double scale;
    };
    const PointerCase cases[] = {
        { "on the left", { 700, 900 }, "M1", 1 },
        { "on the right", { 2000, 900 }, "M2", 2 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        xdotool({ "mousemove", QString::number(c.pixel.x()), QString::number(c.pixel.y()) });
        // The pointer moves in another process, so the capture waits until the desktop reports the
        // new screen; started earlier, it could still take the old one.
        ASSERT_TRUE(waitUntil([&] {
            const auto under = Grabbing::screenUnderMouse(desktop);
            return under && under->name == c.screen;
        }));
        std::optional<Grabbing::Outcome<Grabbing::ScreenShot>> outcome;
        Grabbing::screen(desktop, grabber, [&](auto o) { outcome = std::move(o); });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        const auto *shot = std::get_if<Grabbing::ScreenShot>(&*outcome);
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->screen.name, c.screen);
        // The same on both monitors, as pictures are in pixels: the right one is 720 × 900 points
        // at scale 2.
        EXPECT_EQ(shot->image.size(), QSize(1440, 1800));
        EXPECT_EQ(shot->scale, c.scale);
    }
}

TEST_F(TwoScreens, aWindowBelongsToTheScreenShowingMostOfIt)
{
    Xterm xterm("120x20+1000+300"); // about 720 pixels wide, mostly on the left
    ASSERT_TRUE(xterm.ok() && xterm.activate());
    const QRect pixels = windowEntry(xterm.id())->pixels;
    // Together the two asserts make sure that the window crosses the border at x = 1440; otherwise
    // the choice between the screens would test nothing.
    ASSERT_LT(pixels.left(), 1440);
    ASSERT_GT(pixels.right(), 1440);
    const auto screen = Grabbing::screenContaining(desktop, pixels);
    ASSERT_TRUE(screen);
    // Compares the widths on either side of the border. A window from 1000 to 1719 has 1440 - 1000
    // = 440 pixels on the left and 1719 + 1 - 1440 = 280 on the right, so M1 is expected; a tie
    // goes to M1 too.
    EXPECT_EQ(screen->name, 1440 - pixels.left() >= pixels.right() + 1 - 1440 ? "M1" : "M2");

    std::optional<Grabbing::Outcome<Grabbing::WindowShot>> outcome;
    Grabbing::frontWindow(desktop, grabber, [&](auto o) { outcome = std::move(o); });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    const auto *shot = std::get_if<Grabbing::WindowShot>(&*outcome);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->image.size(), pixels.size());
    ASSERT_TRUE(shot->screen);
    EXPECT_EQ(shot->screen->name, screen->name);
    EXPECT_EQ(shot->scale, screen->scale);
}

TEST_F(TwoScreens, thumbnailGoesToTheCapturedScreensCorner)
{
    const auto screens = desktop.screens();
    ASSERT_EQ(screens.size(), 2u);
    QImage picture(1440, 1800, QImage::Format_RGB32);
    picture.fill(Qt::green);
    thumbnail.show(picture, screens[1]);
    QWindow *panel = thumbnail.current();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
    const QRectF expected = Thumbnail::frameFor(picture.size(), screens[1].available);
    // Both sides are in points here; the size in pixels is checked separately below, from the
    // window's entry on the display.
    EXPECT_EQ(panel->geometry(), expected.toRect());
    EXPECT_EQ(panel->screen()->name(), "M2");
    // On a screen of 2 pixels per point it is twice as large in pixels.
    const auto entry = windowEntry(quint32(panel->winId()));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->pixels.size(), expected.toRect().size() * 2);
}

// One area picker after another, on screens of 1 and 2 pixels per point: each covers its own
// screen, pixel for pixel, with its own picture dimmed.
TEST_F(TwoScreens, areaPickerCoversEachScreenInTurn)
{
    const auto screens = desktop.screens();
    ASSERT_EQ(screens.size(), 2u);
    struct PickCase
    {
        const char *name;
        size_t screen;
        QColor colour;
    };
    const PickCase cases[] = {
        { "left", 0, QColor(40, 200, 40) },
        { "right, twice as dense", 1, QColor(40, 40, 200) },
        { "left again", 0, QColor(200, 200, 40) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Platform::Screen &screen = screens[c.screen];
        // Sized in pixels, not points, so that the picker can show it without scaling, which the
        // exact colour comparison below relies on.
        QImage picture(screen.pixels.size(), QImage::Format_RGB32);
        picture.fill(c.colour);
        QImage dimmed = picture.copy(0, 0, 1, 1);
        QPainter(&dimmed).fillRect(dimmed.rect(), AreaPickerView::dim());

        std::optional<std::optional<QRect>> answer;
        AreaPicker::pick(desktop, picture, screen, [&](std::optional<QRect> r) { answer = r; });
        // Shown once all but the hint is the dimmed picture; a loaded machine takes its time.
        int count = 0;
        // Kept outside the condition so that the failure message can give the numbers of the last
        // try.
        int total = 0;
        const bool shown = waitUntil(
            [&] {
                // The fixed format gives four bytes per pixel, which the cast of each scan line to
                // QRgb needs. Its top byte isn't meaningful alpha, so it is set to 0xff before
                // comparing.
                const QImage grabbed
                    = grabber.grabNow(screen.pixels).image.convertToFormat(QImage::Format_RGB32);
                total = grabbed.width() * grabbed.height();
                count = 0;
                for (int y = 0; y < grabbed.height(); ++y) {
                    const auto *line = reinterpret_cast<const QRgb *>(grabbed.constScanLine(y));
                    for (int x = 0; x < grabbed.width(); ++x)
                        count += (line[x] | 0xff000000) == dimmed.pixel(0, 0);
                }
                // For 1440 × 1800 = 2,592,000 pixels, more than 2,462,400 must match. The test for
                // total > 0 states outright that an empty grab is not a match.
                return total > 0 && count > total * 95 / 100;
            },
            20000);
        // Doesn't stop the test on failure, so Esc is still sent and the picker closes before
        // answer, which its callback refers to, goes out of scope.
        EXPECT_TRUE(shown) << count << " of " << total << " pixels dimmed";
        xdotool({ "key", "Escape" });
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, std::nullopt);
    }
}

int main(int argc, char **argv)
{
    // Qt reads this variable when the application object starts, so it must be set before the run
    // begins. M1 and M2 are the monitor names the tests expect.
    qputenv("QT_SCREEN_SCALE_FACTORS", "M1=1;M2=2");
    XSession::Options options;
    options.monitors = 2;
    return runOnPrivateDisplay(argc, argv, options);
}
