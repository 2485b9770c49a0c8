/*
 * Tests how the editor canvas places a picture, turns pointer input into picture coordinates and
 * paints the result. The geometry functions are checked alone with tables of numbers; the canvas
 * tests then build a model, put a picture in it, resize a canvas on it and send mouse or wheel
 * events. Results are read from two sides: the model's draft and committed marks, and an image the
 * canvas is painted into. The canvas holds on to the model, and the model to the clipboard, so
 * each test declares them in that order. Picture loading, display copies and pixelate or blur
 * pieces can finish later, so tests that depend on them wait first.
 */
#include "platform/clipboard.h"
#include "ui/canvasgeometry.h"
#include "ui/editorcanvas.h"
#include "uitest.h"

#include <QPainter>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace UiTest;

namespace {

// Checks the axes separately, so a failure names the coordinate that is off. The comparison allows
// a few units in the last place, which absorbs the rounding of a division by the scale.
void expectPoint(QPointF actual, QPointF expected)
{
    EXPECT_DOUBLE_EQ(actual.x(), expected.x());
    EXPECT_DOUBLE_EQ(actual.y(), expected.y());
}

// Renders the canvas without putting it on a screen. Image and view have the same size, so a view
// point is also the pixel to read. The white fill shows through wherever the canvas paints
// nothing.
QImage paint(EditorCanvas &canvas)
{
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    canvas.paint(painter, QSizeF(canvas.size()));
    return image;
}

} // namespace

// The scale is the smaller of the two side ratios, and the space left over is split evenly. Sizes
// that allow no fit give an empty rectangle and scale 1, so that dividing by the scale stays
// possible.
TEST(CanvasGeometry, fitsThePictureCentredAndLetterboxed)
{
    struct Case
    {
        const char *name;
        QSizeF picture, view;
        QRectF fit;
        double scale;
    };
    // Comparisons with a NaN are false, so a plain "side <= 0" check would let it through; it
    // needs a case of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // First case: 800 / 100 = 8 and 600 / 50 = 12, so 8 wins. The picture becomes 800 x 400, and
    // half of the remaining 200 points of height puts its top at 100.
    const Case cases[] = {
        { "wide picture on a taller canvas", { 100, 50 }, { 800, 600 }, { 0, 100, 800, 400 }, 8 },
        { "tall picture", { 50, 100 }, { 800, 600 }, { 250, 0, 300, 600 }, 6 },
        { "large picture shrinks", { 2880, 1800 }, { 1440, 1000 }, { 0, 50, 1440, 900 }, 0.5 },
        { "no picture", { 0, 0 }, { 800, 600 }, {}, 1 },
        { "canvas without height", { 100, 50 }, { 800, 0 }, {}, 1 },
        { "negative canvas", { 100, 50 }, { -5, 600 }, {}, 1 },
        { "side not a number", { nan, 50 }, { 800, 600 }, {}, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = CanvasGeometry::fit(c.picture, c.view);
        EXPECT_EQ(f.rect, c.fit);
        EXPECT_DOUBLE_EQ(f.scale, c.scale);
    }
}

// A view point has the fit's corner subtracted, is divided by the scale and is then held to the
// picture's bounds, each axis on its own.
TEST(CanvasGeometry, mapsViewPointsIntoThePictureAndClampsThem)
{
    const QSizeF picture(100, 50);
    const auto f = CanvasGeometry::fit(picture, { 800, 600 });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *name;
        QPointF view, picture;
    };
    // The fit is (0, 100, 800, 400) at scale 8. For the letterbox case, x is 200 / 8 = 25, while y
    // is (590 - 100) / 8 = 61.25 and is held to 50. A NaN coordinate becomes 0 and leaves the
    // other axis as it was.
    const Case cases[] = {
        { "inside", { 400, 100 }, { 50, 0 } },
        { "past the far corner", { 1000, 700 }, { 100, 50 } },
        { "above and left", { -30, 20 }, { 0, 0 } },
        { "in the letterbox below", { 200, 590 }, { 25, 50 } },
        { "not a number", { nan, 300 }, { 0, 25 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectPoint(CanvasGeometry::toPicture(c.view, f, picture), c.picture);
    }
    SCOPED_TRACE("degenerate canvas: identity, then clamped");
    // An empty fit has its corner at the origin and scale 1, so (30, 80) passes through unchanged
    // and then y is cut to the picture's height of 50.
    const auto none = CanvasGeometry::fit(picture, { 0, 0 });
    expectPoint(CanvasGeometry::toPicture({ 30, 80 }, none, picture), { 30, 50 });
}

// Follows one drag through press, move and release. The 1000 x 500 picture is shown at 0.8 with
// its top at 100, so the press at (400, 100) is picture point (500, 0). The move to (1000, 700)
// would be (1250, 750) and ends at the far corner.
TEST(EditorCanvas, dragsArriveAsClampedPicturePoints)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    ASSERT_TRUE(show(model, filled(1000, 500)));
    EditorCanvas canvas(model);
    canvas.resize(800, 600);

    mouse(&canvas, QEvent::MouseButtonPress, { 400, 100 }, Qt::LeftButton, Qt::LeftButton);
    // An assertion that stops the test, because the next lines dereference the draft.
    ASSERT_TRUE(model.draft()); // a press without motion already counts
    expectPoint(model.draft()->a, { 500, 0 });
    expectPoint(model.draft()->b, { 500, 0 });

    mouse(&canvas, QEvent::MouseMove, { 1000, 700 }, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(model.draft());
    expectPoint(model.draft()->a, { 500, 0 });
    expectPoint(model.draft()->b, { 1000, 500 });

    // The release turns the draft into a mark in the history. No tool was set here, so this also
    // pins the arrow as the tool a new model starts with.
    mouse(&canvas, QEvent::MouseButtonRelease, { 1000, 700 }, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(model.draft());
    ASSERT_EQ(model.history().state.marks.size(), 1u);
    EXPECT_EQ(model.history().state.marks[0].tool, Tool::arrow);
}

// The press maps to (-25, -112.5) and is clamped to (0, 0): a drag begun in the margin is
// accepted, not dropped. The move maps to (240 / 0.8, 160 / 0.8) = (300, 200).
TEST(EditorCanvas, dragStartingOutsideThePictureStartsAtItsEdge)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    ASSERT_TRUE(show(model, filled(1000, 500)));
    model.setTool(Tool::box);
    EditorCanvas canvas(model);
    canvas.resize(800, 600);
    mouse(&canvas, QEvent::MouseButtonPress, { -20, 10 }, Qt::LeftButton, Qt::LeftButton);
    mouse(&canvas, QEvent::MouseMove, { 240, 260 }, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(model.draft());
    expectPoint(model.draft()->a, { 0, 0 });
    expectPoint(model.draft()->b, { 300, 200 });
}

TEST(EditorCanvas, ignoresDragsWithoutAPictureAndOtherButtons)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    EditorCanvas canvas(model);
    canvas.resize(400, 300);
    drag(&canvas, { { 10, 10 }, { 200, 200 } });
    EXPECT_FALSE(model.draft());

    ASSERT_TRUE(show(model, filled(1000, 500)));
    // The picture now occupies (0, 50, 400, 200), so this press is on it and the button is the one
    // reason left to ignore the drag.
    mouse(&canvas, QEvent::MouseButtonPress, { 10, 100 }, Qt::RightButton, Qt::RightButton);
    mouse(&canvas, QEvent::MouseMove, { 200, 200 }, Qt::NoButton, Qt::RightButton);
    EXPECT_FALSE(model.draft());
    EXPECT_TRUE(model.history().state.marks.empty());
}

// A press while a draft is open commits that draft before starting the new one. Otherwise the
// first drag would be lost or would go on from the new point.
TEST(EditorCanvas, pressWithoutTheLastReleaseEndsTheOldDragFirst)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    ASSERT_TRUE(show(model, filled(1000, 500)));
    EditorCanvas canvas(model);
    canvas.resize(800, 600);
    mouse(&canvas, QEvent::MouseButtonPress, { 100, 150 }, Qt::LeftButton, Qt::LeftButton);
    mouse(&canvas, QEvent::MouseMove, { 500, 400 }, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(model.draft());
    // The release went to another window; the next press starts a drag of its own.
    mouse(&canvas, QEvent::MouseButtonPress, { 700, 450 }, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(model.history().state.marks.size(), 1u);
    ASSERT_TRUE(model.draft());
    // The new draft starts at the second press: 700 / 0.8 = 875 and (450 - 100) / 0.8 = 437.5.
    // Nothing of the first drag's start remains in it.
    expectPoint(model.draft()->a, { 875, 437.5 });
    mouse(&canvas, QEvent::MouseButtonRelease, { 700, 450 }, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(model.draft());
}

// The shade must look the same whether the crop is still a draft or already in the history, and
// must go when the crop is removed. The drag runs from picture point (200, 100) to (800, 400).
TEST(EditorCanvas, cropShowsItsShadeWhileDraggedAndOnceCommitted)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    ASSERT_TRUE(show(model, filled(1000, 500, QColor(128, 128, 128))));
    model.setTool(Tool::crop);
    EditorCanvas canvas(model);
    canvas.resize(800, 600); // fit (0, 100, 800, 400), 0.8 points a pixel

    const QPoint inside(400, 300); // picture (500, 250)
    const QPoint outside(40, 140); // picture (50, 50)
    // The picture is an even grey of 128, so a value below 100 means something dark was laid over
    // it. Each call paints afresh and so sees the model's current state.
    const auto shaded = [&](QPoint at) { return qGray(paint(canvas).pixel(at)) < 100; };

    mouse(&canvas, QEvent::MouseButtonPress, { 160, 180 }, Qt::LeftButton, Qt::LeftButton);
    mouse(&canvas, QEvent::MouseMove, { 640, 420 }, Qt::NoButton, Qt::LeftButton);
    {
        SCOPED_TRACE("while dragged");
        EXPECT_TRUE(shaded(outside));
        EXPECT_FALSE(shaded(inside));
        // The dashed border runs along the crop's left edge at x = 160.
        int white = 0;
        const QImage image = paint(canvas);
        // These 200 rows lie inside the crop's height of 180 to 420, clear of its corners. With 6
        // of 10 pixels drawn, about 120 are white; a solid line would give 200 and a missing one
        // 0, both outside the bounds below.
        for (int y = 200; y < 400; ++y)
            white += qGray(image.pixel(160, y)) > 200;
        EXPECT_GT(white, 80); // dashes 6 on, 4 off
        EXPECT_LT(white, 160);
    }
    mouse(&canvas, QEvent::MouseButtonRelease, { 640, 420 }, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(model.history().state.crop);
    {
        SCOPED_TRACE("committed");
        EXPECT_TRUE(shaded(outside));
        EXPECT_FALSE(shaded(inside));
    }
    // The point outside the crop is still on the picture, so it should return to the plain grey of
    // 128.
    model.removeCrop();
    {
        SCOPED_TRACE("removed");
        EXPECT_FALSE(shaded(outside));
    }
}

TEST(EditorCanvas, showsASpinnerWhileTheDisplayCopyIsMade)
{
    // A picture longer than the display limit gets its display copy in the background.
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    const QImage wide = filled(EditorModel::displayLimit + 808, 20, Qt::white);
    model.load(wide, 1, QString(), false);
    ASSERT_TRUE(model.base());
    EditorCanvas canvas(model);
    canvas.resize(900, 300);
    // The copy may already be finished by now. The spinner is checked just when it is still
    // pending, which keeps the test independent of timing.
    if (!model.display()) {
        const QImage image = paint(canvas);
        const QColor accent = canvas.palette().color(QPalette::Highlight);
        bool spinner = false;
        // Searches the 40 x 40 pixels around the canvas centre (450, 150). One pixel close to the
        // accent's hue is enough, since the spinner's phase at this moment is unknown; comparing
        // hues also accepts paler shades of the accent.
        for (int x = 430; x < 470 && !spinner; ++x)
            for (int y = 130; y < 170 && !spinner; ++y) {
                const QColor c = image.pixelColor(x, y);
                spinner = c != Qt::white && std::abs(c.hue() - accent.hue()) < 10;
            }
        EXPECT_TRUE(spinner);
    }
    // Must hold before the display copy is dereferenced below.
    ASSERT_TRUE(waitUntil([&] { return model.display().has_value(); }));
    EXPECT_EQ(model.display()->width(), EditorModel::displayLimit);
    // The picture now fills the fit rectangle.
    EXPECT_EQ(paint(canvas).pixel(450, 150), qRgb(255, 255, 255));
}

// Sorts each pixel that differs from the window background by hue: near the accent and well
// saturated counts for the symbol, the rest for the text. The low limits show that both are drawn
// without depending on fonts or exact shapes.
TEST(EditorCanvas, withoutAPictureShowsThePrompt)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    EditorCanvas canvas(model);
    canvas.resize(600, 400);
    const QImage image = paint(canvas);
    const QRgb background = canvas.palette().color(QPalette::Window).rgb();
    const QColor accent = canvas.palette().color(QPalette::Highlight);
    int symbol = 0, other = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.rgb() == background)
                continue;
            (std::abs(c.hue() - accent.hue()) < 8 && c.saturation() > 60 ? symbol : other)++;
        }
    EXPECT_GT(symbol, 100); // the camera symbol in the accent colour
    EXPECT_GT(other, 100); // the sentence
    // The accessible name is set even when there is no picture.
    EXPECT_EQ(canvas.accessibleName(), QStringLiteral("The picture you are marking up"));
}

namespace {

// The canvas drawn the plain way: the picture, then every mark and the draft in one overlay.
QImage reference(EditorModel &model, EditorCanvas &canvas)
{
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(canvas.palette().color(QPalette::Window));
    QPainter painter(&image);
    const auto f = canvas.fit();
    // Scales the display copy in one go to the size it has on the canvas. The overlay is left out
    // here and drawn on top at the end.
    const QImage shown = model.display()->scaled(
        f.rect.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(f.rect.topLeft(), shown);
    painter.setPen(QPen(QColor(0, 0, 0, 70), 0)); // the picture's thin edge
    // A pen of width 0 draws one pixel wide. Moving the left and top out by one puts all four
    // lines just outside the picture, so the edge covers none of its pixels.
    painter.drawRect(f.rect.adjusted(-1, -1, 0, 0));
    painter.translate(f.rect.topLeft());
    // Comes after the translation because the clip is given in the painter's current coordinates,
    // where the picture's corner is now (0, 0). It keeps marks from spilling into the margin.
    painter.setClipRect(QRectF(QPointF(0, 0), f.rect.size()));
    canvas.overlay().draw(painter, f.rect.size());
    return image;
}

// How many pixels differ by more than rounding.
int differing(const QImage &a, const QImage &b)
{
    // Both images must have the same size, as the loops use that of the first.
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The whole condition adds 0 or 1, so a pixel that differs in several channels counts
            // once. A difference of up to 2 in a channel passes as rounding.
            count += std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2
                || std::abs(qBlue(p) - qBlue(q)) > 2;
        }
    return count;
}

} // namespace

// Guards the canvas's own drawing against stale or wrongly ordered content: after each editing
// step its output must equal the reference, which is built from scratch from the same model.
TEST(EditorCanvas, redrawsMatchDrawingEverythingAtOnceThroughAnEdit)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    QImage page = filled(200, 100, QColor(200, 210, 220));
    {
        // The bars give pixelate and blur something to change; on an even colour a missing effect
        // would go unnoticed. The block ends the painter before the page is handed to the model.
        QPainter painter(&page);
        for (int i = 0; i < 10; ++i)
            painter.fillRect(QRect(10 + i * 18, 20 + (i % 3) * 20, 9, 30), QColor(i * 25, 60, 90));
    }
    ASSERT_TRUE(show(model, page));
    EditorCanvas canvas(model);
    canvas.resize(400, 300);
    // Fitting stops at 100 %, so this small page needs an explicit zoom to fill the canvas width.
    canvas.setZoom(2); // fit (0, 50, 400, 200)
    const auto check = [&] {
        const QImage layered = paint(canvas).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(differing(layered, reference(model, canvas)), 0);
    };
    // Without the release the drag stays open as a draft, which a later step finishes by sending
    // the release at the same end point.
    const auto use = [&](Tool tool, QPointF from, QPointF to, bool release) {
        model.setTool(tool);
        mouse(&canvas, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(&canvas, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        if (release)
            mouse(&canvas, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    };
    struct Step
    {
        const char *name;
        std::function<void()> act;
    };
    // The steps build on each other: each starts from the marks, the open draft and the undo
    // history left by the ones before, so they can't be reordered or run alone.
    const Step steps[] = {
        { "picture alone", [] {} },
        { "a pixelate draft on the bare picture",
            [&] {
                use(Tool::pixelate, { 300, 200 }, { 380, 240 }, false);
            } },
        { "pixelate committed",
            [&] {
                mouse(&canvas, QEvent::MouseButtonRelease, { 380, 240 }, Qt::LeftButton,
                    Qt::NoButton);
                // A failed assertion leaves just this lambda; the comparison after the step still
                // runs.
                ASSERT_TRUE(waitUntil([&] { return model.making().isEmpty(); }));
            } },
        { "a box",
            [&] {
                use(Tool::box, { 40, 80 }, { 200, 200 }, true);
            } },
        { "a highlight over it",
            [&] {
                use(Tool::highlight, { 100, 100 }, { 300, 160 }, true);
            } },
        { "a text",
            [&] {
                // Press and release at the same point: a click is enough to place a text.
                use(Tool::text, { 60, 120 }, { 60, 120 }, true);
            } },
        { "a blur draft goes under the marks",
            [&] {
                use(Tool::blur, { 20, 60 }, { 380, 240 }, false);
            } },
        { "the blur committed, piece pending or made",
            [&] {
                // Deliberately doesn't wait: the drawing must match whether or not the blurred
                // piece is ready yet. The next step waits and compares again.
                mouse(&canvas, QEvent::MouseButtonRelease, { 380, 240 }, Qt::LeftButton,
                    Qt::NoButton);
            } },
        { "the piece arrived",
            [&] { ASSERT_TRUE(waitUntil([&] { return model.making().isEmpty(); })); } },
        { "an arrow draft over everything",
            [&] {
                use(Tool::arrow, { 300, 60 }, { 120, 220 }, false);
            } },
        { "arrow committed",
            [&] {
                mouse(&canvas, QEvent::MouseButtonRelease, { 120, 220 }, Qt::LeftButton,
                    Qt::NoButton);
            } },
        { "undo", [&] { model.undo(); } },
        { "undo the blur", [&] { model.undo(); } },
        { "redo", [&] { model.redo(); } },
        { "a spotlight",
            [&] {
                use(Tool::spotlight, { 150, 90 }, { 260, 180 }, true);
            } },
        { "clear all", [&] { model.clearAll(); } },
        { "undo clear all", [&] { model.undo(); } },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        check();
    }
}

// The zoom for a whole picture is the smaller side ratio, but at most 1. A page much taller than
// the view is fitted by width instead, less the width of the scroll bar. Without a usable view the
// result is 0, unlike the scale of 1 that the plain fit reports.
TEST(CanvasGeometry, fitsAtMostActualSizeAndLongPagesByTheirWidth)
{
    struct Case
    {
        const char *name;
        QSizeF content, view;
        double bar, zoom;
    };
    // The long page fitted whole would be shown at 900 / 30000 = 0.03, too small to read; by width
    // it gets (1440 - 15) / 1440. The 800 x 1200 picture is still shown whole, at 900 / 1200 =
    // 0.75.
    const Case cases[] = {
        { "a large screen shrinks to fit", { 2880, 1800 }, { 1440, 1000 }, 15, 0.5 },
        { "a small capture stays at 100 %", { 100, 50 }, { 800, 600 }, 15, 1 },
        { "a page much taller than the view fits its width beside the bar", { 1440, 30000 },
            { 1440, 900 }, 15, 1425.0 / 1440 },
        { "a wide page on a small view", { 3000, 30000 }, { 1000, 900 }, 20, 980.0 / 3000 },
        { "somewhat tall: the whole picture", { 800, 1200 }, { 1000, 900 }, 15, 0.75 },
        { "no view", { 100, 50 }, { 0, 600 }, 15, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(CanvasGeometry::fitZoom(c.content, c.view, c.bar), c.zoom);
    }
}

TEST(CanvasGeometry, zoomStepsAndThePlaceOfAZoomedPicture)
{
    struct Step
    {
        double from;
        int direction;
        double to;
    };
    // A step goes to the next fixed level in the given direction, also from a zoom between levels:
    // 0.8 goes up to 1 and down to 0.75. At the ends, 8 and 0.25, it stays put.
    const Step steps[] = { { 1, 1, 1.25 }, { 1, -1, 0.75 }, { 0.8, 1, 1 }, { 0.8, -1, 0.75 },
        { 8, 1, 8 }, { 0.25, -1, 0.25 }, { 0.3, -1, 0.25 }, { 7, 1, 8 } };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.from);
        EXPECT_DOUBLE_EQ(CanvasGeometry::stepZoom(s.from, s.direction), s.to);
    }

    struct Case
    {
        const char *name;
        QRectF content;
        QSizeF view;
        double scale;
        QPointF scroll;
        QRectF rect;
    };
    const QSizeF picture(400, 300);
    // Each axis is treated alone. If the scaled content is smaller than the view it is centred and
    // the scroll ignored; if larger, it moves by the scroll, held between 0 and the excess. In the
    // third case the excess is 800 - 200 = 600, so a scroll of 5000 becomes 600 and -40 becomes 0.
    const Case cases[] = {
        { "smaller than the view: centred", { 0, 0, 400, 300 }, { 800, 600 }, 1, { 50, 50 },
            { 200, 150, 400, 300 } },
        { "larger: moved by the scroll", { 0, 0, 400, 300 }, { 200, 100 }, 2, { 100, 40 },
            { -100, -40, 800, 600 } },
        { "the scroll is held to the picture", { 0, 0, 400, 300 }, { 200, 100 }, 2, { 5000, -40 },
            { -600, 0, 800, 600 } },
        { "larger one way only", { 0, 0, 400, 300 }, { 1000, 100 }, 2, { 30, 30 },
            { 100, -30, 800, 600 } },
        { "decoration around the picture", { -40, -40, 480, 380 }, { 960, 760 }, 2, {},
            { 80, 80, 800, 600 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = CanvasGeometry::place(c.content, picture, c.view, c.scale, c.scroll);
        EXPECT_EQ(f.rect, c.rect);
        EXPECT_DOUBLE_EQ(f.scale, c.scale);
    }
}

// Drags must yield picture pixels at any zoom and scroll. At 800 % with scroll (8000, 4000), the
// view point (80, 40) is (8080 / 8, 4040 / 8) = (1010, 505).
TEST(EditorCanvas, drawsAtEveryZoomInPicturePixels)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    ASSERT_TRUE(show(model, filled(2000, 1000)));
    model.setTool(Tool::box);
    EditorCanvas canvas(model);
    canvas.resize(1000, 600);
    EXPECT_DOUBLE_EQ(canvas.zoom(), 0.5); // fitted
    struct Case
    {
        const char *name;
        double zoom;
        QPointF scroll;
        QPointF from, to; // view
        QPointF a, b; // picture
    };
    const Case cases[] = {
        { "fitted", 0, {}, { 100, 150 }, { 300, 250 }, { 200, 200 }, { 600, 400 } },
        { "100 %, scrolled", 1, { 500, 300 }, { 100, 100 }, { 300, 200 }, { 600, 400 },
            { 800, 500 } },
        { "800 %", 8, { 8000, 4000 }, { 80, 40 }, { 160, 120 }, { 1010, 505 }, { 1020, 515 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A zoom of 0 in the table stands for fitting the picture to the view.
        if (c.zoom == 0)
            canvas.zoomToFit();
        else
            canvas.setZoom(c.zoom);
        // Set after the zoom, since the scroll is counted in view points at the current scale:
        // 8000 is picture column 1000 at 800 %.
        canvas.setScroll(c.scroll);
        mouse(&canvas, QEvent::MouseButtonPress, c.from, Qt::LeftButton, Qt::LeftButton);
        mouse(&canvas, QEvent::MouseMove, c.to, Qt::NoButton, Qt::LeftButton);
        ASSERT_TRUE(model.draft());
        expectPoint(model.draft()->a, c.a);
        expectPoint(model.draft()->b, c.b);
        // Drops the draft, so the release that follows commits nothing and the next case starts
        // without marks.
        canvas.escape(); // nothing is drawn
        mouse(&canvas, QEvent::MouseButtonRelease, c.to, Qt::LeftButton, Qt::NoButton);
        EXPECT_TRUE(model.history().state.marks.empty());
    }
}

// Zooming must keep the picture point under the pointer in place. That point is (600, 300) here;
// at 0.75 it lies at (450, 225) in the scaled picture, so the scroll has to become (150, 25) to
// leave it at (300, 200).
TEST(EditorCanvas, ctrlWheelZoomsAboutThePointerAndTheWheelScrolls)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    ASSERT_TRUE(show(model, filled(2000, 1000)));
    EditorCanvas canvas(model);
    canvas.resize(1000, 600);
    const QPointF pointer(300, 200);
    const QPointF under = canvas.fit().fromView(pointer);
    const auto wheel = [&](int steps, Qt::KeyboardModifiers modifiers) {
        // An angle of 120 is one notch of a usual wheel. The event is handled before sendEvent
        // returns, so zoom and scroll can be read right after.
        QWheelEvent event(pointer, canvas.mapToGlobal(pointer), QPoint(), QPoint(0, 120 * steps),
            Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&canvas, &event);
    };
    wheel(1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(canvas.zoom(), 2.0 / 3);
    wheel(1, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(canvas.zoom(), 0.75);
    const QPointF still = canvas.fit().fromView(pointer);
    // The tolerance covers the rounding that builds up over two zoom steps.
    EXPECT_NEAR(still.x(), under.x(), 1e-6);
    EXPECT_NEAR(still.y(), under.y(), 1e-6);

    const QPointF before = canvas.scroll();
    wheel(-1, Qt::NoModifier); // down
    EXPECT_GT(canvas.scroll().y(), before.y());
    // The event still carries a vertical turn; Shift alone makes it scroll sideways.
    wheel(-1, Qt::ShiftModifier); // sideways
    EXPECT_GT(canvas.scroll().x(), before.x());
}

TEST(EditorCanvas, showsTheDecoratedBackgroundAroundThePictureWhenItIsOn)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    ASSERT_TRUE(show(model, filled(200, 100, Qt::white)));
    EditorCanvas canvas(model);
    canvas.resize(800, 600);
    const QRgb background = canvas.palette().color(QPalette::Window).rgb();
    const auto around = [&] {
        const QImage image = paint(canvas);
        // Asks for the fit at each call, because turning the backdrop on can move or rescale the
        // picture. The point is 12 pixels left of the picture, inside the padding of 28.
        const QPointF beside = canvas.fit().toView(QPointF(-12, 50)); // in the padding
        return image.pixel(beside.toPoint());
    };
    EXPECT_EQ(around(), background);

    // Changes a copy of the model's backdrop and hands it back, so the settings not touched here
    // keep their values.
    Backdrop on = model.backdrop();
    on.enabled = true;
    on.padding = 0.14; // 28 pixels
    model.setBackdrop(on);
    EXPECT_NE(around(), background);
    // With 28 pixels on each side the content is 256 x 156, well within the 800 x 600 canvas, so
    // no shrinking is needed.
    EXPECT_DOUBLE_EQ(canvas.fit().scale, 1); // the picture and its padding fit at 100 %
    EXPECT_EQ(
        paint(canvas).pixel(canvas.fit().toView(QPointF(100, 50)).toPoint()), qRgb(255, 255, 255));

    on.enabled = false;
    model.setBackdrop(on);
    EXPECT_EQ(around(), background);
}
