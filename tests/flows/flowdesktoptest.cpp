// The capture flow of the real program on a private desktop (2880 × 1800, openbox): the three
// global shortcuts pressed with xdotool, the results read back from outside with xclip and from
// the window manager's lists, as a user would see them.
#include "desktoptools.h"
#include "platform/x11/x11grabber.h"
#include "platform/x11/xcb.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Platform::X11::Reply;

constexpr QRgb magenta = 0xffff00ff;
constexpr QRgb cyan = 0xff00ffff;
const QSize screenSize(2880, 1800);
const QString noWindowText = QStringLiteral("No window was found in front to capture.");

// What must not happen (the focus moving, a dropped or cancelled capture delivering after all)
// is watched for this long, since nothing announces that it did not happen; generous against
// the few tens of milliseconds the program needs to do any of it.
constexpr int quietMs = 1500;

// Runs `program` and gives its standard output; keeps this process's events flowing meanwhile,
// since it may own the clipboard the tool reads.
QByteArray output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000)) {
        process.kill();
        process.waitForFinished(3000);
        return {};
    }
    return process.readAllStandardOutput();
}

QByteArray clipboard(const QString &target)
{
    return output(QStringLiteral("xclip"),
        { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), target,
            QStringLiteral("-o") });
}

bool clipboardOffersPicture()
{
    return clipboard(QStringLiteral("TARGETS")).split('\n').contains("image/png");
}

QImage pastedPicture()
{
    return QImage::fromData(clipboard(QStringLiteral("image/png")), "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

QString pastedText()
{
    return QString::fromUtf8(clipboard(QStringLiteral("UTF8_STRING")));
}

// Puts `text` on the clipboard, owned by this process, as another application would.
bool offerText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    return waitUntil([&] { return pastedText() == text; }, 10000);
}

bool press(const QString &keys)
{
    return xdotool({ QStringLiteral("key"), keys });
}

// The screen as this process sees it: nothing of ours is on it.
QImage screenNow(QRect area)
{
    Platform::X11Grabber grabber;
    return grabber.grabNow(area).image.convertToFormat(QImage::Format_RGB32);
}

int countColour(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour;
    }
    return count;
}

// Pixel for pixel, whatever colour space the pictures are tagged with.
bool samePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
        }
    }
    return true;
}

// The text a window shows, as the program's own text recognition reads it from the screen, on
// one line.
QString shownText(quint32 window)
{
    const auto entry = windowEntry(window);
    if (!entry)
        return {};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("window.png"));
    if (!screenNow(entry->pixels).save(file))
        return {};
    QProcess ocr;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ocr.setProcessEnvironment(env);
    ocr.start(QStringLiteral(VIMBREL_PROGRAM), { QStringLiteral("ocr"), file });
    if (!waitUntil([&] { return ocr.state() == QProcess::NotRunning; }, 120000))
        return {};
    return QString::fromUtf8(ocr.readAllStandardOutput()).simplified();
}

// The first window type a window states, e.g. "_NET_WM_WINDOW_TYPE_DIALOG"; empty without one.
QByteArray windowType(quint32 id)
{
    using namespace Platform;
    const auto types = X11::takeProperty(
        X11::requestProperty(id, X11::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 8))
                           .cardinals();
    if (types.empty())
        return {};
    xcb_connection_t *c = X11::connection();
    Reply<xcb_get_atom_name_reply_t> name(
        xcb_get_atom_name_reply(c, xcb_get_atom_name(c, types.front()), nullptr));
    if (!name)
        return {};
    return QByteArray(
        xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
}

// Whether some other client holds the keyboard: this process cannot take it. When it can, it
// gives it back at once.
bool keyboardHeldElsewhere()
{
    xcb_connection_t *c = Platform::X11::connection();
    Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(c,
        xcb_grab_keyboard(c, 0, Platform::X11::root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
            XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (!reply)
        return false;
    if (reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
        return false;
    }
    return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

// The real program with its own data and settings folders.
class Program
{
public:
    Program()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VIMBREL_PROGRAM), {});
        m_environment = env;
    }
    ~Program()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Up with its shortcuts. Without a tray on this desktop it shows its editor window, which it
    // does only after it has grabbed the shortcuts.
    bool ready()
    {
        return m_process.waitForStarted(10000)
            && waitUntil(
                [&] {
                    for (const auto &window : windows()) {
                        if (window.mapped && window.ordinary)
                            return true;
                    }
                    return false;
                },
                30000);
    }

    [[nodiscard]] qint64 pid() const { return m_process.processId(); }

    // Runs `vimbrel words...` as a later launch from a shell would; its exit status, -1 when it
    // did not end by itself.
    [[nodiscard]] int command(const QStringList &words) const
    {
        QProcess launch;
        launch.setProcessEnvironment(m_environment);
        launch.setProcessChannelMode(QProcess::ForwardedChannels);
        launch.start(QStringLiteral(VIMBREL_PROGRAM), words);
        if (!waitUntil([&] { return launch.state() == QProcess::NotRunning; }, 30000)) {
            launch.kill();
            launch.waitForFinished(3000);
            return -1;
        }
        return launch.exitStatus() == QProcess::NormalExit ? launch.exitCode() : -1;
    }

    // Whether the process ends by itself within `ms` (a hang shows as false).
    bool ends(int ms)
    {
        return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, ms);
    }

    // The editor window shown again and in front.
    bool editorInFront() const
    {
        return waitUntil(
            [&] {
                const quint32 editor = editorWindow();
                return editor != 0 && activeWindow() == editor;
            },
            20000);
    }

    // Its editor window, shown at start on a desktop without a tray; 0 when it is not shown.
    [[nodiscard]] quint32 editorWindow() const
    {
        for (const auto &window : windows()) {
            if (window.mapped && windowType(window.id) == "_NET_WM_WINDOW_TYPE_NORMAL")
                return window.id;
        }
        return 0;
    }

    // Its top-level windows the window manager lists, front to back.
    [[nodiscard]] std::vector<Platform::WindowInfo> windows() const
    {
        Platform::X11Grabber grabber;
        std::vector<Platform::WindowInfo> own;
        for (auto &window : grabber.windows()) {
            if (window.pid == pid())
                own.push_back(std::move(window));
        }
        return own;
    }

    // Its shown windows of the given type ("_NET_WM_WINDOW_TYPE_UTILITY" for the thumbnail,
    // "_NET_WM_WINDOW_TYPE_DIALOG" for an alert).
    [[nodiscard]] std::vector<Platform::WindowInfo> shown(const QByteArray &type) const
    {
        std::vector<Platform::WindowInfo> result;
        for (auto &window : windows()) {
            if (window.mapped && windowType(window.id) == type)
                result.push_back(std::move(window));
        }
        return result;
    }

    // Its window covering the whole screen past the window manager (the area picker's overlay),
    // if one is shown.
    [[nodiscard]] bool overlayShown() const
    {
        xcb_connection_t *c = Platform::X11::connection();
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, Platform::X11::root()), nullptr));
        if (!tree)
            return false;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t id = children[i];
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
            Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
            if (!attributes || !geometry || !attributes->override_redirect
                || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
                continue;
            }
            if (QRect(geometry->x, geometry->y, geometry->width, geometry->height)
                != QRect(QPoint(), screenSize)) {
                continue;
            }
            const auto owner = Platform::X11::takeProperty(
                Platform::X11::requestProperty(
                    id, Platform::X11::atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1))
                                   .cardinals();
            if (!owner.empty() && owner.front() == pid())
                return true;
        }
        return false;
    }

    // The area picker is up and has the keyboard, so Esc reaches it.
    bool waitForPicker() const
    {
        return waitUntil([&] { return overlayShown() && keyboardHeldElsewhere(); }, 20000);
    }

    // Puts a file where the recent-captures folder goes, so that no capture can be kept there.
    bool blockRecentCaptures() const
    {
        QDir(m_home.path()).mkpath(QStringLiteral("vimbrel"));
        QFile blocker(m_home.filePath(QStringLiteral("vimbrel/Capture history")));
        return blocker.open(QIODevice::WriteOnly) && blocker.write("not a folder") > 0;
    }

    [[nodiscard]] int captures() const
    {
        return int(QDir(m_home.filePath(QStringLiteral("vimbrel/Capture history")))
                       .entryList({ QStringLiteral("*.png") }, QDir::Files)
                       .size());
    }

    // Whether the count of kept captures reaches `count` and stays there for quietMs.
    bool capturesSettleAt(int count) const
    {
        if (!waitUntil([&] { return captures() >= count; }, 30000))
            return false;
        pause(quietMs);
        return captures() == count;
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QProcessEnvironment m_environment;
};

// Asks the window manager to close `window` as its close button would (_NET_CLOSE_WINDOW),
// without making it active first.
void closeWindow(quint32 window)
{
    xcb_connection_t *c = Platform::X11::connection();
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Platform::X11::atom("_NET_CLOSE_WINDOW");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = 2; // on the user's behalf
    xcb_send_event(c, 0, Platform::X11::root(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char *>(&message));
    xcb_flush(c);
}

// The share of `area` of `image` that is exactly `colour`, 0 to 1.
double shareOf(const QImage &image, QRect area, QRgb colour)
{
    const QImage part = image.copy(area);
    return part.isNull() ? 0 : countColour(part, colour) / double(part.width() * part.height());
}

class Flow : public ::testing::Test
{
protected:
    Program program;

    void SetUp() override
    {
        ASSERT_TRUE(program.ready()) << "the program did not come up";
        xdotool({ QStringLiteral("mousemove"), QStringLiteral("1440"), QStringLiteral("900") });
    }
};

// Two xterms of another application, the cyan one in front and inside the magenta one.
struct TwoXterms
{
    Xterm back { QStringLiteral("150x50+100+100"), QStringLiteral("#ff00ff") };
    Xterm front { QStringLiteral("50x16+400+350"), QStringLiteral("#00ffff") };

    bool ok() { return back.ok() && front.ok() && back.activate() && front.activate(); }
    QRect backArea() const { return windowEntry(back.id())->pixels; }
    QRect frontArea() const { return windowEntry(front.id())->pixels; }
};

} // namespace

// A drag over the area picker copies exactly the dragged rectangle of the screen as it was when
// the shortcut was pressed, whichever way the drag goes.
TEST_F(Flow, areaDragCopiesTheDraggedRectangle)
{
    TwoXterms xterms;
    ASSERT_TRUE(xterms.ok());
    const QRect back = xterms.backArea();
    const QRect front = xterms.frontArea();
    ASSERT_TRUE(back.contains(front));
    const QPoint inBack = back.topLeft() + QPoint(120, 90);
    const QPoint inFront = front.center();

    struct Drag
    {
        const char *name;
        QPoint from, to;
    };
    const Drag drags[] = {
        { "down and right, from the back window into the front one", inBack, inFront },
        { "up and left, from the front window into the back one", inFront + QPoint(37, 21),
            inBack + QPoint(-11, 5) },
    };
    int kept = 0;
    for (const auto &d : drags) {
        SCOPED_TRACE(d.name);
        const QRect dragged(QPoint(std::min(d.from.x(), d.to.x()), std::min(d.from.y(), d.to.y())),
            QSize(std::abs(d.to.x() - d.from.x()), std::abs(d.to.y() - d.from.y())));
        ASSERT_TRUE(offerText(QStringLiteral("before")));
        const QImage expected = screenNow(dragged);
        ASSERT_EQ(expected.size(), dragged.size());
        ASSERT_GT(countColour(expected, magenta), 0);
        ASSERT_GT(countColour(expected, cyan), 0);

        ASSERT_TRUE(press(QStringLiteral("ctrl+shift+1")));
        ASSERT_TRUE(program.waitForPicker()) << "the area picker did not come up";
        const QPoint middle = (d.from + d.to) / 2;
        ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QString::number(d.from.x()),
            QString::number(d.from.y()), QStringLiteral("mousedown"), QStringLiteral("1"),
            QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
            QStringLiteral("mousemove"), QString::number(d.to.x()), QString::number(d.to.y()),
            QStringLiteral("mouseup"), QStringLiteral("1") }));

        ASSERT_TRUE(waitUntil(clipboardOffersPicture, 30000)) << "nothing was copied";
        const QImage pasted = pastedPicture();
        EXPECT_EQ(pasted.size(), dragged.size());
        EXPECT_TRUE(samePixels(pasted, expected))
            << "the picture is not the dragged part of the screen";
        EXPECT_TRUE(waitUntil([&] { return !program.overlayShown(); }, 10000));
        EXPECT_TRUE(program.capturesSettleAt(++kept));
    }
}

// With `focus` in front, opens the area picker, presses the whole-screen shortcut over it (which
// must do nothing) and Esc, and checks that Esc left no trace and that the next shortcut captures
// at once. `kept` captures were made before.
void escapeThenCapture(const Program &program, quint32 focus, int kept)
{
    xdotool({ QStringLiteral("windowactivate"), QString::number(focus) });
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == focus; }, 10000));
    ASSERT_TRUE(offerText(QStringLiteral("kept through Esc")));
    const auto thumbnails = program.shown("_NET_WM_WINDOW_TYPE_UTILITY");

    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+1")));
    ASSERT_TRUE(program.waitForPicker()) << "the area picker did not come up";
    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+3")));
    ASSERT_TRUE(press(QStringLiteral("ctrl+s")));
    ASSERT_TRUE(press(QStringLiteral("Escape")));
    ASSERT_TRUE(waitUntil([&] { return !program.overlayShown(); }, 10000))
        << "Esc did not close the area picker";
    pause(quietMs);
    EXPECT_EQ(pastedText(), QStringLiteral("kept through Esc"));
    EXPECT_EQ(program.captures(), kept);
    // The last capture's thumbnail may expire meanwhile; no other may appear.
    for (const auto &window : program.shown("_NET_WM_WINDOW_TYPE_UTILITY")) {
        EXPECT_NE(std::find_if(thumbnails.begin(), thumbnails.end(),
                      [&](const auto &before) { return before.id == window.id; }),
            thumbnails.end())
            << "a thumbnail showed";
    }
    EXPECT_TRUE(program.shown("_NET_WM_WINDOW_TYPE_DIALOG").empty())
        << "a key pressed over the picker reached another window";

    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+3")));
    ASSERT_TRUE(waitUntil(clipboardOffersPicture, 30000)) << "the next capture did not start";
    EXPECT_EQ(pastedPicture().size(), screenSize);
    EXPECT_TRUE(program.capturesSettleAt(kept + 1));
}

// Esc ends the area picker without a trace, and the next shortcut captures at once; the whole
// screen shortcut pressed while the picker is up does nothing. Twice in a row, so the second
// picker comes after a capture.
TEST_F(Flow, escapeLeavesTheClipboardAsItWas)
{
    Xterm other(QStringLiteral("80x24+100+100"));
    ASSERT_TRUE(other.ok());
    for (int kept : { 0, 1 }) {
        SCOPED_TRACE(kept == 0 ? "first picker" : "picker after a capture");
        escapeThenCapture(program, other.id(), kept);
    }
}

// The same with the program's own editor window in front: it keeps the focus through the grab,
// yet the picker owns the keyboard (Ctrl+S pressed over the picker opens no Save dialog).
TEST_F(Flow, escapeWithTheProgramsEditorInFront)
{
    const quint32 editor = program.editorWindow();
    ASSERT_NE(editor, 0u);
    escapeThenCapture(program, editor, 0);
}

// Ctrl+Shift+2 takes the content of the window in front, without the window manager's frame,
// whichever of two overlapping windows that is.
TEST_F(Flow, frontWindowCapturesThatWindowsContent)
{
    TwoXterms xterms;
    ASSERT_TRUE(xterms.ok());
    struct Case
    {
        const char *name;
        Xterm *window;
        QRgb colour;
    };
    const Case cases[] = {
        { "the small window in front of the big one", &xterms.front, cyan },
        { "the big window brought over the small one", &xterms.back, magenta },
    };
    int kept = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.window->activate());
        const QSize size = windowEntry(c.window->id())->pixels.size();
        ASSERT_TRUE(offerText(QStringLiteral("before")));

        ASSERT_TRUE(press(QStringLiteral("ctrl+shift+2")));
        ASSERT_TRUE(waitUntil(clipboardOffersPicture, 30000)) << "nothing was copied";
        const QImage pasted = pastedPicture();
        EXPECT_EQ(pasted.size(), size);
        EXPECT_EQ(countColour(pasted, c.colour), size.width() * size.height());
        EXPECT_TRUE(program.capturesSettleAt(++kept));
    }
}

// With only the program's own window on the desktop, Ctrl+Shift+2 says why in an alert and
// copies nothing; no capture starts while the alert is up, and one starts once it is closed.
TEST_F(Flow, noWindowInFrontShowsTheAlert)
{
    ASSERT_TRUE(offerText(QStringLiteral("kept through the alert")));
    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+2")));
    std::vector<Platform::WindowInfo> alerts;
    ASSERT_TRUE(waitUntil(
        [&] { return !(alerts = program.shown("_NET_WM_WINDOW_TYPE_DIALOG")).empty(); }, 30000))
        << "no alert showed";
    ASSERT_EQ(alerts.size(), 1u);
    const quint32 alert = alerts.front().id;
    EXPECT_EQ(pastedText(), QStringLiteral("kept through the alert"));
    EXPECT_EQ(program.captures(), 0);

    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+3")));
    pause(quietMs);
    EXPECT_EQ(program.captures(), 0) << "a capture started while the alert was up";
    EXPECT_EQ(pastedText(), QStringLiteral("kept through the alert"));

    EXPECT_TRUE(waitUntil([&] { return activeWindow() == alert; }, 10000))
        << "the alert is not in front";
    const QString texts = shownText(alert);
    EXPECT_TRUE(texts.contains(QStringLiteral("The screenshot could not be taken")))
        << texts.toStdString();
    EXPECT_TRUE(texts.contains(noWindowText)) << texts.toStdString();

    // Closed with its default button, from the keyboard.
    xdotool({ QStringLiteral("windowactivate"), QString::number(alert) });
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == alert; }, 10000));
    ASSERT_TRUE(press(QStringLiteral("Return")));
    ASSERT_TRUE(waitUntil([&] { return !windowEntry(alert); }, 10000)) << "the alert stayed";
    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+3")));
    ASSERT_TRUE(waitUntil(clipboardOffersPicture, 30000)) << "no capture after the alert";
    EXPECT_EQ(pastedPicture().size(), screenSize);
    EXPECT_TRUE(program.capturesSettleAt(1));
}

// Two shortcuts pressed back to back: the first capture runs, the second has no effect at all.
// A whole-screen capture is still running when the second press arrives: the program's editor
// window, open on a desktop without a tray, has to leave the screen for the grab first. (A window
// capture with nothing of ours in the way is over within milliseconds, before a second press
// from outside can arrive, so it cannot come first here.)
TEST_F(Flow, capturesInQuickSuccessionCaptureOnce)
{
    Xterm other(QStringLiteral("80x24+300+200"));
    ASSERT_TRUE(other.ok() && other.activate());
    struct Case
    {
        const char *name;
        const char *keys;
        QSize picture;
    };
    const Case cases[] = {
        { "whole screen twice", "ctrl+shift+3 ctrl+shift+3", screenSize },
        { "whole screen, then the front window", "ctrl+shift+3 ctrl+shift+2", screenSize },
    };
    int kept = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(offerText(QStringLiteral("before")));
        int changes = 0;
        const auto counter = QObject::connect(QGuiApplication::clipboard(),
            &QClipboard::dataChanged, QGuiApplication::clipboard(), [&] { ++changes; });

        ASSERT_TRUE(xdotool(
            QStringList { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0") }
            + QString::fromLatin1(c.keys).split(u' ')));
        ASSERT_TRUE(waitUntil(clipboardOffersPicture, 30000)) << "nothing was copied";
        EXPECT_TRUE(program.capturesSettleAt(++kept));
        EXPECT_EQ(changes, 1) << "the clipboard was taken more than once";
        EXPECT_EQ(pastedPicture().size(), c.picture);
        QObject::disconnect(counter);
    }
}

// The thumbnail shows in the bottom-right corner of the screen's available area, leaves the focus
// where it was, gives way to the next capture's, and goes by itself.
TEST_F(Flow, thumbnailInTheCornerLeavesTheFocusAlone)
{
    Xterm other(QStringLiteral("80x24+100+100"));
    ASSERT_TRUE(other.ok() && other.activate());
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A 2880 × 1800 picture at the thumbnail's width of 220 points: 137.5 points high.
    constexpr int expectedWidth = 220;
    constexpr double expectedHeight = 137.5;
    const auto thumbnails = [&] { return program.shown("_NET_WM_WINDOW_TYPE_UTILITY"); };

    quint32 previous = 0;
    for (const char *name : { "first capture", "second capture" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(press(QStringLiteral("ctrl+shift+3")));
        std::vector<Platform::WindowInfo> shown;
        ASSERT_TRUE(waitUntil(
            [&] {
                shown = thumbnails();
                return shown.size() == 1 && shown.front().id != previous;
            },
            30000))
            << "no new thumbnail";
        const QRect frame = shown.front().pixels;
        previous = shown.front().id;
        EXPECT_EQ(frame.width(), expectedWidth);
        EXPECT_NEAR(frame.height(), expectedHeight, 1);
        EXPECT_EQ(available.right() - frame.right(), 20);
        EXPECT_NEAR(available.bottom() - frame.bottom(), 20, 1);

        // The focus must not move to the thumbnail nor to the program's editor shown again
        // after the grab; watch it for a while.
        EXPECT_FALSE(waitUntil([&] { return activeWindow() != other.id(); }, quietMs))
            << "the focus moved to " << activeWindow();
        EXPECT_EQ(thumbnails().size(), 1u);
    }
    EXPECT_TRUE(waitUntil([&] { return thumbnails().empty(); }, 30000))
        << "the thumbnail never went";
    EXPECT_EQ(activeWindow(), other.id());
}

// A shortcut held down takes one capture, however long the keyboard repeats it.
TEST_F(Flow, heldShortcutCapturesOnce)
{
    Xterm other(QStringLiteral("80x24+300+200"));
    ASSERT_TRUE(other.ok() && other.activate());
    ASSERT_TRUE(offerText(QStringLiteral("before")));
    int changes = 0;
    const auto counter = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
        QGuiApplication::clipboard(), [&] { ++changes; });
    ASSERT_TRUE(xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl+shift+3") }));
    pause(2000);
    ASSERT_TRUE(xdotool({ QStringLiteral("keyup"), QStringLiteral("ctrl+shift+3") }));
    ASSERT_TRUE(waitUntil(clipboardOffersPicture, 30000)) << "nothing was copied";
    EXPECT_TRUE(program.capturesSettleAt(1));
    EXPECT_EQ(changes, 1) << "the clipboard was taken more than once";
    QObject::disconnect(counter);

    // The next press is a press again.
    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+3")));
    EXPECT_TRUE(program.capturesSettleAt(2));
}

// Our windows stay where they are through captures: the editor in front keeps its place, its
// size, its place in the stacking order and the focus, while the picture shows what it covers.
TEST_F(Flow, editorKeepsItsPlaceAndStaysOutOfThePicture)
{
    Xterm behind(QStringLiteral("400x135+0+0"), QStringLiteral("#ff00ff"));
    ASSERT_TRUE(behind.ok());
    const quint32 editor = program.editorWindow();
    ASSERT_NE(editor, 0u);
    xdotool({ QStringLiteral("windowactivate"), QString::number(editor) });
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == editor; }, 10000));
    const QRect place = windowEntry(editor)->pixels;
    const QRect covered = place.intersected(windowEntry(behind.id())->pixels);
    ASSERT_GT(covered.width() * covered.height(), 100000);
    const auto order = [&] {
        Platform::X11Grabber grabber;
        std::vector<quint32> ids;
        for (const auto &window : grabber.windows()) {
            if (window.id == editor || window.id == behind.id())
                ids.push_back(window.id);
        }
        return ids;
    };
    const std::vector<quint32> stacking { editor, behind.id() };
    ASSERT_EQ(order(), stacking);

    for (int kept = 1; kept <= 3; ++kept) {
        SCOPED_TRACE(kept);
        ASSERT_TRUE(offerText(QStringLiteral("before")));
        ASSERT_TRUE(press(QStringLiteral("ctrl+shift+3")));
        ASSERT_TRUE(waitUntil(clipboardOffersPicture, 30000)) << "nothing was copied";
        EXPECT_GT(shareOf(pastedPicture(), covered, magenta), 0.99)
            << "the editor is in the picture";
        ASSERT_TRUE(program.capturesSettleAt(kept));
        const auto entry = windowEntry(editor);
        ASSERT_TRUE(entry.has_value());
        EXPECT_TRUE(entry->mapped);
        EXPECT_EQ(entry->pixels, place) << "the editor moved";
        EXPECT_EQ(activeWindow(), editor) << "the editor lost the focus";
        EXPECT_EQ(order(), stacking);
    }
}

// Closed and opened again (from the command line, as a later launch does), the editor is still
// kept out of the pictures taken.
TEST_F(Flow, reopenedEditorStaysOutOfThePicture)
{
    Xterm behind(QStringLiteral("400x135+0+0"), QStringLiteral("#ff00ff"));
    ASSERT_TRUE(behind.ok());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const quint32 shown = program.editorWindow();
        ASSERT_NE(shown, 0u);
        closeWindow(shown);
        ASSERT_TRUE(waitUntil([&] { return program.editorWindow() == 0; }, 10000));
        ASSERT_EQ(program.command({ QStringLiteral("editor") }), 0);
        ASSERT_TRUE(program.editorInFront()) << "the editor did not come back";
        const quint32 editor = program.editorWindow();
        const QRect covered
            = windowEntry(editor)->pixels.intersected(windowEntry(behind.id())->pixels);
        ASSERT_GT(covered.width() * covered.height(), 100000);

        ASSERT_TRUE(offerText(QStringLiteral("before")));
        ASSERT_TRUE(press(QStringLiteral("ctrl+shift+3")));
        ASSERT_TRUE(waitUntil(clipboardOffersPicture, 30000)) << "nothing was copied";
        EXPECT_GT(shareOf(pastedPicture(), covered, magenta), 0.99)
            << "the editor is in the picture";
        ASSERT_TRUE(program.capturesSettleAt(round));
    }
}

// Opening, closing and capturing in the orders a day of use walks through, then quitting: the
// editor comes back each time it is asked for, and the program ends (a hang shows as a
// timeout far beyond the few milliseconds quitting takes).
TEST(ProgramLife, opensAgainAndQuitsWhateverCameBefore)
{
    struct Case
    {
        const char *name;
        const char *steps; // close, closeInactive, open, capture, other; quit or ctrl+q last
    };
    const Case cases[] = {
        { "reopened twice, quit from the command line", "close open close open quit" },
        { "reopened, quit with Ctrl+Q", "close open ctrl+q" },
        { "captures around a close, quit from the command line",
            "capture closeActive capture quit" },
        { "closed while another window is active after a capture",
            "other capture closeInactive open open quit" },
        { "closed inactive, reopened, quit with Ctrl+Q",
            "other capture closeInactive open ctrl+q" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Program program;
        ASSERT_TRUE(program.ready()) << "the program did not come up";
        std::unique_ptr<Xterm> other;
        int kept = 0;
        for (const QString &step : QString::fromLatin1(c.steps).split(u' ')) {
            SCOPED_TRACE(step.toStdString());
            if (step == QLatin1String("close") || step == QLatin1String("closeInactive")) {
                const quint32 editor = program.editorWindow();
                ASSERT_NE(editor, 0u);
                if (step == QLatin1String("closeInactive")) {
                    ASSERT_NE(activeWindow(), editor);
                }
                closeWindow(editor);
                ASSERT_TRUE(waitUntil([&] { return program.editorWindow() == 0; }, 10000));
            } else if (step == QLatin1String("closeActive")) {
                const quint32 editor = program.editorWindow();
                ASSERT_NE(editor, 0u);
                xdotool({ QStringLiteral("windowactivate"), QString::number(editor) });
                ASSERT_TRUE(waitUntil([&] { return activeWindow() == editor; }, 10000));
                ASSERT_TRUE(press(QStringLiteral("alt+F4")));
                ASSERT_TRUE(waitUntil([&] { return program.editorWindow() == 0; }, 10000));
            } else if (step == QLatin1String("open")) {
                ASSERT_EQ(program.command({ QStringLiteral("editor") }), 0);
                ASSERT_TRUE(program.editorInFront()) << "the editor did not come back";
            } else if (step == QLatin1String("other")) {
                other = std::make_unique<Xterm>(QStringLiteral("80x24+1500+900"));
                ASSERT_TRUE(other->ok() && other->activate());
            } else if (step == QLatin1String("capture")) {
                ASSERT_TRUE(press(QStringLiteral("ctrl+shift+3")));
                ASSERT_TRUE(program.capturesSettleAt(++kept));
            } else if (step == QLatin1String("quit")) {
                EXPECT_EQ(program.command({ QStringLiteral("quit") }), 0);
                EXPECT_TRUE(program.ends(10000)) << "the program did not end";
            } else if (step == QLatin1String("ctrl+q")) {
                ASSERT_TRUE(program.editorInFront());
                ASSERT_TRUE(press(QStringLiteral("ctrl+q")));
                EXPECT_TRUE(program.ends(10000)) << "the program did not end";
            }
        }
    }
}

// With nowhere to keep recent captures, a capture still reaches the clipboard and the thumbnail,
// and the user is told once in an alert, not at every capture.
TEST_F(Flow, captureThatCannotBeKeptIsStillDeliveredAndTold)
{
    ASSERT_TRUE(program.blockRecentCaptures());
    Xterm other(QStringLiteral("80x24+300+200"));
    ASSERT_TRUE(other.ok() && other.activate());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(offerText(QStringLiteral("before")));
        ASSERT_TRUE(press(QStringLiteral("ctrl+shift+3")));
        ASSERT_TRUE(waitUntil(clipboardOffersPicture, 30000)) << "nothing was copied";
        EXPECT_EQ(pastedPicture().size(), screenSize);
        EXPECT_TRUE(
            waitUntil([&] { return !program.shown("_NET_WM_WINDOW_TYPE_UTILITY").empty(); }, 10000))
            << "no thumbnail";
        std::vector<Platform::WindowInfo> alerts;
        const bool alerted = waitUntil(
            [&] { return !(alerts = program.shown("_NET_WM_WINDOW_TYPE_DIALOG")).empty(); },
            round == 1 ? 20000 : quietMs);
        if (round == 2) {
            EXPECT_FALSE(alerted) << "told a second time";
            break;
        }
        ASSERT_TRUE(alerted) << "the user was not told";
        // The dialog is read once it has been painted: it may be mapped before.
        QString texts;
        EXPECT_TRUE(waitUntil(
            [&] {
                texts = shownText(alerts.front().id);
                return texts.contains(QStringLiteral("could not be kept in Recent captures"));
            },
            20000))
            << texts.toStdString();
        xdotool({ QStringLiteral("windowactivate"), QString::number(alerts.front().id) });
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == alerts.front().id; }, 10000));
        ASSERT_TRUE(press(QStringLiteral("Return")));
        ASSERT_TRUE(waitUntil([&] { return !windowEntry(alerts.front().id); }, 10000));
        ASSERT_TRUE(other.activate());
    }
}

// With a compositing manager, Ctrl+Shift+2 reads the front window's own picture: the part of it
// beyond the screen's edge is in the picture too.
TEST_F(Flow, frontWindowWithACompositorIsWholeBeyondTheScreensEdge)
{
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {});
    ASSERT_TRUE(compositor.waitForStarted(5000)) << "xcompmgr is needed";
    ASSERT_TRUE(waitUntil([] { return Platform::X11Grabber::compositing(); }, 10000));
    pause(300);
    Xterm edge(QStringLiteral("80x24+2600+300"), QStringLiteral("#00ffff"));
    ASSERT_TRUE(edge.ok() && edge.activate());
    const QRect window = windowEntry(edge.id())->pixels;
    ASSERT_GT(window.right(), screenSize.width()) << "the window is not past the edge";

    ASSERT_TRUE(offerText(QStringLiteral("before")));
    ASSERT_TRUE(press(QStringLiteral("ctrl+shift+2")));
    ASSERT_TRUE(waitUntil(clipboardOffersPicture, 30000)) << "nothing was copied";
    const QImage pasted = pastedPicture();
    EXPECT_EQ(pasted.size(), window.size());
    EXPECT_EQ(countColour(pasted, cyan), window.width() * window.height());
    EXPECT_TRUE(program.capturesSettleAt(1));
    compositor.terminate();
    compositor.waitForFinished(3000);
}
