/*
 * Checks the bitmap, drawing and text helpers of Surface, and the cropping done by
 * Render::pixelRect and Render::copy. The bitmap and cropping tests look at formats, colour
 * spaces, sizes and exact pixels. The drawing tests paint through paintOn, whose painter has ended
 * by the time it returns, and then sample raw premultiplied pixels. Where blending or blur makes
 * exact values depend on rasterising, they allow a tolerance or compare only which value is
 * larger.
 */
#include "render/surface.h"

#include "pixels.h"
#include "render/copy.h"

#include <QColorSpace>
#include <QPainter>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(Surface, workingColourSpaceIsThePicturesOwnOrElseSrgb)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    // A new QImage has no colour space set, so the fallback applies.
    EXPECT_EQ(Surface::workingColorSpace(picture), QColorSpace(QColorSpace::SRgb));
    picture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(Surface::workingColorSpace(picture), QColorSpace(QColorSpace::DisplayP3));

    const auto bitmap = Surface::makeBitmap({ 3, 2 }, QColorSpace(QColorSpace::AdobeRgb));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(bitmap->colorSpace(), QColorSpace(QColorSpace::AdobeRgb));
    // QImage does not clear the memory it allocates, so makeBitmap has to. This is the last pixel
    // of the 3 × 2 bitmap.
    EXPECT_EQ(pixelAt(*bitmap, 2, 1), (Px { 0, 0, 0, 0 }));
    EXPECT_FALSE(Surface::makeBitmap({ 0, 5 }, QColorSpace(QColorSpace::SRgb)));
    EXPECT_FALSE(Surface::makeBitmap({ -1, -1 }, QColorSpace(QColorSpace::SRgb)));
}

TEST(Surface, bitmapsKeepThePicturesValues)
{
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
    picture.setPixel(1, 0, qRgba(0, 0, 255, 0));
    const auto bitmap = Surface::toBitmap(picture);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(pixelAt(*bitmap, 0, 0), (Px { 255, 0, 0, 255 }));
    // Premultiplying scales blue by alpha 0, so the colour vanishes along with the opacity.
    EXPECT_EQ(pixelAt(*bitmap, 1, 0), (Px { 0, 0, 0, 0 }));
    EXPECT_FALSE(Surface::toBitmap(QImage()));
}

TEST(RenderCopy, cutsTheRoundedOutRectangleClippedToThePicture)
{
    // Without `pixels`, both pixelRect() and copy() must give nothing.
    struct CopyCase
    {
        const char *name;
        QRectF cropping;
        std::optional<QRect> pixels;
    };
    // In the first case x runs from 10.4 to 15.6 and y from 10.6 to 15.8; rounding outwards gives
    // 10 to 16 on both axes, 6 pixels each. At the far edge 39.5 rounds down to 39 and the picture
    // ends at 40, which leaves one pixel. The bounds of the huge case fit no int, so they have to
    // be limited before they are converted.
    const CopyCase cases[] = {
        { "fractions round outwards", { 10.4, 10.6, 5.2, 5.2 }, QRect(10, 10, 6, 6) },
        { "whole pixels", { 0, 0, 40, 30 }, QRect(0, 0, 40, 30) },
        { "negative size is standardised", { 20, 20, -5, -5 }, QRect(15, 15, 5, 5) },
        { "partly outside", { -10, 25, 20, 20 }, QRect(0, 25, 10, 5) },
        { "wholly outside", { 40, 0, 10, 10 }, std::nullopt },
        { "touching the far edge", { 39.5, 29.5, 10, 10 }, QRect(39, 29, 1, 1) },
        { "no area", { 10.5, 10.5, 0, 3 }, std::nullopt },
        { "not a number", { std::nan(""), 0, 10, 10 }, std::nullopt },
        { "huge", { -1e300, -1e300, 2e300, 2e300 }, QRect(0, 0, 40, 30) },
    };
    const QImage picture = bitmapOf(40, 30, [](int x, int y) { return noise(x, y); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Render::pixelRect(c.cropping, picture.size()), c.pixels);
        const auto cut = Render::copy(picture, c.cropping);
        // This has to stop the test on a mismatch, since `c.pixels` is dereferenced below whenever
        // there is a cut.
        ASSERT_EQ(cut.has_value(), c.pixels.has_value());
        if (cut) {
            EXPECT_TRUE(samePixels(*cut, picture.copy(*c.pixels)));
        }
    }
}

TEST(RenderCopy, givesABitmapInTheWorkingColourSpace)
{
    QImage picture(10, 10, QImage::Format_RGB888);
    picture.fill(QColor(1, 2, 3));
    picture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const auto cut = Render::copy(picture, QRectF(2, 2, 4, 4));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->format(), Surface::format);
    EXPECT_EQ(cut->colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    // The values match the source exactly: the cut keeps the Display P3 label and its numbers
    // instead of converting them to sRGB.
    EXPECT_EQ(pixelAt(*cut, 0, 0), (Px { 1, 2, 3, 255 }));

    // A grab from a high-density screen comes out measured in pixels.
    picture.setDevicePixelRatio(2);
    // At a ratio of 2 the 10 pixels span only 5 logical units. A crop of 8 × 8 therefore fits only
    // if it is measured in pixels.
    const auto grabbed = Render::copy(picture, QRectF(0, 0, 8, 8));
    ASSERT_TRUE(grabbed);
    EXPECT_EQ(grabbed->size(), QSize(8, 8));
    EXPECT_EQ(grabbed->devicePixelRatio(), 1);
}

TEST(Surface, clipBoundingBoxIsInUserSpace)
{
    QImage image = filled(200, 100, { 0, 0, 0, 0 });
    paintOn(image, [](QPainter &painter) {
        // No clip is set yet, so the answer is the whole bitmap.
        EXPECT_EQ(Surface::clipBoundingBox(painter), QRectF(0, 0, 200, 100));
        painter.scale(2, 2);
        // Scaling by 2 halves the bitmap's extent in user units, from 200 × 100 to 100 × 50.
        EXPECT_EQ(Surface::clipBoundingBox(painter), QRectF(0, 0, 100, 50));
        painter.setClipRect(QRectF(10, 5, 20, 10));
        // The clip comes back in the units it was set in, not as the device rectangle 20, 10, 40 ×
        // 20.
        EXPECT_EQ(Surface::clipBoundingBox(painter), QRectF(10, 5, 20, 10));
    });
}

TEST(Surface, linearGradientStopsAtItsEnds)
{
    QImage image = filled(100, 10, { 0, 0, 0, 0 });
    paintOn(image, [](QPainter &painter) {
        // Three colours over x = 20 to 80 put pure green in the middle, at x = 50.
        Surface::drawLinearGradient(painter,
            { QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255) }, { 20, 5 }, { 80, 5 });
    });
    // Nothing is painted beyond either end, so the end colours must not be extended outwards.
    EXPECT_EQ(pixelAt(image, 10, 5), (Px { 0, 0, 0, 0 }));
    EXPECT_EQ(pixelAt(image, 90, 5), (Px { 0, 0, 0, 0 }));
    // One pixel into the 30-pixel stretch from red to green, red is 255 × 29 / 30 = 246 and green
    // 9. Taken at the pixel's centre, 21.5, they would be about 242 and 13, still within the
    // tolerance.
    EXPECT_LE(maxDifference(pixelAt(image, 21, 5), { 246, 9, 0, 255 }), 8);
    EXPECT_LE(maxDifference(pixelAt(image, 50, 5), { 0, 255, 0, 255 }), 8);
    EXPECT_LE(maxDifference(pixelAt(image, 78, 5), { 0, 9, 246, 255 }), 12);

    QImage none = filled(20, 20, { 0, 0, 0, 0 });
    paintOn(none, [](QPainter &painter) {
        // No colours, or a start equal to the end, leaves no direction or range to paint, so the
        // bitmap stays untouched.
        Surface::drawLinearGradient(painter, {}, { 0, 0 }, { 20, 20 });
        Surface::drawLinearGradient(painter, { Qt::red }, { 5, 5 }, { 5, 5 });
    });
    EXPECT_TRUE(samePixels(none, filled(20, 20, { 0, 0, 0, 0 })));
}

TEST(Surface, shadowFallsSoftlyUnderTheShape)
{
    QImage image = filled(200, 200, { 0, 0, 0, 0 });
    QPainterPath square;
    square.addRect(50, 50, 100, 100);
    // The square covers 50 to 150 on both axes; its shadow, moved down by 20, covers 70 to 170
    // vertically before it is softened.
    paintOn(image, [&](QPainter &painter) {
        Surface::fillWithShadow(
            painter, square, Qt::white, { QPointF(0, 20), 16, QColor(0, 0, 0, 128) });
    });
    // The shape lies over its own shadow, so its inside is plain white.
    EXPECT_EQ(pixelAt(image, 100, 100), (Px { 255, 255, 255, 255 }));
    // Below the shape, shifted down by 20: half strength at the offset edge, fading out.
    const Px at170 = pixelAt(image, 100, 170);
    EXPECT_EQ(at170.r, 0);
    // Row 170 is the shadow's lower edge, where blurring leaves about half of its alpha: 128 / 2 =
    // 64.
    EXPECT_NEAR(at170.a, 64, 4);
    EXPECT_GT(pixelAt(image, 100, 160).a, pixelAt(image, 100, 175).a);
    // 20 pixels past that edge the shadow has all but faded out.
    EXPECT_LT(pixelAt(image, 100, 190).a, 3);
    // Above the shape the offset leaves almost nothing.
    EXPECT_LT(pixelAt(image, 100, 40).a, 10);
    EXPECT_EQ(pixelAt(image, 5, 5).a, 0);
}

TEST(Surface, picturesStretchCrispOrSmooth)
{
    const QImage twoPixels = bitmapOf(2, 1, [](int x, int) {
        return x ? Px { 255, 255, 255, 255 } : Px { 0, 0, 0, 255 };
    });
    for (const auto interpolation :
        { Surface::Interpolation::none, Surface::Interpolation::high }) {
        QImage image = filled(40, 10, { 0, 0, 0, 0 });
        paintOn(image, [&](QPainter &painter) {
            // Each source pixel is stretched to 20 columns. Without interpolation the columns are
            // purely black or white, while smoothing makes a ramp between them.
            Surface::drawPicture(painter, twoPixels, QRectF(0, 0, 40, 10), interpolation);
        });
        int greys = 0;
        for (int x = 0; x < 40; ++x) {
            const int g = pixelAt(image, x, 5).g;
            // The comparison adds 0 or 1. The limits of 10 and 245 keep values close to black or
            // white from counting as grey.
            greys += g > 10 && g < 245;
        }
        if (interpolation == Surface::Interpolation::none)
            EXPECT_EQ(greys, 0);
        else
            EXPECT_GT(greys, 4);
    }
}

TEST(Surface, textWidthIsTypographicAndScalesWithTheSize)
{
    const double w20 = Surface::textWidth("Order summary", 20);
    EXPECT_GT(w20, 100);
    EXPECT_LT(w20, 180);
    // The tight tolerance demands widths strictly proportional to the size; advances rounded to
    // whole pixels would fail here and at 21.6, which is 1.08 × 20.
    EXPECT_NEAR(Surface::textWidth("Order summary", 40), 2 * w20, 1e-6);
    EXPECT_NEAR(Surface::textWidth("Order summary", 21.6), 1.08 * w20, 1e-6);
    // Trailing spaces count: the typographic width is the advance, not the ink.
    EXPECT_GT(Surface::textWidth("A  ", 20), Surface::textWidth("A", 20) + 5);
    EXPECT_EQ(Surface::textWidth("", 20), 0);
    // A size that is not a number gives 0 instead of passing NaN on to layout sums.
    EXPECT_EQ(Surface::textWidth("A", std::nan("")), 0);
}

TEST(Surface, textOutlineIsOptional)
{
    const auto whites = [](Surface::TextOutline outline) {
        QImage image = filled(200, 60, { 0, 0, 0, 255 });
        paintOn(image, [&](QPainter &painter) {
            Surface::drawText(painter, "Pay now", { 10, 45 }, 40, QColor(0, 0, 255), outline);
        });
        int count = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
                count += pixelAt(image, x, y).r > 200;
        return count;
    };
    EXPECT_EQ(whites(Surface::TextOutline::none), 0);
    EXPECT_GT(whites(Surface::TextOutline::white), 100);
}
