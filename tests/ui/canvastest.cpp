#include "ui/canvasgeometry.h"
#include "ui/editorcanvas.h"
#include "uitest.h"

#include <QPainter>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace UiTest;

namespace {

void expectPoint(QPointF actual, QPointF expected)
{
    EXPECT_DOUBLE_EQ(actual.x(), expected.x());
    EXPECT_DOUBLE_EQ(actual.y(), expected.y());
}

QImage paint(EditorCanvas &canvas)
{
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    canvas.paint(painter, QSizeF(canvas.size()));
    return image;
}

} // namespace

TEST(CanvasGeometry, fitsThePictureCentredAndLetterboxed)
{
    struct Case
    {
        const char *name;
        QSizeF picture, view;
        QRectF fit;
        double scale;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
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
    const auto none = CanvasGeometry::fit(picture, { 0, 0 });
    expectPoint(CanvasGeometry::toPicture({ 30, 80 }, none, picture), { 30, 50 });
}

TEST(EditorCanvas, dragsArriveAsClampedPicturePoints)
{
    EditorModel model;
    ASSERT_TRUE(show(model, filled(100, 50)));
    EditorCanvas canvas(model);
    canvas.resize(800, 600);

    mouse(&canvas, QEvent::MouseButtonPress, { 400, 100 }, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(model.draft()); // a press without motion already counts
    expectPoint(model.draft()->a, { 50, 0 });
    expectPoint(model.draft()->b, { 50, 0 });

    mouse(&canvas, QEvent::MouseMove, { 1000, 700 }, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(model.draft());
    expectPoint(model.draft()->a, { 50, 0 });
    expectPoint(model.draft()->b, { 100, 50 });

    mouse(&canvas, QEvent::MouseButtonRelease, { 1000, 700 }, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(model.draft());
    ASSERT_EQ(model.history().state.marks.size(), 1u);
    EXPECT_EQ(model.history().state.marks[0].tool, Tool::arrow);
}

TEST(EditorCanvas, dragStartingOutsideThePictureStartsAtItsEdge)
{
    EditorModel model;
    ASSERT_TRUE(show(model, filled(100, 50)));
    model.setTool(Tool::box);
    EditorCanvas canvas(model);
    canvas.resize(800, 600);
    mouse(&canvas, QEvent::MouseButtonPress, { -20, 10 }, Qt::LeftButton, Qt::LeftButton);
    mouse(&canvas, QEvent::MouseMove, { 240, 260 }, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(model.draft());
    expectPoint(model.draft()->a, { 0, 0 });
    expectPoint(model.draft()->b, { 30, 20 });
}

TEST(EditorCanvas, ignoresDragsWithoutAPictureAndOtherButtons)
{
    EditorModel model;
    EditorCanvas canvas(model);
    canvas.resize(400, 300);
    drag(&canvas, { { 10, 10 }, { 200, 200 } });
    EXPECT_FALSE(model.draft());

    ASSERT_TRUE(show(model, filled(100, 50)));
    mouse(&canvas, QEvent::MouseButtonPress, { 10, 100 }, Qt::RightButton, Qt::RightButton);
    mouse(&canvas, QEvent::MouseMove, { 200, 200 }, Qt::NoButton, Qt::RightButton);
    EXPECT_FALSE(model.draft());
    EXPECT_TRUE(model.history().state.marks.empty());
}

TEST(EditorCanvas, pressWithoutTheLastReleaseEndsTheOldDragFirst)
{
    EditorModel model;
    ASSERT_TRUE(show(model, filled(100, 50)));
    EditorCanvas canvas(model);
    canvas.resize(800, 600);
    mouse(&canvas, QEvent::MouseButtonPress, { 100, 150 }, Qt::LeftButton, Qt::LeftButton);
    mouse(&canvas, QEvent::MouseMove, { 500, 400 }, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(model.draft());
    // The release went to another window; the next press starts a drag of its own.
    mouse(&canvas, QEvent::MouseButtonPress, { 700, 450 }, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(model.history().state.marks.size(), 1u);
    ASSERT_TRUE(model.draft());
    expectPoint(model.draft()->a, { 87.5, 43.75 });
    mouse(&canvas, QEvent::MouseButtonRelease, { 700, 450 }, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(model.draft());
}

TEST(EditorCanvas, cropShowsItsShadeWhileDraggedAndOnceCommitted)
{
    EditorModel model;
    ASSERT_TRUE(show(model, filled(100, 50, QColor(128, 128, 128))));
    model.setTool(Tool::crop);
    EditorCanvas canvas(model);
    canvas.resize(800, 600); // fit (0, 100, 800, 400), 8 points a pixel

    const QPoint inside(400, 300); // picture (50, 25)
    const QPoint outside(40, 140); // picture (5, 5)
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
    model.removeCrop();
    {
        SCOPED_TRACE("removed");
        EXPECT_FALSE(shaded(outside));
    }
}

TEST(EditorCanvas, showsASpinnerWhileTheDisplayCopyIsMade)
{
    // A picture longer than the display limit gets its display copy in the background.
    EditorModel model;
    const QImage wide = filled(EditorModel::displayLimit + 808, 20, Qt::white);
    model.load(wide, 1, QString(), false);
    ASSERT_TRUE(model.base());
    EditorCanvas canvas(model);
    canvas.resize(900, 300);
    if (!model.display()) {
        const QImage image = paint(canvas);
        const QColor accent = canvas.palette().color(QPalette::Highlight);
        bool spinner = false;
        for (int x = 430; x < 470 && !spinner; ++x)
            for (int y = 130; y < 170 && !spinner; ++y) {
                const QColor c = image.pixelColor(x, y);
                spinner = c != Qt::white && std::abs(c.hue() - accent.hue()) < 10;
            }
        EXPECT_TRUE(spinner);
    }
    ASSERT_TRUE(waitUntil([&] { return model.display().has_value(); }));
    EXPECT_EQ(model.display()->width(), EditorModel::displayLimit);
    // The picture now fills the fit rectangle.
    EXPECT_EQ(paint(canvas).pixel(450, 150), qRgb(255, 255, 255));
}

TEST(EditorCanvas, withoutAPictureShowsThePrompt)
{
    EditorModel model;
    EditorCanvas canvas(model);
    canvas.resize(600, 400);
    const QImage image = paint(canvas);
    int marked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            marked += image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(marked, 100); // the symbol and the sentence
    EXPECT_EQ(canvas.accessibleName(), QStringLiteral("The picture you are marking up"));
}
