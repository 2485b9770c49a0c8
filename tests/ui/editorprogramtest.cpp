// The editor and the area picker of the real program on a private desktop, driven from outside
// as a user would: with xdotool, reading the results from the clipboard.
#include "desktoptools.h"
#include "platform/x11/x11grabber.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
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
            if (i > 0)
                ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("shift+Return") }));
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
// at two pixels per point.
TEST(EditorProgram, areaDraggedToTheCornerIsWhole)
{
    for (const char *factor : { "1", "2" }) {
        SCOPED_TRACE(factor);
        Program program({}, { QStringLiteral("QT_SCALE_FACTOR=") + QLatin1String(factor) });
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
