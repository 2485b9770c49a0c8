// The editor and the area picker of the real program on a private desktop, driven from outside
// as a user would: with xdotool, reading the results from the clipboard.
#include "desktoptools.h"
#include "platform/x11/x11grabber.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray clipboard(const QString &target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
        { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), target,
            QStringLiteral("-o") });
    if (!waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 10000))
        return {};
    return xclip.readAllStandardOutput();
}

bool clipboardHasPicture()
{
    return clipboard(QStringLiteral("TARGETS")).contains("image/png");
}

QImage clipboardPicture()
{
    return QImage::fromData(clipboard(QStringLiteral("image/png")), "PNG");
}

// Puts text on the clipboard (xclip keeps it until another program takes the clipboard).
void clearClipboard()
{
    QProcess xclip;
    xclip.start(
        QStringLiteral("xclip"), { QStringLiteral("-selection"), QStringLiteral("clipboard") });
    xclip.write("nothing");
    xclip.closeWriteChannel();
    xclip.waitForFinished(5000);
    waitUntil([] { return !clipboardHasPicture(); }, 5000);
}

QString output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000))
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The real program with its own data and settings folders and no mail program.
class Program
{
public:
    explicit Program(const QStringList &arguments, const QStringList &extra = {})
    {
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), data.path());
        env.insert(QStringLiteral("XDG_DATA_DIRS"), data.filePath(QStringLiteral("none")));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (const QString &pair : extra)
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VIMBREL_PROGRAM), arguments);
    }
    ~Program()
    {
        process.kill();
        process.waitForFinished(5000);
    }

    // Runs another launch of the program with `words`, in the same environment; its exit code.
    int run(const QStringList &words) const
    {
        QProcess other;
        other.setProcessEnvironment(env);
        other.start(QStringLiteral(VIMBREL_PROGRAM), words);
        if (!waitUntil([&] { return other.state() == QProcess::NotRunning; }, 30000)) {
            other.kill();
            other.waitForFinished(3000);
            return -1;
        }
        return other.exitStatus() == QProcess::NormalExit ? other.exitCode() : -1;
    }

    QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess process;
};

// The first shown window whose name matches `pattern`, waited for.
QString shownWindow(const QString &pattern, int timeoutMs = 20000)
{
    QString id;
    waitUntil(
        [&] {
            id = output(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), pattern })
                     .split(u'\n')
                     .first();
            return !id.isEmpty();
        },
        timeoutMs);
    return id;
}

QString editorWindow()
{
    return shownWindow(QStringLiteral("^Vimbrel$"));
}

bool minimized(const QString &window)
{
    return output(
        QStringLiteral("xprop"), { QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE") })
        .contains(QStringLiteral("_NET_WM_STATE_HIDDEN"));
}

bool shown(const QString &window)
{
    return output(QStringLiteral("xwininfo"), { QStringLiteral("-id"), window })
        .contains(QStringLiteral("IsViewable"));
}

// The screen as it is now.
QImage screenNow()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32)
                  : QImage();
}

// The pixels of `area` in `picture` that are not the test window's magenta, `inside` left out.
int notMagenta(const QImage &picture, const QRect &area, const QRect &inside = {})
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (inside.contains(x, y))
                continue;
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - 255) > 8 || c.green() > 8 || std::abs(c.blue() - 255) > 8)
                ++count;
        }
    }
    return count;
}

// A key point of `window` (xdotool getwindowgeometry --shell): X, Y, WIDTH or HEIGHT.
int geometry(const QString &window, const QString &key)
{
    const QStringList lines = output(QStringLiteral("xdotool"),
        { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window })
                                  .split(u'\n');
    for (const QString &line : lines) {
        if (line.startsWith(key + u'='))
            return line.mid(key.size() + 1).toInt();
    }
    return 0;
}

// Sets the desktop's font resolution (Xft.dpi) in the X resources, as a desktop's display
// settings do, for programs started from then on.
bool setXftDpi(int dpi)
{
    QProcess xrdb;
    xrdb.start(QStringLiteral("xrdb"), { QStringLiteral("-merge") });
    xrdb.write(QStringLiteral("Xft.dpi: %1\n").arg(dpi).toLatin1());
    xrdb.closeWriteChannel();
    return xrdb.waitForFinished(5000) && xrdb.exitStatus() == QProcess::NormalExit
        && xrdb.exitCode() == 0;
}

} // namespace

// Whichever way the editor is asked for, a minimized editor comes back restored.
TEST(EditorProgram, minimizedEditorComesBack)
{
    Program program({});
    const QString window = editorWindow();
    ASSERT_FALSE(window.isEmpty()) << "the editor window never showed";
    const struct
    {
        const char *name;
        QStringList words;
    } ways[] = {
        { "vimbrel editor", { QStringLiteral("editor") } },
        { "a second launch", {} },
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(
            xdotool({ QStringLiteral("windowminimize"), QStringLiteral("--sync"), window }));
        ASSERT_TRUE(waitUntil([&] { return minimized(window) && !shown(window); }, 10000));
        program.run(way.words);
        EXPECT_TRUE(waitUntil([&] { return !minimized(window) && shown(window); }, 10000))
            << "the editor stayed minimized";
    }
}

// Under a compositing manager that draws shadows, a capture taken while the thumbnail shows has
// nothing of the thumbnail in it: not the thumbnail, not its shadow.
TEST(EditorProgram, captureUnderShadowsHasNoGhostOfTheThumbnail)
{
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), { QStringLiteral("-c") });
    ASSERT_TRUE(compositor.waitForStarted(5000)) << "xcompmgr is not installed";
    ASSERT_TRUE(waitUntil([] { return Platform::X11Grabber::compositing(); }, 10000));
    // A plain magenta window where the thumbnail goes (bottom-right), so that any shadow shows.
    Xterm under(QStringLiteral("100x40-0-0"));
    ASSERT_TRUE(under.ok());

    Program program({});
    ASSERT_FALSE(editorWindow().isEmpty());
    clearClipboard();
    ASSERT_EQ(program.run({ QStringLiteral("capture"), QStringLiteral("screen") }), 0);
    ASSERT_TRUE(waitUntil(clipboardHasPicture, 20000));
    const QString thumbnail = shownWindow(QStringLiteral("^Screenshot copied"));
    ASSERT_FALSE(thumbnail.isEmpty()) << "no thumbnail";
    // The thumbnail of a 2880 × 1800 picture is 220 × 137 points, 20 from the corner; its
    // shadow reaches a few dozen pixels around it.
    const QRect frame(2880 - 20 - 220, 1800 - 20 - 137, 220, 137);
    const QRect around = frame.adjusted(-40, -40, 10, 10).intersected(QRect(0, 0, 2870, 1790));
    ASSERT_TRUE(waitUntil([&] { return notMagenta(screenNow(), around, frame) > 100; }, 10000))
        << "the compositing manager draws no shadow: nothing to test";

    clearClipboard();
    ASSERT_EQ(program.run({ QStringLiteral("capture"), QStringLiteral("screen") }), 0);
    ASSERT_TRUE(waitUntil(clipboardHasPicture, 20000));
    const QImage picture = clipboardPicture().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(2880, 1800));
    EXPECT_EQ(notMagenta(picture, around), 0)
        << "pixels of the thumbnail or its shadow in the capture";
    compositor.kill();
    compositor.waitForFinished(3000);
}

// The Text tool: a click places the text and typing replaces it at once, Shift+Return starting a
// new line; the copied picture shows what was typed, line by line.
TEST(EditorProgram, textToolTakesTypingAfterTheClick)
{
    const QStringList cases[] = { { QStringLiteral("Vimbrel typed") },
        { QStringLiteral("Vimbrel typed"), QStringLiteral("on two lines") } };
    for (const QStringList &lines : cases) {
        SCOPED_TRACE(lines.join(u'|').toStdString());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("white.png"));
        QImage white(900, 500, QImage::Format_RGB32);
        white.fill(Qt::white);
        ASSERT_TRUE(white.save(file));

        Program program({});
        const QString window = editorWindow();
        ASSERT_FALSE(window.isEmpty());
        ASSERT_EQ(program.run({ QStringLiteral("open"), file }), 0);
        ASSERT_TRUE(
            xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
        const int width = geometry(window, QStringLiteral("WIDTH"));
        const int height = geometry(window, QStringLiteral("HEIGHT"));
        ASSERT_GT(width, 0);
        // The picture is read and placed in the background: wait until it shows where the click
        // goes.
        const QPoint click(width / 4, height / 2);
        const QPoint onScreen = click
            + QPoint(geometry(window, QStringLiteral("X")), geometry(window, QStringLiteral("Y")));
        ASSERT_TRUE(
            waitUntil([&] { return screenNow().pixel(onScreen) == qRgb(255, 255, 255); }, 20000))
            << "the picture never showed";
        ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("t") }));
        // Left of the middle, so that the text has room on the picture.
        ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window,
            QString::number(click.x()), QString::number(click.y()), QStringLiteral("click"),
            QStringLiteral("1") }));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("shift+Return") }));
            }
            ASSERT_TRUE(xdotool({ QStringLiteral("type"), QStringLiteral("--delay"),
                QStringLiteral("30"), lines[i] }));
        }
        ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));
        clearClipboard();
        ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+shift+c") }));
        ASSERT_TRUE(waitUntil(clipboardHasPicture, 20000));
        const QImage pasted = clipboardPicture();
        ASSERT_EQ(pasted.size(), QSize(900, 500));
        const QString copied = dir.filePath(QStringLiteral("copied.png"));
        ASSERT_TRUE(pasted.save(copied));

        QProcess ocr;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        ocr.setProcessEnvironment(env);
        ocr.start(QStringLiteral(VIMBREL_PROGRAM), { QStringLiteral("ocr"), copied });
        ASSERT_TRUE(waitUntil([&] { return ocr.state() == QProcess::NotRunning; }, 120000));
        const QString text = QString::fromUtf8(ocr.readAllStandardOutput()).trimmed();
        EXPECT_EQ(text, lines.join(u'\n'));
    }
}

// A drag from inside the screen to its very corner takes the last row and column too, at one and
// at two pixels per point (set for Qt alone, or by the desktop's font resolution).
TEST(EditorProgram, areaDraggedToTheCornerIsWhole)
{
    const struct
    {
        const char *name;
        QStringList environment;
        int dpi;
    } scales[] = {
        { "1 pixel per point", { QStringLiteral("QT_SCALE_FACTOR=1") }, 96 },
        { "QT_SCALE_FACTOR=2", { QStringLiteral("QT_SCALE_FACTOR=2") }, 96 },
        { "Xft.dpi 192", {}, 192 },
    };
    for (const auto &scale : scales) {
        SCOPED_TRACE(scale.name);
        ASSERT_TRUE(setXftDpi(scale.dpi));
        const auto reset = qScopeGuard([] { setXftDpi(96); });
        Program program({}, scale.environment);
        ASSERT_FALSE(editorWindow().isEmpty());
        ASSERT_TRUE(xdotool(
            { QStringLiteral("mousemove"), QStringLiteral("1440"), QStringLiteral("200") }));
        const QImage before = screenNow();
        clearClipboard();
        ASSERT_EQ(program.run({ QStringLiteral("capture"), QStringLiteral("area") }), 0);
        // The picker is up once a window covers the whole screen and the screen is dimmed.
        ASSERT_TRUE(waitUntil(
            [&] {
                return output(QStringLiteral("xwininfo"),
                    { QStringLiteral("-root"), QStringLiteral("-tree") })
                    .contains(QStringLiteral("2880x1800+0+0"));
            },
            20000))
            << "the picker never showed";
        ASSERT_TRUE(waitUntil(
            [&] {
                const QImage now = screenNow();
                return !now.isNull() && qBlue(now.pixel(2000, 1000)) > qRed(now.pixel(2000, 1000))
                    && now.pixel(2000, 1000) != before.pixel(2000, 1000);
            },
            20000))
            << "the picker never dimmed the screen";
        ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QStringLiteral("2500"),
            QStringLiteral("1500"), QStringLiteral("mousedown"), QStringLiteral("1"),
            QStringLiteral("mousemove"), QStringLiteral("2700"), QStringLiteral("1700"),
            QStringLiteral("mousemove"), QStringLiteral("2879"), QStringLiteral("1799"),
            QStringLiteral("mouseup"), QStringLiteral("1") }));
        ASSERT_TRUE(waitUntil(clipboardHasPicture, 20000));
        EXPECT_EQ(clipboardPicture().size(), QSize(380, 300));
    }
}

// Request a feature without a mail program shows the address, and its button copies it.
TEST(EditorProgram, featureRequestWithoutMailProgramShowsTheAddress)
{
    Program program({});
    const QString window = editorWindow();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("alt+h") }));
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));
    const QString shownAddress = shownWindow(QStringLiteral("^Request a feature$"));
    ASSERT_FALSE(shownAddress.isEmpty()) << "nothing visible happened";
    ASSERT_TRUE(
        xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), shownAddress }));
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));
    EXPECT_TRUE(waitUntil(
        [] { return clipboard(QStringLiteral("UTF8_STRING")) == VIMBREL_SUPPORT_ADDRESS; }, 10000));
}

namespace {

// The shown windows of the program (WM_CLASS vimbrel) with their frames on the screen.
QList<std::pair<QString, QRect>> programWindows()
{
    QList<std::pair<QString, QRect>> windows;
    const QStringList ids = output(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
            QStringLiteral("vimbrel") })
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        const QRect frame(geometry(id, QStringLiteral("X")), geometry(id, QStringLiteral("Y")),
            geometry(id, QStringLiteral("WIDTH")), geometry(id, QStringLiteral("HEIGHT")));
        windows.append({ id, frame });
    }
    return windows;
}

// The height in pixels of the box of the picker's hint ("Drag to choose an area…"), measured
// down its left edge, and the row of its middle; nothing when no hint box shows in `screen`.
std::optional<std::pair<int, int>> hintBox(const QImage &screen)
{
    const QRgb fill = qRgb(13, 51, 140); // the label colour, opaque
    const auto isFill = [&](int x, int y) {
        const QRgb c = screen.pixel(x, y);
        return std::abs(qRed(c) - qRed(fill)) <= 3 && std::abs(qGreen(c) - qGreen(fill)) <= 3
            && std::abs(qBlue(c) - qBlue(fill)) <= 3;
    };
    // The box sits centred near the top, 60 points down: within the top 300 pixels.
    for (int y = 0; y < std::min(300, screen.height()); ++y) {
        for (int x = screen.width() / 4; x < screen.width() / 2; ++x) {
            if (!isFill(x, y))
                continue;
            // The top-left corner of the box: its left column from here down.
            int bottom = y;
            while (bottom + 1 < screen.height() && isFill(x + 2, bottom + 1))
                ++bottom;
            return std::pair { bottom - y + 1, (y + bottom) / 2 };
        }
    }
    return std::nullopt;
}

} // namespace

// With the desktop's font resolution at 192 dpi (Xft.dpi, as a desktop set to 200 % has it),
// the tray menu and the area picker are drawn at two pixels per point: twice the size, in
// pixels, that they have at 96 dpi.
TEST(EditorProgram, trayMenuAndPickerFollowTheDesktopScale)
{
    struct Drawn
    {
        QSize menu;
        std::pair<int, int> hint; // height, middle row
    };
    const auto drawnAt = [](int dpi) -> std::optional<Drawn> {
        if (!setXftDpi(dpi)) {
            ADD_FAILURE() << "xrdb could not set Xft.dpi";
            return std::nullopt;
        }
        QProcess tray;
        tray.start(QStringLiteral("trayer"),
            { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                QStringLiteral("left"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                QStringLiteral("--height"), QStringLiteral("32"), QStringLiteral("--SetDockType"),
                QStringLiteral("true") });
        if (!tray.waitForStarted(5000)) {
            ADD_FAILURE() << "trayer is not installed";
            return std::nullopt;
        }
        const auto stopTray = qScopeGuard([&] {
            tray.kill();
            tray.waitForFinished(3000);
        });
        if (shownWindow(QStringLiteral("^panel$")).isEmpty()) {
            ADD_FAILURE() << "the tray never showed";
            return std::nullopt;
        }
        Program program({});
        // The tray icon, docked in the tray's top-left corner.
        std::optional<QRect> icon;
        waitUntil(
            [&] {
                for (const auto &[id, frame] : programWindows()) {
                    if (frame.top() < 32 && frame.width() < 100)
                        icon = frame;
                }
                return icon.has_value();
            },
            20000);
        if (!icon) {
            ADD_FAILURE() << "the tray icon never docked";
            return std::nullopt;
        }
        Drawn drawn;
        xdotool({ QStringLiteral("mousemove"), QString::number(icon->center().x()),
            QString::number(icon->center().y()), QStringLiteral("click"), QStringLiteral("1") });
        waitUntil(
            [&] {
                for (const auto &[id, frame] : programWindows()) {
                    if (frame.width() > 100 && frame.height() > 100)
                        drawn.menu = frame.size();
                }
                return drawn.menu.isValid();
            },
            10000);
        xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
        if (!drawn.menu.isValid()) {
            ADD_FAILURE() << "the tray menu never showed";
            return std::nullopt;
        }

        // The picker, with the pointer away from its hint.
        xdotool({ QStringLiteral("mousemove"), QStringLiteral("2000"), QStringLiteral("1200") });
        if (program.run({ QStringLiteral("capture"), QStringLiteral("area") }) != 0) {
            ADD_FAILURE() << "capture area failed";
            return std::nullopt;
        }
        std::optional<std::pair<int, int>> hint;
        waitUntil([&] { return (hint = hintBox(screenNow())).has_value(); }, 20000);
        xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
        if (!hint) {
            ADD_FAILURE() << "the picker's hint never showed";
            return std::nullopt;
        }
        drawn.hint = *hint;
        return drawn;
    };
    const std::optional<Drawn> single = drawnAt(96);
    const std::optional<Drawn> twice = drawnAt(192);
    setXftDpi(96);
    ASSERT_TRUE(single && twice);
    const auto near = [](int value, int expected) { return std::abs(value - expected) <= 3; };
    EXPECT_TRUE(near(twice->menu.width(), 2 * single->menu.width())
        && near(twice->menu.height(), 2 * single->menu.height()))
        << "tray menu " << twice->menu.width() << "x" << twice->menu.height() << " at 192 dpi, "
        << single->menu.width() << "x" << single->menu.height() << " at 96";
    EXPECT_TRUE(near(twice->hint.first, 2 * single->hint.first))
        << "picker hint " << twice->hint.first << " pixels high at 192 dpi, " << single->hint.first
        << " at 96";
    // Its middle 60 points down.
    EXPECT_TRUE(near(single->hint.second, 60)) << single->hint.second;
    EXPECT_TRUE(near(twice->hint.second, 120)) << twice->hint.second;
}
