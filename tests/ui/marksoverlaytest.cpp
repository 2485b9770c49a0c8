/*
 * Paints a MarksOverlay onto a transparent image and reads single pixels back to see what was
 * drawn, and in what order. The canvas may be larger or smaller than the picture the marks belong
 * to, which is how scaling is tested. Blur and pixelate marks show a placeholder until an image
 * for their id is in `pieces`; they lie below the other marks, and the draft comes last. Several
 * tests fill the overlay by position, so they rely on its fields staying in the order marks,
 * draft, pieces, imageSize.
 */
#include "ui/marksoverlay.h"

#include <QPainter>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

Mark mark(Tool tool, QPointF a, QPointF b, double width = 6)
{
    Mark m;
    // Pieces are looked up by this id, so each mark needs its own; a copy of a mark, such as a
    // draft, keeps the id of the original.
    m.id = QUuid::createUuid();
    m.tool = tool;
    m.a = a;
    m.b = b;
    m.colorHex = QStringLiteral("FF0000");
    m.width = width;
    return m;
}

QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content. Starting from full transparency means that any alpha
    // found later was put there by the overlay.
    image.fill(Qt::transparent);
    return image;
}

QImage drawn(const MarksOverlay &overlay, QSize canvasSize)
{
    QImage image = canvas(canvasSize);
    QPainter painter(&image);
    overlay.draw(painter, QSizeF(canvasSize));
    // The painter has to finish before the image it paints on is handed back.
    painter.end();
    return image;
}

bool blank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// The placeholder's light fill: the pending colour at 35 % over nothing.
bool placeholderFill(const QColor &c)
{
    // 35 % of 255 is 89. The image stores colours multiplied by alpha, so at this alpha one stored
    // step is worth about 3 when converted back, which is why blue gets a wider tolerance than
    // alpha.
    return std::abs(c.alpha() - 89) <= 2 && std::abs(c.blue() - 217) <= 4 && c.red() < 10;
}

QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

} // namespace

TEST(MarksOverlay, effectShowsPlaceholderUntilItsPieceArrivesAndWhileDragged)
{
    const Mark blur = mark(Tool::blur, { 20, 20 }, { 120, 80 });
    MarksOverlay overlay;
    overlay.imageSize = { 200, 100 };

    SCOPED_TRACE("being dragged out: the draft shows the placeholder");
    overlay.draft = blur;
    // The picture of 200 x 100 is shown at twice its size, so canvas point (140, 100) is (70, 50)
    // in the picture, the middle of the mark.
    EXPECT_TRUE(placeholderFill(drawn(overlay, { 400, 200 }).pixelColor(140, 100)));

    SCOPED_TRACE("committed, piece not made yet");
    overlay.draft.reset();
    overlay.marks = { blur };
    EXPECT_TRUE(placeholderFill(drawn(overlay, { 400, 200 }).pixelColor(140, 100)));

    SCOPED_TRACE("piece arrived");
    overlay.pieces.insert(blur.id, solid({ 100, 60 }, Qt::green));
    EXPECT_EQ(drawn(overlay, { 400, 200 }).pixel(140, 100), QColor(Qt::green).rgba());

    SCOPED_TRACE("a piece of a mark that is being dragged is not shown");
    overlay.draft = blur; // listed twice now: the placeholder twice, the piece not at all
    const QColor shown = drawn(overlay, { 400, 200 }).pixelColor(140, 100);
    // The same colour laid over itself keeps its green value, while alpha rises from 89 to about
    // 147 (1 - 0.65 x 0.65 = 0.58). The solid green piece would show here as 255.
    EXPECT_EQ(shown.green(), 92);
    EXPECT_GT(shown.alpha(), 89);
}

TEST(MarksOverlay, placeholderOutlineIsDashed)
{
    MarksOverlay overlay;
    overlay.imageSize = { 100, 100 };
    overlay.marks = { mark(Tool::pixelate, { 10, 10 }, { 90, 90 }) };
    const QImage image = drawn(overlay, { 100, 100 });
    // Along the top edge the outline alternates 5 on, 3 off: some pixels carry the full pending
    // colour, others only the light fill.
    int dark = 0, light = 0;
    // These 76 columns stay clear of the corners. Five of every eight would make about 47 dark and
    // 28 light; the limits are lower because smoothed dash ends may fall in neither group.
    for (int x = 12; x < 88; ++x) {
        const int alpha = qAlpha(image.pixel(x, 10));
        dark += alpha > 200;
        light += alpha < 120;
    }
    EXPECT_GT(dark, 30);
    EXPECT_GT(light, 15);
}

// A picture size without width or height leaves no scale to work with, so nothing may be drawn
// even when marks and a draft are present. The other cases have a valid size, and there the mark
// itself is the reason.
TEST(MarksOverlay, drawsNothingForCropDraftsTinyEffectsAndEmptyPictures)
{
    struct Case
    {
        const char *name;
        QSize imageSize;
        std::vector<Mark> marks;
        std::optional<Mark> draft;
    };
    const Case cases[] = {
        { "crop draft", { 100, 100 }, {}, mark(Tool::crop, { 10, 10 }, { 90, 90 }) },
        { "pixelate 3 pixels high", { 100, 100 }, { mark(Tool::pixelate, { 10, 10 }, { 90, 13 }) },
            std::nullopt },
        { "blur outside the picture", { 100, 100 },
            { mark(Tool::blur, { 120, 120 }, { 190, 190 }) }, std::nullopt },
        { "empty picture size", { 0, 0 }, { mark(Tool::box, { 10, 10 }, { 90, 90 }) },
            mark(Tool::arrow, { 10, 10 }, { 90, 90 }) },
        { "picture without height", { 100, 0 }, { mark(Tool::redact, { 10, 10 }, { 90, 90 }) },
            std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MarksOverlay overlay { c.marks, c.draft, {}, c.imageSize };
        EXPECT_TRUE(blank(drawn(overlay, { 100, 100 })));
    }
}

TEST(MarksOverlay, pixelatePiecesStayCrispAndBlurPiecesAreSmoothed)
{
    // A 2 x 2 checker stretched over 80 x 80 points.
    QImage checker(2, 2, QImage::Format_ARGB32_Premultiplied);
    // All four pixels are set, since none of them has a defined value before.
    checker.setPixel(0, 0, qRgb(0, 0, 0));
    checker.setPixel(1, 1, qRgb(0, 0, 0));
    checker.setPixel(1, 0, qRgb(255, 255, 255));
    checker.setPixel(0, 1, qRgb(255, 255, 255));
    for (Tool tool : { Tool::pixelate, Tool::blur }) {
        SCOPED_TRACE(Tools::rawValue(tool).toStdString());
        const Mark m = mark(tool, { 10, 10 }, { 50, 50 });
        MarksOverlay overlay { { m }, std::nullopt, { { m.id, checker } }, { 50, 50 } };
        const QImage image = drawn(overlay, { 100, 100 });
        int between = 0; // grey values that neither black nor white explain
        // The mark covers 20 to 100 on the canvas, so each checker cell is 40 wide, and row 40
        // runs through the middle of the upper two. Kept crisp, they meet at x = 60 without any
        // grey; smoothed, they blend between their centres.
        for (int x = 22; x < 98; ++x) {
            const int v = qGray(image.pixel(x, 40));
            between += v > 10 && v < 245;
        }
        if (tool == Tool::pixelate)
            EXPECT_EQ(between, 0);
        else
            EXPECT_GT(between, 20);
    }
}

TEST(MarksOverlay, lineWidthsScaleWithTheShownPicture)
{
    // A box of width 6 on a 200 x 200 picture, shown at full and at half size: its top edge
    // covers 6 and 3 rows.
    const Mark box = mark(Tool::box, { 20, 40 }, { 180, 180 }, 6);
    for (const auto &[canvasSide, rows] : { std::pair { 200, 6.0 }, std::pair { 100, 3.0 } }) {
        SCOPED_TRACE(canvasSide);
        MarksOverlay overlay { { box }, std::nullopt, {}, { 200, 200 } };
        const QImage image = drawn(overlay, { canvasSide, canvasSide });
        double coverage = 0;
        // Alpha is summed instead of counting rows, because an edge can cover rows in part. At
        // half size a stroke centred on y = 20 spans 18.5 to 21.5: 0.5 + 1 + 1 + 0.5 = 3. Stopping
        // at half the height leaves the bottom edge out.
        for (int y = 0; y < canvasSide / 2; ++y)
            coverage += qAlpha(image.pixel(canvasSide / 2, y)) / 255.0;
        EXPECT_NEAR(coverage, rows, 0.1);
    }
}

TEST(MarksOverlay, effectsGoUnderOtherMarksWhateverTheOrder)
{
    // A redact mark committed first, then a pixelate mark over the same place: the redact stays
    // on top, as in the flattened picture.
    const Mark redact = mark(Tool::redact, { 10, 10 }, { 60, 60 });
    const Mark pixelate = mark(Tool::pixelate, { 0, 0 }, { 80, 80 });
    MarksOverlay overlay { { redact, pixelate }, std::nullopt,
        { { pixelate.id, solid({ 80, 80 }, Qt::green) } }, { 100, 100 } };
    const QImage image = drawn(overlay, { 100, 100 });
    // Both marks cover (30, 30), where the redact has to win; it is black although the helper
    // gives the mark a red colour. Only the pixelate mark reaches (70, 70), which shows that its
    // piece was drawn at all.
    EXPECT_EQ(image.pixel(30, 30), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(70, 70), QColor(Qt::green).rgba());
}

TEST(MarksOverlay, draftIsDrawnAfterTheMarks)
{
    const Mark under = mark(Tool::redact, { 10, 10 }, { 60, 60 });
    Mark over = mark(Tool::highlight, { 10, 10 }, { 60, 60 });
    over.colorHex = QStringLiteral("00FF00");
    MarksOverlay overlay { { under }, over, {}, { 100, 100 } };
    const QColor c = QColor::fromRgba(drawn(overlay, { 100, 100 }).pixel(30, 30));
    // Drawn the other way round, the redact would cover the highlight and leave green at 0.
    EXPECT_GT(c.green(), 50); // the highlight tints the black of the redact
    EXPECT_EQ(c.red(), 0);
}
