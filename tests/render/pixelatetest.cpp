/*
 * Compares Effects::pixelated with block grids written out by hand. For each picture size in the
 * table, the main test makes a noise picture, averages every expected block itself in integer
 * arithmetic and requires each pixel of the result to equal that mean exactly. The other tests
 * cover premultiplied averaging, uniform pictures, empty pictures, and the format and colour space
 * of the result. Pixels are read as raw premultiplied bytes through the helpers in pixels.h.
 */
#include "pixels.h"
#include "render/effects.h"

#include <QColorSpace>

#include <gtest/gtest.h>
#include <vector>

namespace {

// Neighbouring edges bound one span, the second edge excluded, so n edges give n - 1 blocks.
// Columns { 0, 11, 22, 30 } mean pixels 0 to 10, 11 to 21 and 22 to 29; the last edge is the
// picture's width or height.
struct GridCase
{
    const char *name;
    QSize size;
    std::vector<int> columns; // edges x0 … x_C
    std::vector<int> rows; // edges y0 … y_R
};

const GridCase gridCases[] = {
    // 11 high: one row, 11-pixel blocks, the last column narrower.
    { "11 high", { 30, 11 }, { 0, 11, 22, 30 }, { 0, 11 } },
    // 35 high: two rows with e = 17.5; 17.5 rounds to 18, so bands of 18 and 17.
    { "35 high", { 40, 35 }, { 0, 18, 35, 40 }, { 0, 18, 35 } },
    { "12 high", { 25, 12 }, { 0, 12, 24, 25 }, { 0, 12 } },
    { "36 high", { 24, 36 }, { 0, 12, 24 }, { 0, 12, 24, 36 } },
    // 300 high: three rows of 100-pixel blocks.
    { "300 high", { 250, 300 }, { 0, 100, 200, 250 }, { 0, 100, 200, 300 } },
    // 1 wide, 40 high: one column, three blocks stacked (e = 13.33…).
    { "1 wide", { 1, 40 }, { 0, 1 }, { 0, 13, 27, 40 } },
    { "1 x 1", { 1, 1 }, { 0, 1 }, { 0, 1 } },
};

// The truncated mean of the premultiplied pixels of `source` in `block`.
Px blockMean(const QImage &source, const QRect &block)
{
    qint64 sum[4] = { 0, 0, 0, 0 };
    for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right(); ++x) {
            const Px p = pixelAt(source, x, y);
            sum[0] += p.r;
            sum[1] += p.g;
            sum[2] += p.b;
            sum[3] += p.a;
        }
    // QRect counts its right and bottom pixels as inside, so the inclusive loops above visit
    // exactly this many pixels. The block must not be empty, or the division fails.
    const qint64 area = qint64(block.width()) * block.height();
    return { int(sum[0] / area), int(sum[1] / area), int(sum[2] / area), int(sum[3] / area) };
}

} // namespace

TEST(Pixelate, fillsEachBlockOfTheGridWithItsTruncatedMean)
{
    for (const auto &c : gridCases) {
        SCOPED_TRACE(c.name);
        const QImage source = bitmapOf(
            c.size.width(), c.size.height(), [](int x, int y) { return noise(x, y, 7); });
        // The noise differs from pixel to pixel, so a block edge that is off by one pixel shows up
        // in the means.
        const auto result = Effects::pixelated(source);
        ASSERT_TRUE(result);
        // The size has to match before any pixel is read, because pixelAt() does no bounds check.
        ASSERT_EQ(result->size(), c.size);
        for (size_t j = 0; j + 1 < c.rows.size(); ++j)
            for (size_t i = 0; i + 1 < c.columns.size(); ++i) {
                // The far edges lose 1 because this QRect constructor takes the last pixel inside:
                // edges 11 and 22 give pixels 11 to 21.
                const QRect block(QPoint(c.columns[i], c.rows[j]),
                    QPoint(c.columns[i + 1] - 1, c.rows[j + 1] - 1));
                const Px mean = blockMean(source, block);
                for (int y = block.top(); y <= block.bottom(); ++y)
                    for (int x = block.left(); x <= block.right(); ++x)
                        ASSERT_EQ(pixelAt(*result, x, y), mean)
                            << "block " << i << "," << j << " pixel " << x << "," << y;
            }
    }
}

TEST(Pixelate, averagesPremultipliedValues)
{
    // One block of 10 × 11: the left half opaque red, the right half transparent.
    const QImage half = bitmapOf(10, 11, [](int x, int) {
        return x < 5 ? Px { 255, 0, 0, 255 } : Px { 0, 0, 0, 0 };
    });
    const auto result = Effects::pixelated(half);
    ASSERT_TRUE(result);
    // Red and alpha each sum to 55 × 255 = 14025 over 110 pixels, which is 127.5, truncated to
    // 127. Equal red and alpha still mean pure red, now half transparent.
    EXPECT_EQ(pixelAt(*result, 0, 0), (Px { 127, 0, 0, 127 }));
    EXPECT_EQ(pixelAt(*result, 9, 10), (Px { 127, 0, 0, 127 }));
}

TEST(Pixelate, leavesUniformAndTransparentPiecesAsTheyAre)
{
    // The mean of n equal values is that value with no remainder, so truncation must not darken
    // anything, wherever the block edges fall.
    for (const Px p : { Px { 0, 0, 0, 0 }, Px { 30, 60, 90, 120 }, Px { 255, 255, 255, 255 } })
        for (const QSize size : { QSize(1, 1), QSize(37, 35), QSize(400, 90) }) {
            SCOPED_TRACE(testing::Message() << p << " " << size.width() << "x" << size.height());
            const QImage source = filled(size.width(), size.height(), p);
            EXPECT_TRUE(samePixels(Effects::pixelated(source), source));
        }
}

TEST(Pixelate, givesNothingForAnEmptyPicture)
{
    // QImage makes a null picture whenever a side is 0, so all three calls pass one.
    EXPECT_FALSE(Effects::pixelated(QImage()));
    EXPECT_FALSE(Effects::pixelated(QImage(0, 0, QImage::Format_ARGB32)));
    EXPECT_FALSE(Effects::pixelated(QImage(5, 0, QImage::Format_ARGB32)));
}

TEST(Pixelate, givesABitmapInTheWorkingColourSpace)
{
    QImage opaque(30, 20, QImage::Format_RGB32);
    opaque.fill(QColor(10, 20, 30));
    auto result = Effects::pixelated(opaque);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->format(), Surface::format);
    EXPECT_EQ(result->colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(pixelAt(*result, 3, 3), (Px { 10, 20, 30, 255 }));

    // Setting the colour space only relabels the picture; its values stay as they are.
    opaque.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    result = Effects::pixelated(opaque);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->colorSpace(), QColorSpace(QColorSpace::DisplayP3));

    // One byte per pixel here, so the picture has to be widened to four channels before it is
    // averaged.
    QImage grey(12, 12, QImage::Format_Grayscale8);
    grey.fill(QColor(90, 90, 90));
    result = Effects::pixelated(grey);
    ASSERT_TRUE(result);
    EXPECT_EQ(pixelAt(*result, 5, 5), (Px { 90, 90, 90, 255 }));
}
