// Grabbing, the area picker and the thumbnail on a private Xvfb display (2880 × 1800) with
// openbox, driven from outside with xdotool as a user would.
#include "capture/areapicker.h"
#include "capture/areapickerview.h"
#include "capture/grabbing.h"
#include "capture/shortcuts.h"
#include "capture/thumbnail.h"
#include "desktoptools.h"
#include "platform/x11/x11grabber.h"
#include "platform/x11/x11hotkeys.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <gtest/gtest.h>

namespace {

// Grabs a real display and judges the pictures by counting pixels of known colours: magenta for an
// xterm's content, red for the test's own windows. The fixtures turn the callbacks of Grabbing and
// AreaPicker into waiting steps, where a callback fills an optional and waitUntil watches it. A
// picker test calls startPick, sends input with xdotool, and calls finished before it reads the
// answer. The shortcut test at the end needs no fixture; it follows the retries against a clock
// while another process holds a key.
constexpr QRgb magenta = 0xffff00ff;
// Both colours carry full alpha because countColour compares all 32 bits, and QImage::pixel
// reports 0xff as the alpha of formats without one.
constexpr QRgb red = 0xffff0000;

class Swatch : public QRasterWindow
{
public:
    explicit Swatch(QColor colour)
        : m_colour(colour)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(), size()), m_colour);
    }

private:
    QColor m_colour;
};

// Counts exact matches with no tolerance, which suits flat fills. An empty image gives 0, so a
// count of 0 proves something only when the image is known to have content.
int countColour(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour;
    }
    return count;
}

// Asks for exposure as well as visibility: Qt marks a window visible as soon as it is shown,
// before the window system has given it anything to draw on. Gives nullptr when no picker is up.
QWindow *shownOverlay()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (qobject_cast<AreaPickerView *>(window) && window->isVisible() && window->isExposed())
            return window;
    }
    return nullptr;
}

class CaptureDesktop : public ::testing::Test
{
protected:
    // Must stay above thumbnail, which is constructed from it; members are built in this order and
    // destroyed in reverse.
    TestDesktop desktop;
    Platform::X11Grabber grabber;
    int opened = 0;
    Thumbnail thumbnail { desktop, [this] { ++opened; } };

    void SetUp() override { xdotool({ "mousemove", "1400", "900" }); }
    void TearDown() override
    {
        // Closing first and then pausing gives the panel time to leave the display before the next
        // test grabs it.
        thumbnail.close();
        pause(50);
    }

    // Unwraps an outcome or records why it can't. ASSERT macros need a void function, so failures
    // are recorded without stopping and an empty shot is returned; the caller's size checks then
    // fail too, without reading a value that isn't there.
    template <typename Shot>
    static Shot expectShot(const std::optional<Grabbing::Outcome<Shot>> &outcome)
    {
        EXPECT_TRUE(outcome.has_value());
        if (!outcome)
            return {};
        if (const auto *failure = std::get_if<CaptureFailure>(&*outcome)) {
            ADD_FAILURE() << qPrintable(failure->description());
            return {};
        }
        return std::get<Shot>(*outcome);
    }

    Grabbing::ScreenShot grabScreen()
    {
        std::optional<Grabbing::Outcome<Grabbing::ScreenShot>> outcome;
        Grabbing::screen(desktop, grabber, [&](auto o) { outcome = std::move(o); });
        // The result can be ignored: after a timeout the outcome is still empty, and expectShot
        // reports that.
        waitUntil([&] { return outcome.has_value(); });
        return expectShot(outcome);
    }

    // Returns the outcome still wrapped, unlike grabScreen, because one test expects a failure and
    // reads its description.
    std::optional<Grabbing::Outcome<Grabbing::WindowShot>> grabFrontWindow()
    {
        std::optional<Grabbing::Outcome<Grabbing::WindowShot>> outcome;
        Grabbing::frontWindow(desktop, grabber, [&](auto o) { outcome = std::move(o); });
        waitUntil([&] { return outcome.has_value(); });
        return outcome;
    }
};

} // namespace

TEST_F(CaptureDesktop, wholeScreenWithOurWindowsKeptOut)
{
    Xterm xterm("80x25+200+200");
    ASSERT_TRUE(xterm.ok());
    const QRect area = windowEntry(xterm.id())->pixels;
    Swatch own(Qt::red);
    // Starts 20 pixels inside the xterm, so a window left in the picture would both add red and
    // take away magenta; the two counts below catch either.
    own.setGeometry(area.x() + 20, area.y() + 20, 300, 200);
    own.show();
    ASSERT_TRUE(waitUntil([&] { return own.isExposed(); }));

    const auto shot = grabScreen();
    EXPECT_EQ(shot.image.size(), QSize(2880, 1800));
    EXPECT_EQ(shot.scale, 1.0);
    EXPECT_EQ(shot.screen.frame, QRect(0, 0, 2880, 1800));
    EXPECT_EQ(countColour(shot.image.copy(area), magenta), area.width() * area.height());
    EXPECT_EQ(countColour(shot.image, red), 0);
    EXPECT_TRUE(waitUntil([&] { return own.isExposed(); })) << "our window did not come back";
}

TEST_F(CaptureDesktop, frontWindowIsTheXtermWithoutItsFrame)
{
    Xterm xterm("70x20+300+250");
    ASSERT_TRUE(xterm.ok() && xterm.activate());
    const QRect area = windowEntry(xterm.id())->pixels;
    // One of ours in front of it is neither chosen nor seen.
    Swatch own(Qt::red);
    // Starts 30 pixels left of the xterm and is 200 wide, so 170 pixels of its width lie over the
    // xterm and would spoil the magenta count.
    own.setGeometry(area.x() - 30, area.y() + 30, 200, 100);
    own.show();
    ASSERT_TRUE(waitUntil([&] { return own.isExposed(); }));
    own.raise();
    pause(100);

    const auto shot = expectShot(grabFrontWindow());
    EXPECT_EQ(shot.image.size(), area.size());
    EXPECT_EQ(countColour(shot.image, magenta), area.width() * area.height());
    EXPECT_EQ(shot.scale, 1.0);
    ASSERT_TRUE(shot.screen);
    EXPECT_EQ(shot.screen->frame, QRect(0, 0, 2880, 1800));
}

TEST_F(CaptureDesktop, windowsTooSmallAreSkipped)
{
    Xterm big("80x25+100+100");
    Xterm narrow("4x20+150+150", "#00ffff"); // well under 60 points wide
    ASSERT_TRUE(big.ok() && narrow.ok());
    // Makes the narrow window the active one, so the big one can be the answer only if the narrow
    // one was passed over.
    ASSERT_TRUE(narrow.activate());
    ASSERT_LT(windowEntry(narrow.id())->pixels.width(), 60);

    const auto shot = expectShot(grabFrontWindow());
    EXPECT_EQ(shot.image.size(), windowEntry(big.id())->pixels.size());
    EXPECT_GT(countColour(shot.image, magenta), 0);
}

TEST_F(CaptureDesktop, noWindowInFront)
{
    Swatch own(Qt::red);
    own.setGeometry(100, 100, 400, 300);
    own.show();
    ASSERT_TRUE(waitUntil([&] { return own.isExposed(); }));

    const auto outcome = grabFrontWindow();
    ASSERT_TRUE(outcome);
    const auto *failure = std::get_if<CaptureFailure>(&*outcome);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(), "No window was found in front to capture.");
}

class AreaPickerDesktop : public CaptureDesktop
{
protected:
    // The outer optional tells whether the picker has answered, the inner one what it said: an
    // empty inner value is a cancelled pick, an empty outer one a pick still going on.
    std::optional<std::optional<QRect>> answer;

    // Grabs the screen and opens the picker on that picture. Once the overlay is up, the comma
    // expression waits 150 ms more and yields true; if it never shows, the && skips the pause and
    // yields false.
    bool startPick()
    {
        // Without this, a second pick in the same test would seem finished at once, with the
        // answer of the first.
        answer.reset();
        const auto shot = grabScreen();
        if (shot.image.isNull())
            return false;
        AreaPicker::pick(
            desktop, shot.image, shot.screen, [this](std::optional<QRect> r) { answer = r; });
        // Up, and holding the keyboard.
        return waitUntil([] { return shownOverlay() != nullptr; }) && (pause(150), true);
    }
    bool finished()
    {
        return waitUntil([&] { return answer.has_value(); });
    }
};

TEST_F(AreaPickerDesktop, dragGivesThePixelRectangle)
{
    ASSERT_TRUE(startPick());
    xdotool({ "mousemove", "100", "100", "mousedown", "1", "mousemove", "200", "150", "mousemove",
        "300", "250", "mouseup", "1" });
    ASSERT_TRUE(finished());
    // From (100, 100) to (300, 250) is 300 - 100 = 200 wide and 250 - 100 = 150 high; the stop at
    // (200, 150) on the way leaves no trace in the result.
    EXPECT_EQ(*answer, QRect(100, 100, 200, 150));
    EXPECT_TRUE(waitUntil([] { return shownOverlay() == nullptr; }));
}

TEST_F(AreaPickerDesktop, escCancelsOtherKeysDoNot)
{
    ASSERT_TRUE(startPick());
    xdotool({ "key", "a" });
    // Nothing should happen here, so there is no condition to wait for; the pause gives a wrong
    // reaction time to show.
    pause(300);
    EXPECT_FALSE(answer) << "a key other than Esc ended the pick";
    EXPECT_TRUE(shownOverlay());
    xdotool({ "key", "Escape" });
    ASSERT_TRUE(finished());
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_TRUE(waitUntil([] { return shownOverlay() == nullptr; }));

    // A new pick can start at once and is gone from the screen after it.
    ASSERT_TRUE(startPick());
    xdotool({ "key", "Escape" });
    ASSERT_TRUE(finished());
    pause(200);
    Platform::X11Grabber plain;
    const QImage after = plain.grabNow(QRect(0, 0, 2880, 1800)).image;
    // The strip runs from x = 1400 to 1479, around the middle of the 2880-pixel width, at the top
    // edge.
    EXPECT_EQ(countColour(after.copy(1400, 0, 80, 100), AreaPickerView::label().rgb()), 0)
        << "the overlay's hint is still on screen";
}

// Picks one after another share what draws them; each shows the screen as it was at its own
// start, dimmed, never what an earlier one showed.
TEST_F(AreaPickerDesktop, eachPickShowsItsOwnPicture)
{
    // This pick ends before the xterm exists, so its picture can't contain the magenta looked for
    // in the second.
    ASSERT_TRUE(startPick());
    xdotool({ "key", "Escape" });
    ASSERT_TRUE(finished());
    Xterm xterm("80x25+200+200");
    ASSERT_TRUE(xterm.ok());
    const QRect area = windowEntry(xterm.id())->pixels;

    ASSERT_TRUE(startPick());
    // Painting the dim colour over one magenta pixel lets Qt do the blending, so the expected
    // value follows any change to AreaPickerView::dim().
    QImage dimmed(1, 1, QImage::Format_RGB32);
    dimmed.fill(magenta);
    QPainter(&dimmed).fillRect(dimmed.rect(), AreaPickerView::dim());
    Platform::X11Grabber plain;
    const QImage shown = plain.grabNow(area).image;
    EXPECT_GE(countColour(shown, dimmed.pixel(0, 0)), area.width() * area.height() * 99 / 100)
        << "the xterm that came after the first pick is not under the dimming";
    xdotool({ "key", "Escape" });
    ASSERT_TRUE(finished());
}

TEST_F(AreaPickerDesktop, switchingToAnotherApplicationCancels)
{
    Xterm xterm("40x10+100+100");
    ASSERT_TRUE(xterm.ok());
    ASSERT_TRUE(startPick());
    xdotool({ "windowactivate", QString::number(xterm.id()) });
    ASSERT_TRUE(finished());
    EXPECT_EQ(*answer, std::nullopt);
}

TEST_F(CaptureDesktop, thumbnailInTheCornerNeverTakesTheFocus)
{
    Xterm xterm("40x10+100+100");
    ASSERT_TRUE(xterm.ok() && xterm.activate());

    QImage picture(1000, 100, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const Platform::Screen screen = desktop.screens().front();
    thumbnail.show(picture, screen);
    QWindow *panel = thumbnail.current();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
    pause(300);
    EXPECT_EQ(activeWindow(), xterm.id()) << "the thumbnail took the focus";

    const QRect expected = Thumbnail::frameFor(picture.size(), screen.available).toRect();
    const auto entry = windowEntry(quint32(panel->winId()));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->pixels, expected);
    // QRect::right() is the last pixel inside, hence the + 1 on both sides: if the available area
    // ends at 2880, the thumbnail must end at 2860.
    EXPECT_EQ(expected.right() + 1, screen.available.right() + 1 - 20);
    EXPECT_EQ(expected.bottom() + 1, screen.available.bottom() + 1 - 20);

    const QPoint centre = expected.center();
    xdotool(
        { "mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1" });
    EXPECT_TRUE(waitUntil([&] { return opened == 1; }));
    // Checked without waiting, so the panel must already be gone when the click's callback has
    // been counted.
    EXPECT_EQ(thumbnail.current(), nullptr);
}

TEST(Shortcuts, aShortcutHeldAtStartUpIsRegisteredByTheSecondRetry)
{
    QProcess holder;
    holder.start(VIMBREL_HOLDKEY, { "0x32" });
    // The holder's line has to arrive before install runs; otherwise the first registration could
    // succeed and there would be nothing to retry.
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readLine().trimmed(), "ready");

    Platform::X11HotKeys keys;
    std::vector<CaptureKind> started;
    QElapsedTimer clock;
    clock.start();
    Shortcuts::install(keys, [&](CaptureKind kind) { started.push_back(kind); });
    EXPECT_EQ(keys.taken(), QSet<quint32> { 2 });

    // Still held at the first retry (1.5 s); released before the second (4.0 s).
    pause(2000 - int(clock.elapsed()));
    EXPECT_EQ(keys.taken(), QSet<quint32> { 2 });
    holder.closeWriteChannel();
    holder.waitForFinished(5000);
    // The pauses are counted from the clock's start, so time spent in earlier calls doesn't add
    // up. This one ends at 3.5 s, and the wait after it lasts up to 1.5 s more, which spans the
    // retry at 4.0 s.
    pause(3500 - int(clock.elapsed()));
    EXPECT_EQ(keys.taken(), QSet<quint32> { 2 }) << "retried before 4 seconds";
    EXPECT_TRUE(waitUntil([&] { return keys.taken().isEmpty(); }, 1500));
    EXPECT_TRUE(keys.isRegistered(2));

    // Pressed in the order 2, 1, 3, so the expected window, area, screen also shows that each
    // combination starts its own kind.
    for (const char *combination : { "ctrl+shift+2", "ctrl+shift+1", "ctrl+shift+3" })
        xdotool({ "key", combination });
    EXPECT_TRUE(waitUntil([&] { return started.size() == 3; }));
    EXPECT_EQ(started,
        (std::vector<CaptureKind> { CaptureKind::window, CaptureKind::area, CaptureKind::screen }));
}
