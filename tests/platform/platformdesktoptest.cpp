// The desktop services, the screen-capture service and the global shortcuts on a private
// Xvfb display (2880 × 1800) with openbox.
#include "desktoptools.h"
#include "platform/x11/selectionclipboard.h"
#include "platform/x11/x11grabber.h"
#include "platform/x11/x11hotkeys.h"
#include "platform/x11/xcb.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRasterWindow>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// QRgb is 0xAARRGGBB, so both constants are fully opaque, and countColour() compares the alpha
// too: a pixel of the right colour but not opaque does not count.
constexpr QRgb magenta = 0xffff00ff;
constexpr QRgb red = 0xffff0000;

// One of our own windows, painted in one colour; records the keys it receives.
class Swatch : public QRasterWindow
{
public:
    explicit Swatch(QColor colour)
        : m_colour(colour)
    { }
    // Presses in order of arrival. Nothing clears the list, so a test sees every key since the
    // window was made.
    QList<int> keys;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The rectangle is in the window's own coordinates, from 0,0 to its full size, so no pixel
        // of the window keeps another colour.
        QPainter(this).fillRect(QRect(QPoint(), size()), m_colour);
    }
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }

private:
    QColor m_colour;
};

// Where `id` is in the window manager's stacking list, bottom first; -1 when not listed.
int stackIndexOf(quint32 id)
{
    using namespace Platform;
    const auto stacking
        = X11::takeProperty(X11::requestProperty(X11::root(),
                                X11::atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 1024))
              .cardinals();
    // A higher index is nearer the front, the reverse of the order X11Grabber::windows() returns.
    const auto at = std::find(stacking.begin(), stacking.end(), id);
    return at == stacking.end() ? -1 : int(at - stacking.begin());
}

QRect pixelsOf(quint32 id)
{
    // A window without an entry gives a null rectangle, with width and height 0.
    const auto entry = windowEntry(id);
    return entry ? entry->pixels : QRect();
}

int countColour(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Four bytes are taken per pixel, so the image must be in a 32-bit format. Going through
        // constScanLine() allows for padding at the end of rows and does not copy the image.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += line[x] == colour;
    }
    return count;
}

} // namespace

TEST(SystemDesktop, describesTheScreenInPointsAndPixels)
{
    TestDesktop desktop;
    const auto screens = desktop.screens();
    // An ASSERT, because the lines below index the first screen.
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, QRect(0, 0, 2880, 1800));
    EXPECT_EQ(screens[0].pixels, QRect(0, 0, 2880, 1800));
    EXPECT_EQ(screens[0].scale, 1.0);
    EXPECT_TRUE(screens[0].frame.contains(screens[0].available));
    ASSERT_TRUE(desktop.primaryScreen());
    EXPECT_EQ(*desktop.primaryScreen(), screens[0]);

    xdotool({ "mousemove", "700", "400" });
    // xdotool is another X client, so its move is waited for instead of being expected at once.
    EXPECT_TRUE(waitUntil([&] { return desktop.pointer() == QPoint(700, 400); }));
}

TEST(X11Grabber, readsTheRootWindowInItsTrueColours)
{
    Platform::X11Grabber grabber;
    EXPECT_FALSE(grabber.unavailable());
    const auto whole = grabber.grabNow(QRect(0, 0, 2880, 1800));
    ASSERT_FALSE(whole.image.isNull()) << qPrintable(whole.failure);
    EXPECT_EQ(whole.image.size(), QSize(2880, 1800));

    Xterm xterm("40x10+300+200");
    ASSERT_TRUE(xterm.ok());
    // The area is taken from the window's entry and not from the requested geometry, which gives
    // the size in characters, 40 columns by 10 rows.
    const QRect area = pixelsOf(xterm.id());
    const auto shot = grabber.grabNow(area);
    ASSERT_FALSE(shot.image.isNull()) << qPrintable(shot.failure);
    EXPECT_EQ(shot.image.size(), area.size());
    // Every pixel of the client is the xterm's colour: no frame, no byte order mix-up, opaque.
    EXPECT_EQ(countColour(shot.image, magenta), area.width() * area.height());

    struct ClipCase
    {
        const char *name;
        QRect asked;
        QSize expected;
    };
    // What is left is the overlap with the 2880 × 1800 root: 2880 - 2800 = 80 by 1800 - 1750 = 50,
    // then -50 + 100 = 50 by -10 + 30 = 20.
    const ClipCase clipCases[] = {
        { "partly beyond the bottom-right corner", { 2800, 1750, 200, 100 }, { 80, 50 } },
        { "partly left of the origin", { -50, -10, 100, 30 }, { 50, 20 } },
    };
    for (const auto &c : clipCases) {
        SCOPED_TRACE(c.name);
        const auto clipped = grabber.grabNow(c.asked);
        ASSERT_FALSE(clipped.image.isNull());
        EXPECT_EQ(clipped.image.size(), c.expected);
    }
    // Starts at x = 3000, past the right edge, so there is no overlap to clip to: the result is a
    // null image with a reason, not an empty success.
    const auto outside = grabber.grabNow(QRect(3000, 0, 10, 10));
    EXPECT_TRUE(outside.image.isNull());
    EXPECT_FALSE(outside.failure.isEmpty());
}

TEST(X11Grabber, listsOtherApplicationsWindowsFrontToBack)
{
    Xterm back("60x20+100+100");
    Xterm front("30x8+150+150");
    ASSERT_TRUE(back.ok() && front.ok());
    ASSERT_TRUE(front.activate());

    Platform::X11Grabber grabber;
    const auto windows = grabber.windows();
    // Gives the index in the list, or the list's size for a window that is not in it. The two
    // ASSERTs below rule that out before the index is used.
    const auto position = [&](quint32 id) {
        return std::find_if(windows.begin(), windows.end(), [&](auto &w) { return w.id == id; })
            - windows.begin();
    };
    ASSERT_LT(position(front.id()), qsizetype(windows.size()));
    ASSERT_LT(position(back.id()), qsizetype(windows.size()));
    EXPECT_LT(position(front.id()), position(back.id()));

    const Platform::WindowInfo &entry = windows[position(front.id())];
    EXPECT_EQ(entry.pid, front.pid());
    EXPECT_TRUE(entry.ordinary);
    EXPECT_TRUE(entry.mapped);
    EXPECT_EQ(entry.opacity, 1.0);
    EXPECT_EQ(entry.appName, "XTerm");
    EXPECT_EQ(entry.title, "probe");
    // The client area, inside the decoration openbox draws around it.
    EXPECT_GT(entry.pixels.x(), 150);
    EXPECT_GT(entry.pixels.y(), 150);
    EXPECT_GT(entry.pixels.width(), 100);

    Swatch own(Qt::green);
    own.setGeometry(900, 500, 200, 200);
    own.show();
    ASSERT_TRUE(waitUntil([&] { return own.isExposed(); }));
    EXPECT_TRUE(grabber.ownWindows().contains(quint32(own.winId())));
    const auto ownEntry = windowEntry(quint32(own.winId()));
    ASSERT_TRUE(ownEntry);
    // Our own window is listed like any other, with this process's id, and ownWindows() also names
    // it.
    EXPECT_EQ(ownEntry->pid, QCoreApplication::applicationPid());
}

TEST(X11Grabber, keepsOwnWindowsOutWithoutTakingTheFocus)
{
    Xterm xterm("80x25+200+200");
    ASSERT_TRUE(xterm.ok());
    const QRect area = pixelsOf(xterm.id());

    Swatch own(Qt::red);
    // Placed 40 pixels inside the xterm, so the swatch covers part of the area to be grabbed.
    own.setGeometry(area.x() + 40, area.y() + 40, 200, 120);
    own.show();
    ASSERT_TRUE(waitUntil([&] { return own.isExposed(); }));
    // Activating comes first because it can bring the xterm to the front. Raising the swatch
    // afterwards puts it back on top while the focus stays with the xterm.
    ASSERT_TRUE(xterm.activate());
    own.raise(); // in front of the active xterm, without the focus
    pause(200);
    ASSERT_GT(stackIndexOf(quint32(own.winId())), stackIndexOf(xterm.id()));

    Platform::X11Grabber grabber;
    // The control: grabNow() leaves our windows where they are, so red shows up here. Without
    // this, the later count of 0 would prove nothing.
    const auto before = grabber.grabNow(area);
    ASSERT_GT(countColour(before.image, red), 0) << "the own window is not in the way";

    std::optional<Platform::GrabResult> result;
    // Set only after grab() has returned, so the callback can tell whether it was called from
    // inside grab() or later.
    bool returned = false;
    grabber.grab(area, [&](Platform::GrabResult r) {
        EXPECT_TRUE(returned) << "called before grab() returned";
        result = std::move(r);
    });
    returned = true;
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->image.isNull()) << qPrintable(result->failure);
    EXPECT_EQ(countColour(result->image, red), 0);
    // No red is not enough: the part under the swatch must show the xterm again, not a hole or
    // something half painted.
    EXPECT_EQ(countColour(result->image, magenta), area.width() * area.height());

    // Back on screen where it was, in front of the xterm, and the xterm kept the focus.
    EXPECT_TRUE(waitUntil([&] { return own.isVisible() && own.isExposed(); }));
    // Nothing signals that a focus change did not happen, so the test gives a late one time to
    // show before looking.
    pause(200);
    EXPECT_EQ(activeWindow(), xterm.id());
    EXPECT_GT(stackIndexOf(quint32(own.winId())), stackIndexOf(xterm.id()));

    // Nothing of ours in the way: the same promise, called from the event loop.
    result.reset();
    // Cleared as well as the result: a leftover true would let a call from inside grab() pass.
    returned = false;
    grabber.grab(QRect(0, 0, 50, 50), [&](Platform::GrabResult r) {
        EXPECT_TRUE(returned);
        result = std::move(r);
    });
    returned = true;
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->image.size(), QSize(50, 50));
}

TEST(SystemDesktop, panelsNeverTakeTheFocus)
{
    Xterm xterm("40x10+100+100");
    ASSERT_TRUE(xterm.ok() && xterm.activate());

    TestDesktop desktop;
    Swatch panel(Qt::blue);
    desktop.showPanel(panel, QRect(2600, 1600, 220, 120));
    ASSERT_TRUE(waitUntil([&] { return panel.isExposed(); }));
    pause(300);
    EXPECT_EQ(activeWindow(), xterm.id());
    // The exact rectangle asked for, which also means no window frame shifted or shrank it.
    EXPECT_EQ(pixelsOf(quint32(panel.winId())), QRect(2600, 1600, 220, 120));

    using namespace Platform;
    const auto workspace = X11::takeProperty(X11::requestProperty(
        xcb_window_t(panel.winId()), X11::atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 1));
    // In the window manager hints, 0xffffffff as the desktop number means that the window is shown
    // on all desktops.
    EXPECT_EQ(workspace.cardinals(), std::vector<quint32> { 0xffffffffu })
        << "not on every workspace";

    // Clicking it leaves the focus where it was too.
    xdotool({ "mousemove", "2700", "1650", "click", "1" });
    pause(300);
    EXPECT_EQ(activeWindow(), xterm.id());
}

TEST(SystemDesktop, overlayCoversTheScreenAndGetsTheKeyboard)
{
    Xterm xterm("40x10+100+100");
    ASSERT_TRUE(xterm.ok() && xterm.activate());

    TestDesktop desktop;
    Swatch overlay(Qt::red);
    desktop.showOverlay(overlay, desktop.screens().front());
    ASSERT_TRUE(waitUntil([&] { return overlay.isExposed(); }));
    pause(200);

    Platform::X11Grabber grabber;
    const auto shot = grabber.grabNow(QRect(0, 0, 2880, 1800));
    // Every pixel of the screen has to be red, 5,184,000 in all, so a corner of the xterm or its
    // frame showing through fails.
    EXPECT_EQ(countColour(shot.image, red), 2880 * 1800) << "not above everything";

    // The overlay is never activated or clicked here. The keys reach it only if showOverlay() gave
    // it the keyboard.
    xdotool({ "key", "a" });
    xdotool({ "key", "Escape" });
    EXPECT_TRUE(waitUntil([&] { return overlay.keys.size() == 2; }));
    EXPECT_EQ(overlay.keys, (QList<int> { Qt::Key_A, Qt::Key_Escape }));

    desktop.closeOverlay(overlay);
    EXPECT_FALSE(overlay.isVisible());
    // The keyboard is free again: the xterm can be activated and typed into.
    EXPECT_TRUE(xterm.activate());
}

// Global shortcuts against another X client that holds one of them.
class HotKeysTest : public ::testing::Test
{
protected:
    // Starts a client grabbing Ctrl+Shift+2 (plus `extraMask`); whether its grab was granted.
    static bool hold(QProcess &holder, const QString &extraMask = "0")
    {
        // The helper keeps its grab only while it runs, so the QProcess must live as long as the
        // key is to be held.
        holder.start(VIMBREL_HOLDKEY, { "0x32", extraMask });
        // Silence for five seconds counts as not granted, like any answer other than "ready".
        if (!holder.waitForReadyRead(5000))
            return false;
        return holder.readLine().trimmed() == "ready";
    }
    static void release(QProcess &holder)
    {
        // Closing its input tells the helper to end. The server may notice the lost connection
        // slightly later than the process exit, which is why callers poll or pause afterwards.
        holder.closeWriteChannel();
        holder.waitForFinished(5000);
    }
    static constexpr Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
};

TEST_F(HotKeysTest, refusedShortcutIsTakenUntilARetrySucceeds)
{
    // The other client must have its grab before ours is requested, because the X server gives a
    // combination to whoever asks first.
    QProcess holder;
    ASSERT_TRUE(hold(holder));

    Platform::X11HotKeys keys;
    ASSERT_TRUE(keys.available());
    QList<int> pressed;
    int changes = 0;
    // Connected before the registrations so that the refusal of id 2 is counted. The two that
    // succeed must not add to it.
    QObject::connect(&keys, &Platform::X11HotKeys::takenChanged, [&] { ++changes; });
    EXPECT_TRUE(keys.registerKey(1, Qt::Key_1, ctrlShift, [&] { pressed << 1; }));
    EXPECT_FALSE(keys.registerKey(2, Qt::Key_2, ctrlShift, [&] { pressed << 2; }));
    EXPECT_TRUE(keys.registerKey(3, Qt::Key_3, ctrlShift, [&] { pressed << 3; }));
    EXPECT_EQ(keys.taken(), QSet<quint32> { 2 });
    EXPECT_FALSE(keys.isRegistered(2));
    EXPECT_EQ(changes, 1);

    // Presses arrive through the event loop, whatever the lock keys say.
    xdotool({ "key", "ctrl+shift+1" });
    EXPECT_TRUE(waitUntil([&] { return pressed == QList<int> { 1 }; }));
    // The lock keys are switched on for one press and off again after it. Their state belongs to
    // the server, so leaving them on would affect later key presses.
    xdotool({ "key", "Num_Lock" });
    xdotool({ "key", "Caps_Lock" });
    xdotool({ "key", "ctrl+shift+3" });
    xdotool({ "key", "Num_Lock" });
    xdotool({ "key", "Caps_Lock" });
    EXPECT_TRUE(waitUntil([&] { return pressed == QList<int> { 1, 3 }; }));

    keys.retryTaken(); // still held
    EXPECT_EQ(keys.taken(), QSet<quint32> { 2 });

    release(holder);
    // The server drops the other client's grab once it has seen the client go.
    EXPECT_TRUE(waitUntil([&] {
        // Retried on every poll, since nothing tells us that the key has become free.
        keys.retryTaken();
        return keys.taken().isEmpty();
    }));
    EXPECT_TRUE(keys.isRegistered(2));
    // One signal for the refusal and one for the success. The retries that changed nothing in
    // between stayed silent, and so does the one below.
    EXPECT_EQ(changes, 2);
    keys.retryTaken();
    EXPECT_TRUE(keys.taken().isEmpty());
    EXPECT_EQ(changes, 2);

    xdotool({ "key", "ctrl+shift+2" });
    // registerKey() was called only once for id 2, and was refused. The callback given then is the
    // one that runs now.
    EXPECT_TRUE(waitUntil([&] { return pressed == QList<int> { 1, 3, 2 }; }));
    // Other combinations of the same key are not ours.
    xdotool({ "key", "ctrl+2" });
    pause(200);
    EXPECT_EQ(pressed, (QList<int> { 1, 3, 2 }));
}

TEST_F(HotKeysTest, aPartlyGrantedSetIsUndone)
{
    // The other client holds only the NumLock variant.
    QProcess numLockHolder;
    // Modifier 2 is where Num Lock usually sits. The helper then holds Ctrl+Shift+2 with Num Lock,
    // and the same keys without it stay free.
    ASSERT_TRUE(hold(numLockHolder, QString::number(XCB_MOD_MASK_2)));
    {
        Platform::X11HotKeys keys;
        EXPECT_FALSE(keys.registerKey(2, Qt::Key_2, ctrlShift, [] {}));
        EXPECT_EQ(keys.taken(), QSet<quint32> { 2 });

        // The plain variant, granted to us for a moment, was given back.
        QProcess plainHolder;
        // Tried while `keys` still exists, so the grab can be free only because registerKey() gave
        // it back, not because the destructor did.
        EXPECT_TRUE(hold(plainHolder));
        release(plainHolder);
        pause(100); // until the server has seen the holder go
    }
    release(numLockHolder);
}

TEST_F(HotKeysTest, unknownIdsAndDestructionReleaseNothingElse)
{
    Platform::X11HotKeys keys;
    keys.retryTaken(); // nothing to retry
    EXPECT_TRUE(keys.taken().isEmpty());
    {
        Platform::X11HotKeys other;
        EXPECT_TRUE(other.registerKey(2, Qt::Key_2, ctrlShift, [] {}));
        QProcess holder;
        // The reverse of the usual case: with our grab in place, it is the helper that must be
        // refused.
        EXPECT_FALSE(hold(holder)) << "our grab did not keep the other client out";
        release(holder);
        pause(100);
    }
    // Destroyed: the combination is free again.
    pause(100);
    QProcess holder;
    // `keys` is still alive here, so only the destruction of `other` can have freed the
    // combination.
    EXPECT_TRUE(hold(holder));
    release(holder);
}

TEST_F(HotKeysTest, followsTheKeyToItsNewKeycodeWhenTheMappingChanges)
{
    const auto xmodmap = [](const QStringList &expressions) {
        QStringList args;
        // xmodmap takes each expression after an -e of its own.
        for (const auto &e : expressions)
            args << "-e" << e;
        QProcess process;
        process.start("xmodmap", args);
        // Waiting through waitUntil() keeps our event loop running while xmodmap works, for up to
        // ten seconds.
        return waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000)
            && process.exitCode() == 0;
    };
    Platform::X11HotKeys keys;
    int pressed = 0;
    ASSERT_TRUE(keys.registerKey(1, Qt::Key_1, ctrlShift, [&] { ++pressed; }));

    // The digit 1 moves from keycode 10 to keycode 200.
    ASSERT_TRUE(xmodmap({ "keycode 10 = F20", "keycode 200 = 1 exclam" }));
    pause(300); // the mapping notice reaches us and the grab follows
    xdotool({ "key", "ctrl+shift+1" });
    EXPECT_TRUE(waitUntil([&] { return pressed == 1; }, 3000)) << "the grab stayed on keycode 10";
    EXPECT_TRUE(keys.isRegistered(1));

    // Tests the way back and also restores the digit: the mapping belongs to the server, and later
    // tests press 1 by its usual key.
    ASSERT_TRUE(xmodmap({ "keycode 10 = 1 exclam", "keycode 200 = XF86TouchpadOn" }));
    pause(300);
    xdotool({ "key", "ctrl+shift+1" });
    EXPECT_TRUE(waitUntil([&] { return pressed == 2; }, 3000));
}

TEST(X11Grabber, ownWindowsComeBackAtTheirPlaceInTheStack)
{
    Swatch own(Qt::red);
    own.setGeometry(300, 300, 500, 400);
    own.show();
    ASSERT_TRUE(waitUntil([&] { return own.isExposed(); }));
    Xterm middle("60x20+500+450"); // over part of ours
    // A colour other than magenta and red, placed clear of the other two windows.
    Xterm top("40x10+1500+200", "#00ffff"); // elsewhere, with the focus
    ASSERT_TRUE(middle.ok() && top.ok());
    // Activated in this order, the windows end up with ours at the bottom, then the middle one,
    // then the top one with the focus.
    ASSERT_TRUE(middle.activate());
    ASSERT_TRUE(top.activate());
    const quint32 ownId = quint32(own.winId());
    ASSERT_LT(stackIndexOf(ownId), stackIndexOf(middle.id()));

    Platform::X11Grabber grabber;
    const QRect place = pixelsOf(ownId);
    bool done = false;
    bool mappedDuringTheGrab = false;
    grabber.grab(QRect(0, 0, 2880, 1800), [&](const Platform::GrabResult &r) {
        EXPECT_EQ(countColour(r.image, red), 0);
        done = true;
    });
    // Kept on the desktop meanwhile: never unmapped, so never placed anew.
    QTimer::singleShot(10, [&] {
        // Looks at the window 10 ms into the grab, while it should be hidden from the picture yet
        // still mapped.
        const auto entry = windowEntry(ownId);
        mappedDuringTheGrab = entry && entry->mapped;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(waitUntil([&] { return own.isExposed(); }));
    pause(300);
    // Being visible again is not enough: the place in the stack, the focus and the position must
    // all be as before the grab.
    EXPECT_LT(stackIndexOf(ownId), stackIndexOf(middle.id())) << "came back above the middle one";
    EXPECT_EQ(activeWindow(), top.id());
    EXPECT_TRUE(mappedDuringTheGrab);
    EXPECT_EQ(pixelsOf(ownId), place) << "moved";
}

// The X11 clipboard of our own connection (as on GNOME's Xwayland): another client reads the
// formats, a large one whole through INCR, and a copy by another client ends our offer.
TEST(SelectionClipboard, servesEveryFormatAndGivesWayToTheNextOwner)
{
    auto clipboard = Platform::SelectionClipboard::connect();
    ASSERT_TRUE(clipboard) << "no X display";
    // 3,145,733 bytes. The odd 5 keep the length from being a multiple of a round piece size, so
    // the last piece is a short one.
    QByteArray png(3 * 1024 * 1024 + 5, Qt::Uninitialized); // well over one piece
    // i * 7 alone repeats every 256 bytes. The shifted part changes every 512, so neighbouring
    // blocks differ: byte 0 is 0 and byte 512 is 1. A dropped or doubled piece then shows in the
    // content.
    for (qsizetype i = 0; i < png.size(); ++i)
        png[i] = char((i * 7) ^ (i >> 9));
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("image/png"), png);
    // The data moves to the clipboard, while `png` stays here for the comparison below.
    clipboard->setData(std::move(data));
    ASSERT_TRUE(clipboard->offered());

    const auto read = [](const QString &target) {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"),
            { QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                QStringLiteral("-t"), target });
        // Our side answers from this event loop.
        waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 20000);
        return xclip.readAllStandardOutput();
    };
    // TARGETS is the standard request for the list of formats the owner offers.
    const QByteArray targets = read(QStringLiteral("TARGETS"));
    EXPECT_TRUE(targets.contains("image/png")) << targets.constData();
    const QByteArray got = read(QStringLiteral("image/png"));
    EXPECT_EQ(got.size(), png.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of bytes. The size
    // check above gives the useful hint.
    EXPECT_TRUE(got == png);

    clipboard->setText(QStringLiteral("caf\u00e9"));
    // The text replaces the image offer. U+00E9 is the two bytes C3 A9 in UTF-8, so text sent in
    // Latin-1 would fail.
    EXPECT_EQ(read(QStringLiteral("UTF8_STRING")), QByteArray("caf\xc3\xa9"));

    QProcess other;
    // With -quiet, xclip stays in the foreground, so this QProcess is itself the one that owns the
    // selection.
    other.start(QStringLiteral("xclip"),
        { QStringLiteral("-i"), QStringLiteral("-quiet"), QStringLiteral("-selection"),
            QStringLiteral("clipboard") });
    other.write("theirs");
    // xclip reads its input to the end before it takes the selection, so the channel must be
    // closed for the takeover to happen.
    other.closeWriteChannel();
    EXPECT_TRUE(waitUntil([&] { return !clipboard->offered(); }, 10000))
        << "another client's copy ends ours";
    EXPECT_EQ(read(QStringLiteral("UTF8_STRING")), QByteArray("theirs"));
    // Killed only after the last read: the owner serves its text itself, so "theirs" could not be
    // read once it was gone.
    other.kill();
    other.waitForFinished();
}
