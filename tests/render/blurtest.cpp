/*
 * Checks the blur in two ways: against a slow, direct Gaussian computed here, and by properties
 * that need no reference, such as the width of a blurred edge, uniform pictures staying exact and
 * colour staying within alpha. The automatic blur is expected to take its sigma from the picture's
 * height, max(0.25 * height, 6), and each test that needs that value works it out again for
 * itself. Where a sigma outside that rule is wanted, the tests call the Gaussian directly.
 */
#include "pixels.h"
#include "render/effects.h"

#include <QColorSpace>

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Direct separable convolution with a sampled Gaussian of `sigma`, reaching 5 sigma, the
// picture's border pixels repeating outwards; in double, rounded at the end.
QImage referenceGaussian(const QImage &source, double sigma)
{
    const int w = source.width();
    const int h = source.height();
    // Sigma 6 gives a radius of 30 and 61 weights. Past 5 sigma a weight is under e^-12.5, about 4
    // millionths of the middle one, too little to change a rounded result.
    const int radius = int(std::ceil(5 * sigma));
    std::vector<double> kernel(2 * static_cast<size_t>(radius) + 1);
    double total = 0;
    // The weights are summed as they are made and then divided by the total, so that they add up
    // to 1 and a uniform area keeps its value.
    for (int t = -radius; t <= radius; ++t)
        total += kernel[t + radius] = std::exp(-double(t) * t / (2 * sigma * sigma));
    for (double &k : kernel)
        k /= total;
    // Four doubles a pixel, starting at zero because both passes add into them. The first pass is
    // kept unrounded, so rounding happens just once.
    std::vector<double> across(size_t(w) * h * 4), result(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int t = -radius; t <= radius; ++t) {
                const Px p = pixelAt(source, std::clamp(x + t, 0, w - 1), y);
                double *out = &across[(size_t(y) * w + x) * 4];
                const double k = kernel[t + radius];
                out[0] += k * p.r;
                out[1] += k * p.g;
                out[2] += k * p.b;
                out[3] += k * p.a;
            }
    // The second pass reads the first one's sums, not the source; clamping the row repeats the top
    // and bottom edges.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int t = -radius; t <= radius; ++t) {
                const double *in = &across[(size_t(std::clamp(y + t, 0, h - 1)) * w + x) * 4];
                double *out = &result[(size_t(y) * w + x) * 4];
                for (int c = 0; c < 4; ++c)
                    out[c] += kernel[t + radius] * in[c];
            }
    QImage image(w, h, Surface::format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double *v = &result[(size_t(y) * w + x) * 4];
            // No clamping is needed: an average with positive weights that add up to 1 stays
            // within the range of its inputs.
            setPixel(image, x, y,
                { int(std::lround(v[0])), int(std::lround(v[1])), int(std::lround(v[2])),
                    int(std::lround(v[3])) });
        }
    return image;
}

// Sharp content of every kind: noise, hard edges near the border, a thin line, fine stripes
// and transparent areas.
Px testPattern(int x, int y, int w, int h)
{
    // The first match wins, so the order shapes the picture. At 60 x 24: noise for x < 15, then
    // white for y < 4, a red line at x = 30, diagonal stripes with clear gaps for x > 45, and
    // columns two pixels wide in what is left.
    if (x < w / 4)
        return noise(x, y, 3);
    if (y < h / 5)
        return { 255, 255, 255, 255 };
    if (x == w / 2)
        return { 255, 0, 0, 255 };
    if (x > 3 * w / 4)
        return (x + y) % 4 < 2 ? Px { 0, 40, 200, 255 } : Px { 0, 0, 0, 0 };
    return (x / 2) % 2 ? Px { 20, 20, 20, 128 } : Px { 250, 200, 0, 255 };
}

struct ReferenceCase
{
    const char *name;
    QSize size;
};

// The sigma in a name is just a label; the test computes it from the height. The last case gets
// sigma 40 on 3 columns, so nearly all of its horizontal samples are repeated border pixels.
const ReferenceCase referenceCases[] = {
    { "24 high, sigma 6", { 60, 24 } },
    { "10 high, sigma 6 (not 2.5)", { 50, 10 } },
    { "39 high, sigma 9.75", { 50, 39 } },
    { "48 high, sigma 12 on a reduced grid", { 70, 48 } },
    { "100 high, sigma 25", { 90, 100 } },
    { "240 high, sigma 60", { 64, 240 } },
    { "3 wide, 160 high", { 3, 160 } },
};

} // namespace

TEST(Blur, matchesADirectGaussianWithRepeatingEdges)
{
    for (const auto &c : referenceCases) {
        SCOPED_TRACE(c.name);
        const int w = c.size.width();
        const int h = c.size.height();
        const QImage source = bitmapOf(w, h, [&](int x, int y) { return testPattern(x, y, w, h); });
        const auto blurred = Effects::blurred(source);
        ASSERT_TRUE(blurred);
        ASSERT_EQ(blurred->size(), c.size);
        const QImage expected = referenceGaussian(source, std::max(0.25 * h, 6.0));
        // Just the worst pixel is kept, so a failure prints one message with its place and both
        // colours instead of one for each pixel.
        int worst = 0;
        QPoint where;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int d = maxDifference(pixelAt(*blurred, x, y), pixelAt(expected, x, y));
                if (d > worst) {
                    worst = d;
                    where = { x, y };
                }
            }
        EXPECT_LE(worst, 2) << "at " << where.x() << "," << where.y() << ": "
                            << pixelAt(*blurred, where.x(), where.y()) << " instead of "
                            << pixelAt(expected, where.x(), where.y());
    }
}

TEST(Blur, sigmaIsAQuarterOfTheHeightAndAtLeastSix)
{
    // The response to a vertical black-to-white edge is the Gaussian's integral: it climbs from
    // 16 % to 84 % of the step over 2 sigma.
    for (const int height : { 8, 24, 40, 120, 400 }) {
        SCOPED_TRACE(height);
        const double sigma = std::max(0.25 * height, 6.0);
        // Leaves at least 8 sigma on either side of the edge, so the picture's borders don't
        // disturb the slope: height 8 gives sigma 6, width 136 and an edge at x = 68.
        const int width = int(16 * sigma) + 40;
        const QImage edge = bitmapOf(width, height, [&](int x, int) {
            return x < width / 2 ? Px { 0, 0, 0, 255 } : Px { 255, 255, 255, 255 };
        });
        const auto blurred = Effects::blurred(edge);
        ASSERT_TRUE(blurred);
        const int row = height / 2;
        // Finds where the row first rises through a level, to a fraction of a pixel: for level
        // 40.5 between 38 at x - 1 and 42 at x it gives x - 1 + 0.625. A level that is never
        // crossed gives -1.
        const auto crossing = [&](double level) {
            for (int x = 1; x < width; ++x) {
                const double v0 = pixelAt(*blurred, x - 1, row).g;
                const double v1 = pixelAt(*blurred, x, row).g;
                if (v0 < level && v1 >= level)
                    return x - 1 + (level - v0) / (v1 - v0);
            }
            return -1.0;
        };
        const double spread = crossing(255 * 0.841345) - crossing(255 * 0.158655);
        EXPECT_NEAR(spread / 2, sigma, 0.03 * sigma + 0.3);
    }
}

// Equality is exact here, without the tolerance of the reference test, so even a rounding drift of
// one level fails. The sizes one pixel wide or high make every sample along that side a repeated
// border pixel.
TEST(Blur, leavesUniformPiecesUnchanged)
{
    for (const Px p : { Px { 0, 0, 0, 0 }, Px { 30, 60, 90, 150 }, Px { 255, 255, 255, 255 },
             Px { 255, 45, 45, 255 } })
        for (const QSize size : { QSize(1, 1), QSize(7, 3), QSize(200, 60), QSize(33, 170),
                 QSize(1, 400), QSize(500, 1) }) {
            SCOPED_TRACE(testing::Message() << p << " " << size.width() << "x" << size.height());
            const QImage source = filled(size.width(), size.height(), p);
            EXPECT_TRUE(samePixels(Effects::blurred(source), source));
        }
}

TEST(Blur, givesABitmapOfTheSameSizeInTheWorkingColourSpace)
{
    QImage opaque(30, 20, QImage::Format_RGB32);
    opaque.fill(QColor(10, 20, 30));
    opaque.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    auto result = Effects::blurred(opaque);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), QSize(30, 20));
    EXPECT_EQ(result->format(), Surface::format);
    EXPECT_EQ(result->colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    // The colour is uniform, so blurring can't alter it; the same numbers also show that the
    // pixels were not converted to another colour space.
    EXPECT_EQ(pixelAt(*result, 15, 10), (Px { 10, 20, 30, 255 }));

    // A picture without a colour space comes out tagged as sRGB.
    opaque.setColorSpace(QColorSpace());
    result = Effects::blurred(opaque);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->colorSpace(), QColorSpace(QColorSpace::SRgb));

    EXPECT_FALSE(Effects::blurred(QImage()));
    EXPECT_FALSE(Effects::blurred(QImage(0, 10, QImage::Format_ARGB32)));
}

// In premultiplied pixels no colour may exceed alpha, a rule that rounding each channel separately
// could break. Sigma 0.7 is below the automatic minimum of 6, hence the direct call.
TEST(Blur, keepsPremultipliedColourWithinAlpha)
{
    const QImage source = bitmapOf(80, 50, [](int x, int y) { return noise(x, y, 11); });
    for (const double sigma : { 0.7, 6.0, 30.0 }) {
        SCOPED_TRACE(sigma);
        const auto blurred = Effects::gaussian(source, sigma);
        ASSERT_TRUE(blurred);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 80; ++x) {
                const Px p = pixelAt(*blurred, x, y);
                ASSERT_LE(std::max({ p.r, p.g, p.b }), p.a) << x << "," << y;
            }
    }
}

TEST(Blur, gaussianOfNoSigmaIsThePicture)
{
    const QImage source = bitmapOf(20, 10, [](int x, int y) { return noise(x, y); });
    // NaN is listed apart because every ordered comparison with it is false, so a plain test for
    // sigma <= 0 would let it through.
    for (const double sigma : { 0.0, -3.0, std::nan("") })
        EXPECT_TRUE(samePixels(Effects::gaussian(source, sigma), source));
    // A reach proportional to this sigma would fit no int and no buffer; a result of the right
    // size is all that is asked, not its pixels.
    const auto huge = Effects::gaussian(source, 1e300);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->size(), source.size());
}
