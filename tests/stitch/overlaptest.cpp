/*
 * Checks the steps that find how far one screenshot is scrolled against the next: reducing
 * pictures to grey, choosing textured bands, costing a band against another place, finding a
 * coarse seam and refining it to the exact row. Inputs are grey pictures computed from a formula
 * or drawn as text, and pairs are cut from one page, so the true scroll is known. In all of them a
 * seam is a row in the upper picture and the row in the lower one that shows the same content;
 * upper minus lower is the scroll.
 */
#include "stitch/overlap.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

#include <functional>
#include <gtest/gtest.h>

using Stitch::Gray;

namespace {

// Pixels are stored row after row, one byte each, with no padding between rows. The value is
// narrowed to a byte, so a formula must stay within 0 to 255 or it wraps: 256 would become 0.
Gray grayOf(int width, int height, const std::function<int(int x, int y)> &value)
{
    Gray g { width, height, std::vector<std::uint8_t>(size_t(width) * size_t(height)) };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            g.pixels[size_t(y) * size_t(width) + size_t(x)] = std::uint8_t(value(x, y));
    return g;
}

// Makes an independent copy. Nothing is clamped, so first + count must not go past the height of
// g.
Gray rows(const Gray &g, int first, int count)
{
    return grayOf(g.width, count, [&](int x, int y) { return g.row(first + y)[x]; });
}

// A column of prose: a line of 14 px text every 20 rows, different words on every line.
QImage prose(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(Qt::black);
    const QStringList words = QStringLiteral(
        "scroll picture window editor capture overlap page join text line mark copy file")
                                  .split(QLatin1Char(' '));
    for (int line = 0; line * 20 < height; ++line) {
        QString text = QString::number(line) + QLatin1Char(' ');
        // There are 13 words, and steps of 3 from 0 to 12 never meet modulo 13, so a line has five
        // different words. The line number in front keeps two lines apart even where their words
        // agree.
        for (int w = 0; w < 5; ++w)
            text += words[(line * 7 + w * 3 + line / 3) % words.size()] + QLatin1Char(' ');
        p.drawText(8, line * 20 + 15, text);
    }
    return image;
}

// Asking for the picture's own size means no scaling, so rows keep their numbers. The optional is
// opened unchecked: the image must not be null.
Gray grayCopy(const QImage &image)
{
    return *Stitch::gray(image, image.width(), image.height());
}

TEST(StitchGray, usesLumaOverBlack)
{
    QImage picture(4, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(1, 0, qRgb(0, 255, 0));
    picture.setPixel(2, 0, qRgb(0, 0, 255));
    picture.setPixel(3, 0, qRgba(255, 255, 255, 0));
    const std::optional<Gray> g = Stitch::gray(picture, 4);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->height, 1);
    // 76, 150 and 29 are 255 times the usual luma weights 0.299, 0.587 and 0.114, rounded. The
    // last pixel has white colour bytes but no opacity, so over black it counts as 0.
    EXPECT_EQ(g->pixels, (std::vector<std::uint8_t> { 76, 150, 29, 0 }));
}

TEST(StitchGray, sizes)
{
    struct SizeCase
    {
        const char *name;
        QSize picture;
        int width;
        std::optional<int> height;
        QSize expected;
    };
    // Without a height, the rows follow the aspect ratio: 4 x 2 at width 3 gives 1.5 rows, rounded
    // to 2, and 1000 x 1 at width 10 gives 0.01, raised to 1. A given height replaces the ratio
    // altogether.
    const SizeCase cases[] = {
        { "aspect ratio kept", { 200, 100 }, 50, std::nullopt, { 50, 25 } },
        { "half a row rounds up", { 4, 2 }, 3, std::nullopt, { 3, 2 } },
        { "at least one row", { 1000, 1 }, 10, std::nullopt, { 10, 1 } },
        { "explicit height", { 200, 100 }, 50, 80, { 50, 80 } },
        { "enlarged", { 100, 50 }, 300, std::nullopt, { 300, 150 } },
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        const std::optional<Gray> g = Stitch::gray(picture, c.width, c.height);
        ASSERT_TRUE(g);
        EXPECT_EQ(QSize(g->width, g->height), c.expected);
        EXPECT_EQ(g->pixels.size(), size_t(c.expected.width() * c.expected.height()));
    }
    EXPECT_FALSE(Stitch::gray(QImage(), 10));
    EXPECT_FALSE(Stitch::gray(QImage(10, 10, QImage::Format_RGB32), 0));
}

TEST(StitchGray, shrinkingAveragesTheCoveredArea)
{
    const Gray four { 4, 1, { 0, 100, 200, 255 } };
    // (0 + 100) / 2 is 50, and (200 + 255) / 2 is 227.5, rounded up to 228.
    EXPECT_EQ(Stitch::shrunk(four, 2, 1)->pixels, (std::vector<std::uint8_t> { 50, 228 }));
    const Gray three { 3, 1, { 0, 90, 180 } };
    // Each new pixel covers one and a half old ones, so the middle one is shared by halves: (0 +
    // 45) / 1.5 = 30 and (45 + 180) / 1.5 = 150.
    EXPECT_EQ(Stitch::shrunk(three, 2, 1)->pixels, (std::vector<std::uint8_t> { 30, 150 }));
    const Gray column { 1, 3, { 30, 60, 90 } };
    EXPECT_EQ(Stitch::shrunk(column, 1, 1)->pixels, (std::vector<std::uint8_t> { 60 }));
    // Unlike gray, shrunk refuses to enlarge.
    EXPECT_FALSE(Stitch::shrunk(four, 5, 1));
    EXPECT_FALSE(Stitch::shrunk(four, 0, 1));
}

TEST(StitchSizes, followTheCommonWidth)
{
    struct SizesCase
    {
        int width;
        int probeWidth;
        double factor;
        int block;
    };
    // The rows fit a probe width of at most 400, a factor of width / probe width capped at 2, and
    // a block of a twentieth of the width held between 40 and 120. For 720 that is 1.8 and 36
    // raised to 40; for 2880 it is 7.2 cut to 2 and 144 cut to 120.
    const SizesCase cases[] = {
        { 300, 300, 1, 40 },
        { 400, 400, 1, 40 },
        { 720, 400, 1.8, 40 },
        { 1000, 400, 2, 50 },
        { 1200, 400, 2, 60 },
        { 2400, 400, 2, 120 },
        { 2880, 400, 2, 120 },
    };
    for (const SizesCase &c : cases) {
        SCOPED_TRACE(c.width);
        const Stitch::Sizes s = Stitch::sizes(c.width);
        EXPECT_EQ(s.probeWidth, c.probeWidth);
        EXPECT_DOUBLE_EQ(s.factor, c.factor);
        EXPECT_EQ(s.block, c.block);
    }
    // Height shrinks by the factor, not by the ratio of the widths: 1800 rows at width 2880 become
    // 900, not 250. So the probe keeps more detail down the page than across it.
    EXPECT_EQ(Stitch::sizes(2880).probeHeight(1800), 900);
    EXPECT_EQ(Stitch::sizes(720).probeHeight(540), 300);
    EXPECT_EQ(Stitch::sizes(2880).probeHeight(1), 1);
}

TEST(StitchCandidates, texturedBandsInTheTopThreeQuarters)
{
    const Gray plain = grayOf(200, 400, [](int, int) { return 240; });
    EXPECT_TRUE(Stitch::candidates(plain, 40, 10).empty());

    // Stripes of 0 and 255 every other row: half the rows are busy.
    const Gray striped = grayOf(200, 400, [](int x, int y) { return (x / 3 + y) % 2 ? 255 : 0; });
    // Starts run from row 400 / 20 = 20 in steps of half a band. Rows up to 260 would qualify, but
    // the last argument stops the list at ten.
    EXPECT_EQ(Stitch::candidates(striped, 40, 10),
        (std::vector<int> { 20, 40, 60, 80, 100, 120, 140, 160, 180, 200 }));
    EXPECT_EQ(Stitch::candidates(striped, 40, 3), (std::vector<int> { 20, 40, 60 }));

    // Plain down to row 150: starts move on four rows at a time until a band holds 8 busy rows.
    const Gray lateText
        = grayOf(200, 400, [](int x, int y) { return y < 150 ? 250 : (x % 6 < 3 ? 0 : 250); });
    const std::vector<int> late = Stitch::candidates(lateText, 40, 10);
    ASSERT_FALSE(late.empty());
    // The band from 116 holds only the six textured rows 150 to 155; the one from 120 holds ten
    // and is the first with at least 8.
    EXPECT_EQ(late.front(), 120);
    // Steps of 20 from 120 reach 260 with eight bands, so here the end of the top three quarters
    // stops the list, not the limit of ten: 260 + 40 = 300.
    EXPECT_EQ(late.back(), 260);

    // 56 rows leave room for one band from row 56 / 20 = 2 to (3 * 56) / 4 - 40 = 2; 55 do not.
    EXPECT_EQ(Stitch::candidates(rows(striped, 0, 56), 40, 10), (std::vector<int> { 2 }));
    EXPECT_TRUE(Stitch::candidates(rows(striped, 0, 55), 40, 10).empty());
}

TEST(StitchBandCost, sumsSampledRowsAndStopsAtTheLimit)
{
    const Gray dark = grayOf(100, 60, [](int, int) { return 10; });
    const Gray light = grayOf(100, 60, [](int, int) { return 30; });
    EXPECT_EQ(Stitch::bandCost(dark, 0, dark, 10, 40), 0);
    // Every second row is sampled and adds its average difference: 20 rows of 20. A band of 41
    // rows also takes in row 40, which makes 21.
    EXPECT_EQ(Stitch::bandCost(dark, 0, light, 0, 40), 20 * 20);
    EXPECT_EQ(Stitch::bandCost(dark, 0, light, 0, 41), 20 * 21);
    // Abandoned after three sampled rows: the running sum has reached the limit.
    EXPECT_EQ(Stitch::bandCost(dark, 0, light, 0, 40, 50), 60);
    // Odd columns are not looked at.
    const Gray oddColumns = grayOf(100, 60, [](int x, int) { return x % 2 ? 200 : 10; });
    EXPECT_EQ(Stitch::bandCost(dark, 0, oddColumns, 0, 40), 0);
}

struct ScrollPair
{
    Gray upper;
    Gray lower;
};

// Two 300 x 500 screenshots of a column of prose, the second scrolled down by `by` rows.
ScrollPair scrolled(int by)
{
    // The page is `by` rows taller than a shot, so both shots are full height. Row n of the lower
    // one is row n + by of the upper one, pixel for pixel.
    const Gray page = grayCopy(prose(300, 500 + by));
    return { rows(page, 0, 500), rows(page, by, 500) };
}

TEST(StitchSeam, findsAScrollOfAHundredRowsExactly)
{
    const ScrollPair pair = scrolled(100);
    const std::optional<Stitch::Seam> coarse = Stitch::seam(pair.upper, pair.lower, 40);
    ASSERT_TRUE(coarse);
    EXPECT_EQ(coarse->upper - coarse->lower, 100);
    // A factor of 1 says the coarse seam was found at full size. Refining may move the cut, but
    // must not disturb a scroll that is already right.
    const Stitch::Seam fine
        = Stitch::refine(pair.upper, pair.lower, coarse->upper, coarse->lower, 1, 40);
    EXPECT_EQ(fine.upper - fine.lower, 100);
}

TEST(StitchSeam, refusesWhatIsNotAClearScroll)
{
    const ScrollPair pair = scrolled(100);
    const Gray stripes
        = grayOf(300, 500, [](int x, int y) { return (y / 10) % 2 ? 30 : 220 + x % 2; });
    const Gray almostPlain = grayOf(300, 500, [](int x, int y) { return 200 + (x + y) % 20; });
    struct RefusalCase
    {
        const char *name;
        Gray upper;
        Gray lower;
    };
    // A seam needs a scroll downwards, so a scroll of 0 or of -100 is refused just like a page
    // without a clear best place. The stripes repeat every 20 rows and fit at many shifts. The 119
    // and 79 rows are one short of three and two bands of 40.
    const RefusalCase cases[] = {
        { "identical pictures", pair.upper, pair.upper },
        { "scrolled back up", pair.lower, pair.upper },
        { "a striped table", stripes, rows(stripes, 0, 480) },
        { "an almost plain lower picture", pair.upper, almostPlain },
        { "lower picture of 119 rows", pair.upper, rows(pair.lower, 0, 119) },
        { "upper picture of 79 rows", rows(pair.upper, 100, 79), pair.lower },
        { "different widths", pair.upper, rows(grayCopy(prose(310, 600)), 100, 500) },
        { "empty", Gray {}, pair.lower },
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Stitch::seam(c.upper, c.lower, 40));
    }
    // One row more each way is long enough.
    const Gray page = grayCopy(prose(300, 200));
    const std::optional<Stitch::Seam> shortest
        = Stitch::seam(rows(page, 0, 80), rows(page, 20, 120), 40);
    ASSERT_TRUE(shortest);
    EXPECT_EQ(shortest->upper - shortest->lower, 20);
}

// Text lines of 12 rows (dark dashes that differ from line to line) with 8 blank rows between
// them; `gutter` draws a dark vertical line down column 3, so that no row is one plain shade.
Gray lines(int width, int height, bool gutter)
{
    return grayOf(width, height, [=](int x, int y) {
        // Tested before the blank rows, so the line also runs through the gaps between the text
        // lines.
        if (gutter && x == 3)
            return 60;
        const int line = y / 20;
        if (y % 20 >= 12 || x < 10)
            return 250;
        // The spacing of the dashes depends on the line number. The formula comes back to the same
        // dashes after 35 lines, and the 700 rows used below hold just 35, so no line returns that
        // way.
        return ((x * (line + 3) / 7 + y % 20) % 5) < 2 ? 20 : 250;
    });
}

TEST(StitchRefine, cutsBetweenTwoLinesNearestTheMiddle)
{
    for (const bool gutter : { false, true }) {
        SCOPED_TRACE(gutter ? "with a gutter line" : "plain");
        const Gray page = lines(200, 700, gutter);
        const Gray upper = rows(page, 0, 400);
        const Gray lower = rows(page, 130, 400);
        const Stitch::Fine fine = Stitch::fineMatch(upper, lower, 180, 50, 1, 40);
        EXPECT_EQ(fine.shift, 130);
        ASSERT_TRUE(fine.seeded);
        // With a shift of 130, upper rows 130 to 399 are lower rows 0 to 269: that is the whole
        // overlap, and its middle is near row 134.
        EXPECT_EQ(fine.first, 0);
        EXPECT_EQ(fine.last, 269);
        // Page rows 252 ... 259 are blank; they are lower rows 122 ... 129, centre 126.
        EXPECT_EQ(fine.cut, 126);
        // The next gap down has its centre at lower row 146, about 12 rows from the middle, while
        // 126 is about 8 away. In the upper picture that cut is row 126 + 130 = 256.
        EXPECT_EQ(Stitch::refine(upper, lower, 180, 50, 1, 40), (Stitch::Seam { 256, 126 }));
    }
}

TEST(StitchRefine, prefersTheShiftNearerTheEstimateOnATie)
{
    // Stripes repeating every 4 rows match equally well at shifts 4 apart.
    const Gray page = grayOf(64, 400, [](int x, int y) { return (y % 4) < 2 ? 30 : 200 + x % 3; });
    const Gray upper = rows(page, 0, 300);
    const Gray lower = rows(page, 100, 300);
    EXPECT_EQ(Stitch::fineMatch(upper, lower, 151, 50, 1, 40).shift, 100);
    EXPECT_EQ(Stitch::fineMatch(upper, lower, 153, 50, 1, 40).shift, 104);
    // 98 lies exactly between 96 and 100; the smaller shift wins.
    EXPECT_EQ(Stitch::fineMatch(upper, lower, 148, 50, 1, 40).shift, 96);
}

TEST(StitchRefine, picksTheExactShiftInASoftGradient)
{
    // A figure's gradient fill: a row and the row next to it differ by well under one grey
    // level on average, which a truncated row cost reads as no difference at all.
    QImage image(2880, 1200, QImage::Format_RGB32);
    {
        // The painter lives in its own block so that it has finished before the image is read.
        QPainter p(&image);
        QLinearGradient fill(0, 0, 400, 1200);
        fill.setColorAt(0, QColor(40, 90, 160));
        fill.setColorAt(1, QColor(200, 120, 60));
        p.fillRect(image.rect(), fill);
    }
    const Gray page = grayCopy(image);
    const Gray upper = rows(page, 0, 800);
    // The estimate is in probe rows: (200 - 50) times the factor 2 is 300. An odd shift such as
    // 301 cannot be hit by doubling a whole probe shift, so the search at full size has to find
    // the last row.
    const Gray lower = rows(page, 301, 800);
    // A probe estimate one row short of the truth.
    EXPECT_EQ(Stitch::fineMatch(upper, lower, 200, 50, 2, 60).shift, 301);
}

TEST(StitchRefine, survivesUnmatchablePictures)
{
    const Gray noise = grayOf(100, 100, [](int x, int y) { return (x * 37 + y * 91) % 256; });
    const Gray other = grayOf(100, 100, [](int x, int y) { return (x * 53 + y * 17) % 256; });
    const Stitch::Fine fine = Stitch::fineMatch(noise, other, 30, 10, 1, 40);
    EXPECT_FALSE(fine.seeded);
    // Without a match the cut stays at the row the caller estimated.
    EXPECT_EQ(fine.cut, 10);
    EXPECT_EQ(Stitch::refine(Gray {}, other, 30, 10, 1, 40), (Stitch::Seam { 30, 10 }));
    // At factor 2 the estimate of 400 lies far below a picture of 100 rows, so the cut is held at
    // its last row, 99.
    EXPECT_EQ(Stitch::refine(noise, other, 500, 400, 2, 40).lower, 99);
}

} // namespace
