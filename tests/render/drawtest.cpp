#include "render/draw.h"

#include "document/markedit.h"
#include "pixels.h"
#include "render/surface.h"

#include <QPainter>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

const Px white { 255, 255, 255, 255 };
const Px grey { 128, 128, 128, 255 };

QImage drawn(const Mark &mark, QSize size = { 200, 120 }, Px background = white)
{
    QImage image = filled(size.width(), size.height(), background);
    paintOn(image, [&](QPainter &painter) { Render::draw(mark, painter); });
    return image;
}

bool reddish(Px p)
{
    return p.r > 200 && p.g < 120 && p.b < 120;
}

bool whitish(Px p)
{
    return p.r > 235 && p.g > 235 && p.b > 235;
}

} // namespace

TEST(RenderDraw, redactFillsItsRectangleOpaqueBlackWhateverTheColour)
{
    for (const QString hex : { "FF2D2D", "FFFFFF", "zz" }) {
        SCOPED_TRACE(hex.toStdString());
        // Corners in either order.
        const QImage image = drawn(makeMark(Tool::redact, { 150, 90 }, { 20, 10 }, hex));
        for (const QPoint p : { QPoint(20, 10), QPoint(85, 50), QPoint(149, 89) })
            EXPECT_EQ(pixelAt(image, p.x(), p.y()), (Px { 0, 0, 0, 255 })) << p.x() << "," << p.y();
        EXPECT_EQ(pixelAt(image, 19, 50), white);
        EXPECT_EQ(pixelAt(image, 150, 50), white);
        EXPECT_EQ(pixelAt(image, 85, 9), white);
    }
}

TEST(RenderDraw, highlightBlendsThirtyFivePercentOfTheColourOverThePicture)
{
    const QImage image = drawn(makeMark(Tool::highlight, { 10, 10 }, { 110, 60 }, "FFD60A"));
    const auto over = [](int c) { return int(std::lround(0.35 * c + 0.65 * 255)); };
    const Px expected { over(255), over(0xD6), over(0x0A), 255 };
    EXPECT_LE(maxDifference(pixelAt(image, 50, 30), expected), 1) << pixelAt(image, 50, 30);
    EXPECT_EQ(pixelAt(image, 120, 30), white);
}

TEST(RenderDraw, spotlightVeilsEverythingOutsideItsRoundedRectangle)
{
    const auto veiled = [](int c, double v) { return int(std::lround(0.6 * v * 255 + 0.4 * c)); };
    const Px veil { veiled(255, 0.02), veiled(255, 0.05), veiled(255, 0.16), 255 };

    const QImage image = drawn(makeMark(Tool::spotlight, { 40, 30 }, { 160, 90 }));
    for (const QPoint p : { QPoint(0, 0), QPoint(199, 119), QPoint(20, 60), QPoint(100, 100) })
        EXPECT_LE(maxDifference(pixelAt(image, p.x(), p.y()), veil), 1) << p.x() << "," << p.y();
    // Inside, including near the straight edges, is untouched; the corners are rounded by 12.
    for (const QPoint p : { QPoint(100, 60), QPoint(41, 60), QPoint(100, 31) })
        EXPECT_EQ(pixelAt(image, p.x(), p.y()), white) << p.x() << "," << p.y();
    EXPECT_LE(maxDifference(pixelAt(image, 41, 31), veil), 1);
}

TEST(RenderDraw, spotlightOfNoAreaVeilsTheWholeClip)
{
    const auto veiled = [](int c, double v) { return int(std::lround(0.6 * v * 255 + 0.4 * c)); };
    const Px veil { veiled(255, 0.02), veiled(255, 0.05), veiled(255, 0.16), 255 };
    for (const auto &[name, b] :
        { std::pair { "a point", QPointF(60, 60) }, std::pair { "no height", QPointF(140, 60) } }) {
        SCOPED_TRACE(name);
        const QImage image = drawn(makeMark(Tool::spotlight, { 60, 60 }, b));
        for (const QPoint p : { QPoint(0, 0), QPoint(60, 60), QPoint(100, 60), QPoint(199, 119) })
            EXPECT_LE(maxDifference(pixelAt(image, p.x(), p.y()), veil), 1)
                << p.x() << "," << p.y();
    }
}

TEST(RenderDraw, spotlightVeilCoversOnlyTheClip)
{
    QImage image = filled(200, 120, white);
    paintOn(image, [](QPainter &painter) {
        painter.setClipRect(QRect(0, 0, 100, 120));
        Render::draw(makeMark(Tool::spotlight, { 150, 50 }, { 160, 60 }), painter);
    });
    EXPECT_NE(pixelAt(image, 50, 50), white);
    EXPECT_EQ(pixelAt(image, 150, 100), white);
}

TEST(RenderDraw, stepNumberIsCentredOnTheDiscWithItsBaselineBelowTheCentre)
{
    struct StepCase
    {
        qint64 number;
        double width;
    };
    for (const StepCase c :
        { StepCase { 8, 6 }, StepCase { 88, 6 }, StepCase { 0, 10 }, StepCase { -4, 12 } }) {
        SCOPED_TRACE(c.number);
        Mark mark = makeMark(Tool::step, { 100, 60 }, { 100, 60 }, "0A84FF", c.width);
        mark.number = c.number;
        const QImage image = drawn(mark);
        const double radius = std::max(3 * c.width, 14.0);
        const double size = 1.2 * radius;
        // White ink inside the blue disc (the white page around the disc is left out).
        QRect label;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (std::hypot(x + 0.5 - 100, y + 0.5 - 60) < radius - 2
                    && whitish(pixelAt(image, x, y)))
                    label |= QRect(x, y, 1, 1);
        ASSERT_FALSE(label.isEmpty());
        EXPECT_NEAR((label.left() + label.right() + 1) / 2.0, 100, 1.5);
        if (c.number >= 0) { // digits stand on the baseline
            EXPECT_NEAR(label.bottom() + 1, 60 + 0.35 * size, 1.5);
        }
        // The disc itself: radius max(3 × width, 14) along the row through the centre.
        const auto blue = [](Px p) { return p.b > 200 && p.r < 60; };
        EXPECT_TRUE(blue(pixelAt(image, int(100 - radius + 1), 60)));
        EXPECT_FALSE(blue(pixelAt(image, int(100 - radius - 2), 60)));
    }
}

TEST(RenderDraw, stepDiscAndArrowHeadKeepTheirMinimumSizesUpToTheirThresholdWidths)
{
    const auto extent = [](const Mark &mark) {
        return inkBox(drawn(mark, { 200, 200 }), [](Px p) { return p.g < 200; });
    };
    Mark step1 = makeMark(Tool::step, { 100, 100 }, { 100, 100 }, "FF2D2D", 1);
    Mark stepAtThreshold = makeMark(Tool::step, { 100, 100 }, { 100, 100 }, "FF2D2D", 14.0 / 3);
    Mark step10 = makeMark(Tool::step, { 100, 100 }, { 100, 100 }, "FF2D2D", 10);
    EXPECT_EQ(extent(step1).width(), extent(stepAtThreshold).width());
    EXPECT_NEAR(extent(step1).width(), 28, 1);
    EXPECT_NEAR(extent(step10).width(), 60, 1);

    // A zero-length arrow is all head (plus a short shaft and its caps): its height is the head's.
    Mark arrow1 = makeMark(Tool::arrow, { 100, 100 }, { 100, 100 }, "FF2D2D", 1);
    Mark arrowAtThreshold = makeMark(Tool::arrow, { 100, 100 }, { 100, 100 }, "FF2D2D", 3.5);
    Mark arrow5 = makeMark(Tool::arrow, { 100, 100 }, { 100, 100 }, "FF2D2D", 5);
    const double spread = 2 * 14 * std::sin(0.45);
    EXPECT_NEAR(extent(arrow1).height(), spread, 1.5);
    EXPECT_NEAR(extent(arrowAtThreshold).height(), spread, 1.5);
    EXPECT_NEAR(extent(arrow5).height(), 2 * 20 * std::sin(0.45), 1.5);
}

TEST(RenderDraw, arrowWithCoincidentPointsPointsTowardsPlusX)
{
    const QImage image = drawn(makeMark(Tool::arrow, { 100, 60 }, { 100, 60 }, "FF2D2D", 2));
    const double head = 14;
    // The head lies behind the tip (x < 100) and spreads symmetrically above and below.
    const int back = int(100 - head * std::cos(0.45)) + 1;
    const int spread = int(head * std::sin(0.45)) - 2;
    EXPECT_TRUE(reddish(pixelAt(image, back, 60 - spread)));
    EXPECT_TRUE(reddish(pixelAt(image, back, 60 + spread)));
    EXPECT_TRUE(reddish(pixelAt(image, 97, 60)));
    // Nothing ahead of the tip but the round cap of the shaft (1 pixel at width 2).
    for (int x = 102; x < 130; ++x)
        EXPECT_EQ(pixelAt(image, x, 60), white) << x;
    // The mirror image of the head would be ahead of the tip: it is not there.
    EXPECT_EQ(pixelAt(image, 200 - back, 60 - spread), white);
}

TEST(RenderDraw, arrowShaftStopsInsideTheHead)
{
    // A thick shaft along +x: were it drawn to the tip, its round cap would stick out there.
    const QImage image = drawn(makeMark(Tool::arrow, { 20, 60 }, { 180, 60 }, "FF2D2D", 8));
    const double head = 32;
    EXPECT_TRUE(reddish(pixelAt(image, 100, 60)));
    EXPECT_TRUE(reddish(pixelAt(image, 100, 63)));
    EXPECT_TRUE(reddish(pixelAt(image, 178, 60)));
    // At the tip the head is a point: pixels above and below the axis stay white.
    EXPECT_EQ(pixelAt(image, 178, 57), white);
    EXPECT_EQ(pixelAt(image, 181, 60), white);
    // Half way along the head it is wider than the shaft.
    const int x = int(180 - head / 2);
    EXPECT_TRUE(reddish(pixelAt(image, x, 60 - 6)));
}

TEST(RenderDraw, textInkStartsNearItsPointAndHasAWhiteOutline)
{
    Mark mark = makeMark(Tool::text, { 20, 20 }, { 20, 20 }, "FF2D2D", 6);
    mark.text = "HELLO";
    const QImage image = drawn(mark, { 260, 100 }, grey);
    const double size = 30;
    const QRect ink = inkBox(image, [](Px p) { return p != Px { 128, 128, 128, 255 }; });
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.left(), 20, 4);
    // Capitals stand on the baseline 0.8 × size below the point and reach up to near the point.
    EXPECT_NEAR(ink.bottom() + 1, 20 + 0.8 * size, 1.5);
    EXPECT_GE(ink.top(), 20);
    EXPECT_LE(ink.top(), 20 + 0.2 * size);
    // The outline is 0.9 pixels wide at this size, centred on the glyph edges: lighter than
    // both the grey page and the red fill.
    int lightCount = 0, redCount = 0;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x) {
            const Px p = pixelAt(image, x, y);
            lightCount += p.g > 160 && p.b > 160;
            redCount += reddish(p);
        }
    EXPECT_GT(lightCount, 60);
    EXPECT_GT(redCount, 100);
    // Without the outline there would be nothing lighter than the page.
    Mark plain = mark;
    plain.colorHex = "808080";
    const QImage greyText = drawn(plain, { 260, 100 }, grey);
    EXPECT_TRUE(inkBox(greyText, [](Px p) { return p.g > 200; }).isValid());
}

// Lines split at line feeds stand one below the other, each starting under the mark's point,
// and stay inside the bounds the editor measures for the mark.
TEST(RenderDraw, textLinesStackAndStayInsideTheMarksBounds)
{
    struct Case
    {
        const char *name;
        QString text;
        int lines; // rows of ink bands
    };
    const Case cases[] = {
        { "one line", QStringLiteral("HELLO"), 1 },
        { "two lines", QStringLiteral("HELLO\nTHERE"), 2 },
        { "a long second line", QStringLiteral("HI\nHELLO THERE"), 2 },
        { "an empty line between", QStringLiteral("HI\n\nHO"), 2 },
        { "a line feed at the end", QStringLiteral("HI\n"), 1 },
    };
    const double size = 30; // width 6
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mark mark = makeMark(Tool::text, { 20, 20 }, { 20, 20 }, "FF2D2D", 6);
        mark.text = c.text;
        const QImage image = drawn(mark, { 400, 200 }, grey);
        const auto inked = [](Px p) { return p != Px { 128, 128, 128, 255 }; };
        const QRect ink = inkBox(image, inked);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_NEAR(ink.left(), 20, 4);
        // Each line's capitals end on its baseline: 0.8 sizes, then 1.2 sizes a line, down.
        const QStringList lines = c.text.split(u'\n');
        qsizetype last = lines.size() - 1;
        while (last > 0 && lines[last].isEmpty())
            --last;
        EXPECT_NEAR(ink.bottom() + 1, 20 + 0.8 * size + double(last) * 1.2 * size, 1.5);
        int bands = 0;
        bool inBand = false;
        for (int y = 0; y < image.height(); ++y) {
            bool any = false;
            for (int x = 0; x < image.width() && !any; ++x)
                any = inked(pixelAt(image, x, y));
            bands += any && !inBand;
            inBand = any;
        }
        EXPECT_EQ(bands, c.lines);
        const QRectF bounds = MarkEdit::bounds(mark, Surface::textWidth);
        EXPECT_TRUE(bounds.contains(QRectF(ink))) << "ink outside the measured bounds";
        EXPECT_NEAR(Surface::textWidth(c.text, size) + 20, ink.right() + 1, 4);
    }
}

TEST(RenderDraw, textSizeFollowsWidthAboveItsMinimum)
{
    const auto height = [](double width) {
        Mark mark = makeMark(Tool::text, { 10, 10 }, { 10, 10 }, "000000", width);
        mark.text = "H";
        return inkBox(drawn(mark, { 200, 120 }), [](Px p) { return p.r < 128; }).height();
    };
    EXPECT_EQ(height(1), height(2.8));
    EXPECT_NEAR(height(5.6), 2 * height(2.8), 2);
}

TEST(RenderDraw, outlinesAreStrokedAndNotFilled)
{
    struct ShapeCase
    {
        const char *name;
        Tool tool;
    };
    for (const auto &c :
        { ShapeCase { "box", Tool::box }, ShapeCase { "ellipse", Tool::ellipse } }) {
        SCOPED_TRACE(c.name);
        const QImage image = drawn(makeMark(c.tool, { 40, 20 }, { 160, 100 }, "FF2D2D", 4));
        EXPECT_TRUE(reddish(pixelAt(image, 100, 20)));
        EXPECT_TRUE(reddish(pixelAt(image, 40, 60)));
        EXPECT_EQ(pixelAt(image, 100, 60), white);
        EXPECT_EQ(pixelAt(image, 100, 110), white);
    }
    // The ellipse is inscribed: the rectangle's corner stays white.
    EXPECT_EQ(pixelAt(drawn(makeMark(Tool::ellipse, { 40, 20 }, { 160, 100 })), 42, 22), white);
    EXPECT_TRUE(reddish(pixelAt(drawn(makeMark(Tool::box, { 40, 20 }, { 160, 100 })), 41, 21)));
}

TEST(RenderDraw, lineAndPenStrokeTheirPoints)
{
    const QImage line = drawn(makeMark(Tool::line, { 20, 30 }, { 180, 30 }, "FF2D2D", 6));
    EXPECT_TRUE(reddish(pixelAt(line, 100, 32)));
    EXPECT_TRUE(reddish(pixelAt(line, 18, 30))); // round cap
    EXPECT_EQ(pixelAt(line, 100, 36), white);

    Mark pen = makeMark(Tool::pen, { 20, 20 }, { 20, 100 }, "FF2D2D", 4);
    pen.points = { { 20, 20 }, { 100, 20 }, { 100, 100 }, { 20, 100 } };
    const QImage stroke = drawn(pen);
    EXPECT_TRUE(reddish(pixelAt(stroke, 60, 20)));
    EXPECT_TRUE(reddish(pixelAt(stroke, 100, 60)));
    EXPECT_TRUE(reddish(pixelAt(stroke, 60, 100)));
    // Not closed: no segment from the last point back to the first.
    EXPECT_EQ(pixelAt(stroke, 20, 60), white);
}

TEST(RenderDraw, marksWithNothingToShowLeaveThePictureAlone)
{
    Mark pen = makeMark(Tool::pen, { 20, 20 }, { 80, 80 });
    Mark text = makeMark(Tool::text, { 20, 20 }, { 20, 20 });
    const Mark cases[] = {
        pen, // no points
        text, // no text
        makeMark(Tool::blur, { 10, 10 }, { 100, 100 }),
        makeMark(Tool::pixelate, { 10, 10 }, { 100, 100 }),
        makeMark(Tool::crop, { 10, 10 }, { 100, 100 }),
        makeMark(Tool::box, { std::nan(""), 10 }, { 100, 100 }),
    };
    const QImage blank = filled(200, 120, white);
    for (const Mark &mark : cases) {
        SCOPED_TRACE(Tools::rawValue(mark.tool).toStdString());
        EXPECT_TRUE(samePixels(drawn(mark), blank));
    }
}

TEST(RenderDraw, oddValuesDrawWithoutFailing)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    std::vector<Mark> marks;
    for (const Tool tool : Tools::allCases) {
        for (const double width : { -5.0, 0.0, nan, inf, 1e7 }) {
            Mark mark = makeMark(tool, { 10, 10 }, { 150, 90 }, "FF2D2D", width);
            mark.text = "Odd";
            mark.number = std::numeric_limits<qint64>::min();
            mark.points = { { 10, 10 }, { 150, 90 } };
            marks.push_back(mark);
        }
        for (const QPointF far : { QPointF(1e12, -1e12), QPointF(inf, 5), QPointF(nan, nan) }) {
            Mark mark = makeMark(tool, { 10, 10 }, far);
            mark.text = "Odd";
            mark.points = { { 10, 10 }, far };
            marks.push_back(mark);
        }
    }
    QImage image = filled(200, 120, white);
    paintOn(image, [&](QPainter &painter) {
        for (const Mark &mark : marks)
            Render::draw(mark, painter);
    });
    SUCCEED();
}

TEST(RenderDraw, drawsTextAndStepsOnAWorkerThread)
{
    // Flattening runs in background tasks: fonts must work there too.
    QImage image = filled(200, 120, white);
    std::thread worker([&image] {
        Mark text = makeMark(Tool::text, { 10, 10 }, { 10, 10 });
        text.text = "Click here";
        Mark step = makeMark(Tool::step, { 150, 80 }, { 150, 80 });
        step.number = 3;
        paintOn(image, [&](QPainter &painter) {
            Render::draw(text, painter);
            Render::draw(step, painter);
        });
    });
    worker.join();
    EXPECT_FALSE(inkBox(image.copy(0, 0, 120, 60), reddish).isEmpty());
    EXPECT_FALSE(inkBox(image.copy(140, 70, 20, 20), whitish).isEmpty());
}
