// The editor on a real X display, driven with the real pointer and keyboard (xdotool) and read
// back from the real clipboard (xclip).

#include "desktoptools.h"
#include "editor/editormodel.h"
#include "platform/clipboard.h"
#include "ui/editorcanvas.h"
#include "ui/editorview.h"
#include "ui/editorwindow.h"

#include <QImage>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QByteArray copiedPng()
{
    QProcess process;
    process.start(QStringLiteral("xclip"),
        { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
            QStringLiteral("image/png"), QStringLiteral("-o") });
    // This process owns the clipboard: keep its events flowing while xclip asks.
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 20000)) {
        process.kill();
        process.waitForFinished(3000);
        return {};
    }
    return process.readAllStandardOutput();
}

bool red(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

// How many pixels of column `x` between `top` and `bottom` are the marks' red.
int redIn(const QImage &image, int x, int top, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
        count += red(image.pixel(x, y));
    return count;
}

bool moveTo(QPoint p)
{
    return xdotool({ QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()) });
}

} // namespace

TEST(EditorDesktop, theBoxAroundPayNowMovesAndTheCopyShowsIt)
{
    Platform::SystemClipboard clipboard;
    EditorModel model { clipboard };
    EditorWindow window(model);
    window.resize(1400, 950);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    model.loadDemo();
    ASSERT_TRUE(waitUntil([&] { return model.display() && model.making().isEmpty(); }));
    const auto &marks = model.history().state.marks;
    const auto box = std::find_if(
        marks.begin(), marks.end(), [](const Mark &m) { return m.tool == Tool::box; });
    ASSERT_NE(box, marks.end());
    const Mark before = *box;

    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("v") }));
    ASSERT_TRUE(waitUntil([&] { return model.selecting(); }));

    // Grab the box by its top edge and drag it 100 picture pixels to the right.
    EditorCanvas *canvas = window.view()->canvas();
    const CanvasGeometry::Fit fit = canvas->fit();
    const QPointF grip(before.rect().center().x(), before.rect().top());
    const QPoint from = canvas->mapToGlobal(fit.toView(grip)).toPoint();
    const QPoint to = from + QPoint(int(std::lround(100 * fit.scale)), 0);
    ASSERT_TRUE(moveTo(from));
    pause(100);
    ASSERT_TRUE(xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") }));
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(moveTo(from + (to - from) * i / 5));
        pause(30);
    }
    ASSERT_TRUE(xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") }));
    ASSERT_TRUE(waitUntil([&] { return model.history().state.marks.at(3).a != before.a; }));
    const Mark moved = model.history().state.marks.at(3);
    EXPECT_NEAR(moved.a.x() - before.a.x(), 100, 1.5);
    EXPECT_EQ(moved.a.y(), before.a.y());

    model.setMessage(QString());
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+c") }));
    ASSERT_TRUE(waitUntil([&] { return model.message() == u"Picture copied."; }, 20000));
    const QImage copied = QImage::fromData(copiedPng(), "PNG");
    ASSERT_EQ(copied.size(), QSize(1600, 1000));
    // The box's left side is red at its new place and gone from the old one.
    const int middle = int(before.rect().center().y());
    EXPECT_GT(redIn(copied, int(std::lround(moved.rect().left())), middle - 40, middle + 40), 70);
    EXPECT_EQ(redIn(copied, int(before.rect().left()), middle - 40, middle + 40), 0);

    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+z") }));
    ASSERT_TRUE(waitUntil([&] { return model.history().state.marks.at(3) == before; }));
}
