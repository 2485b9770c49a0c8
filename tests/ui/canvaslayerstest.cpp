#include "ui/canvaslayers.h"

#include "support/wait.h"
#include "ui/marksoverlay.h"

#include <QPainter>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// A picture with detail everywhere, so that a misplaced or mis-scaled layer shows.
QImage picture(QSize size)
{
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
    }
    return image;
}

Mark mark(Tool tool, QPointF a, QPointF b, const char *text = "")
{
    Mark m;
    m.id = QUuid::createUuid();
    m.tool = tool;
    m.a = a;
    m.b = b;
    m.colorHex = QStringLiteral("1E90FF");
    m.width = 4;
    m.text = QString::fromLatin1(text);
    return m;
}

// Marks of the kinds that draw differently spread over a 400 x 300 picture, with a grid of
// small ones in its middle: enough that a new zoom there is first shown with a stand-in.
std::vector<Mark> someMarks()
{
    std::vector<Mark> marks {
        mark(Tool::box, { 20, 20 }, { 140, 90 }),
        mark(Tool::blur, { 200, 40 }, { 300, 120 }),
        mark(Tool::arrow, { 60, 250 }, { 330, 160 }),
        mark(Tool::text, { 150, 200 }, { 150, 200 }, "Look here"),
        mark(Tool::ellipse, { 250, 180 }, { 390, 290 }),
    };
    for (int i = 0; i < 24; ++i) {
        const QPointF at(100 + (i % 6) * 25, 80 + (i / 6) * 22);
        marks.push_back(mark(i % 2 ? Tool::line : Tool::box, at, at + QPointF(15, 10)));
    }
    marks.push_back(mark(Tool::highlight, { 10, 130 }, { 180, 160 }));
    return marks;
}

// One state of what the canvas shows.
struct View
{
    std::vector<Mark> marks;
    QSize zoomed;
    QRect visible;
    qreal ratio = 1;
    bool display = true;
};

struct Shown
{
    QRect window;
    QImage under, over, merged;
};

Shown prepare(CanvasLayers &layers, const QImage &base, const View &view)
{
    const std::optional<QImage> display
        = view.display ? std::optional<QImage>(base) : std::optional<QImage>();
    const Render::Pieces pieces;
    layers.prepare({ base, display, pieces, view.marks }, view.zoomed, view.ratio, view.visible);
    EXPECT_TRUE(waitUntil([&] { return layers.settled(); }));
    // Copies: the next prepare may draw onto the layers' own pixels.
    return { layers.window(), layers.under().copy(), layers.over().copy(), layers.merged().copy() };
}

void expectSame(const QImage &actual, const QImage &expected, const char *layer)
{
    SCOPED_TRACE(layer);
    ASSERT_EQ(actual.isNull(), expected.isNull());
    if (expected.isNull())
        return;
    ASSERT_EQ(actual.size(), expected.size());
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int differ = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != e.pixel(x, y) && differ++ == 0)
                first = QPoint(x, y);
        }
    }
    EXPECT_EQ(differ, 0) << "first at " << first.x() << ", " << first.y();
}

} // namespace

// Whatever the layers went through before, a redraw shows what layers made afresh for the same
// view show, pixel for pixel.
TEST(CanvasLayers, aRedrawAfterAChangeEqualsAFreshOne)
{
    const QImage base = picture({ 400, 300 });
    const std::vector<Mark> marks = someMarks();
    std::vector<Mark> fewer = marks;
    fewer.pop_back();
    std::vector<Mark> recoloured = marks;
    recoloured[2].colorHex = QStringLiteral("FF2D2D");
    std::vector<Mark> moved = marks;
    moved[0].a += QPointF(30, 15);
    moved[0].b += QPointF(30, 15);
    std::vector<Mark> withoutEffect = marks;
    withoutEffect.erase(withoutEffect.begin() + 1);

    const QSize whole(400, 300), half(200, 150), twice(800, 600), odd(533, 400);
    const QRect all(0, 0, 400, 300), allHalf(0, 0, 200, 150);
    const QRect middle(200, 150, 300, 200), lower(260, 330, 300, 200), oddPart(100, 90, 300, 200);
    struct Case
    {
        const char *name;
        std::vector<View> before; // what was drawn before, in order
        View now;
    };
    const Case cases[] = {
        { "a mark added at the end", { { fewer, whole, all } }, { marks, whole, all } },
        { "the last mark undone", { { marks, whole, all } }, { fewer, whole, all } },
        { "a mark in the middle changed", { { marks, whole, all } }, { recoloured, whole, all } },
        { "back to a list drawn a moment ago",
            { { marks, whole, all }, { recoloured, whole, all }, { fewer, whole, all } },
            { marks, whole, all } },
        { "a mark moved", { { marks, twice, middle } }, { moved, twice, middle } },
        { "a blur mark removed", { { marks, whole, all } }, { withoutEffect, whole, all } },
        { "zoomed in", { { marks, whole, all } }, { marks, twice, middle } },
        { "zoomed out", { { marks, twice, middle } }, { marks, half, allHalf } },
        { "zoomed back to the fitted size", { { marks, whole, all }, { marks, twice, middle } },
            { marks, whole, all } },
        { "an uneven zoom", { { marks, twice, middle } }, { marks, odd, oddPart } },
        { "scrolled within the margin",
            { { marks, twice, middle }, { marks, twice, middle.translated(20, 10) } },
            { marks, twice, middle.translated(40, 30) } },
        { "scrolled past the margin",
            { { marks, twice, middle }, { marks, twice, middle.translated(20, 10) } },
            { marks, twice, lower } },
        { "a mark added while scrolled",
            { { fewer, twice, middle }, { fewer, twice, middle.translated(0, 40) } },
            { marks, twice, middle.translated(0, 40) } },
        { "a new size", { { marks, whole, all } }, { marks, { 399, 299 }, { 0, 0, 399, 299 } } },
        { "a new size, smaller", { { marks, half, allHalf }, { marks, whole, all } },
            { marks, { 266, 200 }, { 0, 0, 266, 200 } } },
        { "the display copy arrived", { { marks, whole, all, 1, false } }, { marks, whole, all } },
        { "two device pixels a point", { { marks, twice, all, 2 } }, { moved, twice, all, 2 } },
        { "the device ratio changed", { { marks, twice, all, 2 } }, { marks, twice, middle, 1 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CanvasLayers layers;
        for (const View &view : c.before)
            prepare(layers, base, view);
        const Shown again = prepare(layers, base, c.now);
        CanvasLayers freshLayers;
        const Shown fresh = prepare(freshLayers, base, c.now);
        EXPECT_TRUE(again.window.contains(c.now.visible));
        EXPECT_TRUE(QRect(QPoint(0, 0), c.now.zoomed).contains(again.window));
        // A window that kept its margin holds more than a fresh one: compare the fresh part.
        ASSERT_TRUE(again.window.contains(fresh.window));
        const QRect part = fresh.window.translated(-again.window.topLeft());
        expectSame(again.under.copy(part), fresh.under, "under");
        expectSame(again.over.isNull() ? QImage() : again.over.copy(part), fresh.over, "over");
        expectSame(again.merged.copy(part), fresh.merged, "merged");
    }
}

// The marks drawn into a window of the zoomed picture are those a drawing of the whole zoomed
// picture has there: none is left out for lying mostly outside the window.
TEST(CanvasLayers, aWindowShowsWhatTheWholePictureHasThere)
{
    const QImage base = picture({ 400, 300 });
    const std::vector<Mark> marks = someMarks();
    const QSize zoomed(800, 600);
    QImage whole(zoomed, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    {
        QPainter painter(&whole);
        std::vector<Mark> drawn;
        for (const Mark &m : marks) {
            if (!Tools::isEffect(m.tool))
                drawn.push_back(m);
        }
        MarksOverlay { drawn, std::nullopt, {}, base.size() }.drawMarks(painter, QSizeF(zoomed));
    }
    const QRect windows[] = { { 200, 150, 300, 200 }, { 0, 0, 250, 170 }, { 500, 400, 300, 200 },
        { 330, 420, 120, 90 } };
    for (const QRect &visible : windows) {
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4")
                         .arg(visible.x())
                         .arg(visible.y())
                         .arg(visible.width())
                         .arg(visible.height())
                         .toStdString());
        CanvasLayers layers;
        const Shown shown = prepare(layers, base, { marks, zoomed, visible });
        ASSERT_EQ(shown.window, visible);
        expectSame(shown.over, whole.copy(visible), "over");
    }
}

// Right after a zoom step with many marks the marks drawn at the last zoom stand in, scaled;
// the drawing at the new zoom replaces them unless the view moved on meanwhile.
TEST(CanvasLayers, aStandInShowsTheMarksUntilTheyAreDrawnAtTheNewZoom)
{
    const QImage base = picture({ 400, 300 });
    const std::vector<Mark> marks = someMarks();
    std::vector<Mark> more = marks;
    more.push_back(mark(Tool::box, { 300, 20 }, { 380, 60 }));
    std::vector<Mark> recoloured = marks;
    recoloured[3].colorHex = QStringLiteral("00AA00");
    const QSize whole(400, 300), twice(800, 600), odd(533, 400);
    const QRect all(0, 0, 400, 300), middle(200, 150, 300, 200);
    const std::optional<QImage> display(base);
    const Render::Pieces pieces;
    struct Step
    {
        const std::vector<Mark> *marks;
        QSize zoomed;
        QRect visible;
    };
    struct Case
    {
        const char *name;
        std::vector<Step> quickly; // after the whole picture, without waiting
    };
    const Case cases[] = {
        { "one step", { { &marks, twice, middle } } },
        { "two steps in a row", { { &marks, twice, middle }, { &marks, odd, middle } } },
        { "a mark added meanwhile", { { &marks, twice, middle }, { &more, twice, middle } } },
        { "a mark changed meanwhile",
            { { &marks, twice, middle }, { &recoloured, twice, middle } } },
        { "back before the drawing is in", { { &marks, twice, middle }, { &marks, whole, all } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CanvasLayers layers;
        int settledCalls = 0;
        layers.setOnSettled([&] { ++settledCalls; });
        layers.prepare({ base, display, pieces, marks }, whole, 1, all);
        ASSERT_TRUE(layers.settled());
        for (const Step &step : c.quickly) {
            layers.prepare({ base, display, pieces, *step.marks }, step.zoomed, 1, step.visible);
            EXPECT_FALSE(layers.over().isNull());
        }
        if (c.quickly.back().zoomed != whole) {
            EXPECT_FALSE(layers.settled()) << "no stand-in was used";
        }
        const Step &last = c.quickly.back();
        ASSERT_TRUE(waitUntil([&] { return layers.settled(); }));
        EXPECT_EQ(settledCalls, c.quickly.back().zoomed != whole ? 1 : 0);
        layers.prepare({ base, display, pieces, *last.marks }, last.zoomed, 1, last.visible);
        EXPECT_TRUE(layers.settled());
        CanvasLayers fresh;
        fresh.prepare({ base, display, pieces, *last.marks }, last.zoomed, 1, last.visible);
        ASSERT_TRUE(fresh.settled());
        ASSERT_EQ(layers.window(), fresh.window());
        expectSame(layers.over(), fresh.over(), "over");
        expectSame(layers.merged(), fresh.merged(), "merged");
        // Nothing arrives later to change them.
        QCoreApplication::processEvents();
        expectSame(layers.over(), fresh.over(), "over, later");
    }
}

// Marks changed while only a part of the zoomed picture is held: the whole picture's marks are
// drawn again in the background, so that the next zoom step has its stand-in too.
TEST(CanvasLayers, marksChangedWhileZoomedInStillGiveTheNextStepAStandIn)
{
    const QImage base = picture({ 400, 300 });
    std::vector<Mark> marks = someMarks();
    const std::optional<QImage> display(base);
    const Render::Pieces pieces;
    const QSize twice(800, 600), odd(533, 400);
    const QRect middle(200, 150, 300, 200);
    CanvasLayers layers;
    layers.prepare({ base, display, pieces, marks }, twice, 1, middle);
    marks[2].colorHex = QStringLiteral("00AA00");
    layers.prepare({ base, display, pieces, marks }, twice, 1, middle);
    ASSERT_TRUE(layers.settled());
    ASSERT_TRUE(waitUntil([&] { return !layers.drawing(); }));
    layers.prepare({ base, display, pieces, marks }, odd, 1, middle);
    EXPECT_FALSE(layers.settled()) << "no stand-in was used";
    ASSERT_TRUE(waitUntil([&] { return layers.settled() && !layers.drawing(); }));
    CanvasLayers fresh;
    fresh.prepare({ base, display, pieces, marks }, odd, 1, middle);
    ASSERT_EQ(layers.window(), fresh.window());
    expectSame(layers.over(), fresh.over(), "over");
}

// The picture shows the same whatever the format of its display copy: the layers draw from it
// in their own format, converted once, and a new picture is not shown from the old one's copy.
TEST(CanvasLayers, thePictureShowsTheSameInEveryFormat)
{
    QImage translucent = picture({ 400, 300 }).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y) {
        for (int x = 0; x < 100; ++x)
            translucent.setPixel(x, y, qRgba(200, (x * 2) % 256, y % 256, 100 + x));
    }
    struct Case
    {
        const char *name;
        QImage image;
    };
    const Case cases[] = {
        { "opaque, RGBA premultiplied", picture({ 400, 300 }) },
        { "opaque, RGB32", picture({ 400, 300 }).convertToFormat(QImage::Format_RGB32) },
        { "opaque, RGB888", picture({ 400, 300 }).convertToFormat(QImage::Format_RGB888) },
        { "see-through, ARGB32", translucent },
        { "see-through, RGBA premultiplied",
            translucent.convertToFormat(QImage::Format_RGBA8888_Premultiplied) },
    };
    // Fitted smaller, a window at a zoom between, the whole picture enlarged.
    const View views[] = { { {}, { 266, 200 }, { 0, 0, 266, 200 } },
        { {}, { 600, 450 }, { 150, 100, 300, 200 } }, { {}, { 800, 600 }, { 0, 0, 800, 600 } } };
    const QImage other = picture({ 400, 300 }).mirrored(true, false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage reference = c.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        CanvasLayers layers;
        for (const View &view : views) {
            SCOPED_TRACE(view.zoomed.width());
            const Shown shown = prepare(layers, c.image, view);
            CanvasLayers fresh;
            const Shown expected = prepare(fresh, reference, view);
            ASSERT_EQ(shown.window, expected.window);
            expectSame(shown.under, expected.under, "under");
        }
        // Another picture of the same size in the same layers.
        const QImage next = other.convertToFormat(c.image.format());
        const Shown shown = prepare(layers, next, views[1]);
        CanvasLayers fresh;
        const Shown expected
            = prepare(fresh, next.convertToFormat(QImage::Format_ARGB32_Premultiplied), views[1]);
        expectSame(shown.under, expected.under, "another picture");
    }
}
