/*
 * Checks flattening and beautifying by sampling single pixels of small synthetic pictures. The
 * flatten tests put marks and a crop into an EditState and compare the result with and without the
 * crop, or with and without a ready-made piece for a mark. The beautify tests vary a Backdrop and
 * look at size, background, corner and shadow. Sample points sit well inside an area or exactly on
 * its edge, so changing a rectangle means recomputing them.
 */
#include "render/flatten.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage picture(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Each mark gets a fresh id, which is also the key under which a piece is looked up. QRectF
// corners are exact: (10, 10, 20, 20) ends at (30, 30).
Mark rectMark(Tool tool, QRectF r)
{
    Mark m;
    m.id = QUuid::createUuid();
    m.tool = tool;
    m.a = r.topLeft();
    m.b = r.bottomRight();
    m.colorHex = QStringLiteral("FF2D2D");
    return m;
}

} // namespace

TEST(Flatten, laysMarksAndAppliesTheCrop)
{
    const QImage base = picture(200, 100, Qt::white);
    EditState state;
    state.marks = { rectMark(Tool::redact, QRectF(10, 10, 20, 20)) };
    state.crop = QRectF(5, 5, 50, 40);

    const auto uncropped = Render::flatten(base, state, {}, false);
    // Stops the test before an empty result is dereferenced below.
    ASSERT_TRUE(uncropped);
    EXPECT_EQ(uncropped->size(), QSize(200, 100));
    EXPECT_EQ(uncropped->pixelColor(20, 20), QColor(Qt::black));
    EXPECT_EQ(uncropped->pixelColor(100, 50), QColor(Qt::white));

    const auto cropped = Render::flatten(base, state, {}, true);
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->size(), QSize(50, 40));
    // The crop starts at (5, 5), so the mark's centre moves from (20, 20) to (15, 15).
    EXPECT_EQ(cropped->pixelColor(15, 15), QColor(Qt::black));

    state.crop = QRectF(500, 500, 10, 10);
    EXPECT_EQ(Render::flatten(base, state, {}, true)->size(), QSize(200, 100))
        << "a crop outside the picture leaves it uncropped";
}

TEST(Flatten, usesGivenPiecesAndMakesMissingOnes)
{
    QImage base = picture(100, 100, Qt::white);
    // The temporary painter ends with this statement, so the drawing is finished before the image
    // is used.
    QPainter(&base).fillRect(0, 0, 50, 100, Qt::black);
    const Mark blur = rectMark(Tool::blur, QRectF(0, 0, 100, 100));
    EditState state;
    state.marks = { blur };

    const auto made = Render::flatten(base, state, {}, true);
    ASSERT_TRUE(made);
    const int middle = made->pixelColor(50, 50).red();
    // Unblurred, column 50 is the first white one and would read 255; a blur across the edge gives
    // a mid grey.
    EXPECT_GT(middle, 60);
    EXPECT_LT(middle, 195);

    const Render::Pieces pieces { { blur.id, picture(10, 10, Qt::green) } };
    const auto given = Render::flatten(base, state, pieces, true);
    // Unstretched, the 10 x 10 piece would not reach this pixel.
    EXPECT_EQ(given->pixelColor(50, 50), QColor(Qt::green)) << "the cached piece is stretched";
}

TEST(Beautify, sizesAndBackground)
{
    const QImage image = picture(1000, 500, Qt::red);
    Backdrop off;
    // Equal cache keys mean the same shared pixel data, which is stricter than equal pixels.
    EXPECT_EQ(Render::beautify(image, off)->cacheKey(), image.cacheKey());

    Backdrop on;
    on.enabled = true;
    on.shadow = false;
    on.style = QStringLiteral("nonexistent");
    const auto white = Render::beautify(image, on);
    ASSERT_TRUE(white);
    // 80 pixels of padding on each side: 1000 + 160 by 500 + 160.
    EXPECT_EQ(white->size(), QSize(1160, 660));
    EXPECT_EQ(white->pixelColor(3, 3), QColor(Qt::white));
    EXPECT_EQ(white->pixelColor(580, 330), QColor(Qt::red));
    // Corner radius 500 x 0.02 = 10: the frame's very corner shows the background.
    EXPECT_EQ(white->pixelColor(80, 80), QColor(Qt::white));

    on.style = QStringLiteral("ocean");
    const auto ocean = Render::beautify(image, on);
    const QColor topLeft = ocean->pixelColor(0, 0);
    const QColor bottomRight = ocean->pixelColor(1159, 659);
    EXPECT_NEAR(topLeft.red(), 0x1E, 3);
    EXPECT_NEAR(bottomRight.blue(), 0x98, 3);
}

TEST(Beautify, shadowShowsUnderTransparencyAndBelowThePicture)
{
    const QImage clear = picture(200, 100, Qt::transparent);
    Backdrop b;
    b.enabled = true;
    // With neither padding nor rounding the frame fills the whole result, so no background can
    // show at the sampled pixel.
    b.padding = 0;
    b.corner = 0;
    b.style = QStringLiteral("navy");
    const auto result = Render::beautify(clear, b);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), QSize(200, 100));
    EXPECT_EQ(result->pixelColor(100, 50), QColor(Qt::white))
        << "the white frame under the shadow shows through a transparent picture";

    b.padding = 0.2; // pad 40: the shadow falls below the frame
    const auto padded = Render::beautify(clear, b);
    // The frame covers rows 40 to 139, so this is just below it, at mid width.
    const QColor below = padded->pixelColor(140, 40 + 100 + 6);
    const QColor far = padded->pixelColor(5, 5);
    EXPECT_LT(below.blue(), far.blue()) << "darker under the frame than far from it";
}
