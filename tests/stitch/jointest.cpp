/*
 * Hands small sets of in-memory pictures to Stitch::joinReport through a loader function and
 * checks the long picture that comes back, its counts and the sentence Stitch::summary makes of
 * them. Pages are drawn once and cut into overlapping shots, so the expected result is the page
 * itself, or a plain stack where nothing overlaps. Later cases cover pictures left out, failed
 * loads, the limits on height and pixels, scaling to a common width and colour spaces. The loader
 * may be asked for one picture more than once, so it has to answer by index and keep no position
 * of its own.
 */
#include "stitch/join.h"

#include "pages.h"

#include <QColorSpace>
#include <QColorTransform>

#include <cstring>
#include <gtest/gtest.h>

namespace {

using Loader = Stitch::PictureLoader;

// The lambda holds its own copy of the list, so the loader stays usable when the caller passes a
// temporary, as in from({ ... }). An index outside the list and a null picture both give nullopt,
// which is how the tests stand in for a file that does not load.
Loader from(const std::vector<QImage> &pictures)
{
    return [pictures](int k) -> std::optional<QImage> {
        if (k < 0 || k >= int(pictures.size()) || pictures[size_t(k)].isNull())
            return std::nullopt;
        return pictures[size_t(k)];
    };
}

QImage plain(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Both pictures go to one format first, because the pages are RGB32 and the join returns RGBA8888
// premultiplied, whose bytes are laid out differently. The size check must come before the loop:
// memcmp reads x's width from both rows. Colour space tags are not compared.
bool samePixels(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (x.size() != y.size())
        return false;
    for (int r = 0; r < x.height(); ++r)
        if (std::memcmp(x.constScanLine(r), y.constScanLine(r), size_t(x.width()) * 4) != 0)
            return false;
    return true;
}

TEST(StitchJoin, joinsTwoScreenshotsOfOnePage)
{
    const QImage page = Pages::page(Pages::Kind::Article, 1000, 1300, 1);
    // The shots cover page rows 0 to 799 and 500 to 1299, so they share 300 rows and together make
    // exactly the 1300 rows of the page.
    const std::vector<QImage> shots = Pages::shots(page, { 0, 500 }, 800, {}, {});
    const std::optional<Stitch::Result> result
        = Stitch::joinReport(2, 30000, 40000000, from(shots));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->count, 2);
    EXPECT_EQ(result->unmatched, 0);
    EXPECT_FALSE(result->shrunk);
    EXPECT_EQ(result->image.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_TRUE(samePixels(result->image, page));
    EXPECT_EQ(Stitch::summary(*result), QStringLiteral("Joined 2 screenshots."));
}

TEST(StitchJoin, stacksScreenshotsThatDoNotOverlap)
{
    const std::vector<QImage> shots { Pages::page(Pages::Kind::Code, 600, 500, 1, 1),
        Pages::page(Pages::Kind::Code, 600, 400, 1, 2) };
    const std::optional<Stitch::Result> result
        = Stitch::joinReport(2, 30000, 40000000, from(shots));
    ASSERT_TRUE(result);
    // Only a picture with one before it can be unmatched, so two pictures that share nothing count
    // as 1, not 2.
    EXPECT_EQ(result->unmatched, 1);
    EXPECT_TRUE(samePixels(result->image, Pages::stacked(shots)));
    EXPECT_EQ(Stitch::summary(*result),
        QStringLiteral(
            "Joined 2 screenshots. 1 of 2 screenshots did not overlap the one before, so "
            "it was placed one under another."));
}

TEST(StitchJoin, stacksWhatCannotBeToldApart)
{
    // Identical stripes: any whole number of stripe pairs further down fits equally well (a
    // scroll by whole pairs would give the same picture twice, which is left out instead).
    QImage stripes(600, 1200, QImage::Format_RGB32);
    // A stripe pair is 24 rows, 12 light and 12 dark. The small change in blue with x keeps the
    // light rows from being one flat shade.
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (y / 12) % 2 ? qRgb(40, 40, 40) : qRgb(230, 230, 230 - x % 7));
    struct RefusalCase
    {
        const char *name;
        std::vector<QImage> pictures;
    };
    // 252 rows are ten and a half pairs, so the second picture starts on a dark stripe and is not
    // a repeat of the first. Scrolls of 12, 36, 60 and so on up to 252 and beyond all explain it
    // equally well, so the join must stack the two rather than pick one.
    const RefusalCase cases[] = {
        { "a striped table scrolled",
            { stripes.copy(0, 0, 600, 500), stripes.copy(0, 252, 600, 500) } },
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Stitch::Result> result
            = Stitch::joinReport(2, 30000, 40000000, from(c.pictures));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->unmatched, 1);
        EXPECT_TRUE(samePixels(result->image, Pages::stacked(c.pictures)));
    }
}

TEST(StitchJoin, leavesOutAScreenshotTakenTwice)
{
    // A shortcut pressed twice: the second shot adds nothing, wherever it comes.
    const QImage page = Pages::page(Pages::Kind::Article, 600, 1400, 1);
    const QImage a = page.copy(0, 0, 600, 500);
    const QImage b = page.copy(0, 300, 600, 500);
    const std::vector<QImage> twice { a, a };
    std::optional<Stitch::Result> result = Stitch::joinReport(2, 30000, 40000000, from(twice));
    ASSERT_TRUE(result);
    // The count holds the pictures that went into the result, not those handed in; a repeat goes
    // to its own counter and is not unmatched either.
    EXPECT_EQ(result->count, 1);
    EXPECT_EQ(result->repeated, 1);
    EXPECT_EQ(result->unmatched, 0);
    EXPECT_TRUE(samePixels(result->image, a));

    // One extra a and two extra b make 3 repeats. The remaining two cover rows 0 to 499 and 300 to
    // 799, hence the 800 rows expected below.
    const std::vector<QImage> series { a, a, b, b, b };
    result = Stitch::joinReport(5, 30000, 40000000, from(series));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->count, 2);
    EXPECT_EQ(result->repeated, 3);
    EXPECT_EQ(result->unmatched, 0);
    EXPECT_TRUE(samePixels(result->image, page.copy(0, 0, 600, 800)));
}

// The loader is told which picture comes next, so that it can read that one ahead: the last
// hint before each picture the join asks for names it, whichever way the set went and whatever
// was left out, and the join ends by telling that it asks for no more.
TEST(StitchJoin, tellsWhichPictureItWillAskForNext)
{
    // Neighbouring cuts lie 300 rows apart and are 500 rows tall, so each pair shares 200 rows and
    // no set here has an unmatched picture, even when it runs upwards.
    const QImage page = Pages::page(Pages::Kind::Article, 600, 1400, 1);
    const QImage a = page.copy(0, 0, 600, 500);
    const QImage b = page.copy(0, 300, 600, 500);
    const QImage c = page.copy(0, 600, 600, 500);
    struct Set
    {
        const char *name;
        std::vector<QImage> pictures;
    };
    const Set sets[] = {
        { "downwards", { a, b, c } },
        { "upwards, one taken twice", { c, b, b, a } },
        { "one that does not load", { a, QImage(), b } },
    };
    for (const Set &set : sets) {
        SCOPED_TRACE(set.name);
        // Asked for picture k: k; told k: -2 - k (-1 for "none").
        std::vector<int> events;
        // The real loader is wrapped so that asks and hints land in one list in the order they
        // happen; two separate lists could not show which hint came before which ask.
        const Stitch::PictureLoader load = from(set.pictures);
        const std::optional<Stitch::Result> result = Stitch::joinReport(
            int(set.pictures.size()), 30000, 40000000,
            [&](int k) {
                events.push_back(k);
                return load(k);
            },
            [&](int k) { events.push_back(-2 - k); });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->unmatched, 0);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), -1);
        std::optional<int> hint;
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i] < 0) {
                // Hints for none, 0 and 1 are stored as -1, -2 and -3, so the sign alone tells
                // them from asks, and the same subtraction gives the index back.
                hint = -2 - events[i];
                continue;
            }
            // The very first ask may come without a hint, since nothing ran earlier that could
            // have given one.
            if (i > 0) {
                EXPECT_EQ(hint, events[i]) << "asked for " << events[i];
            }
            // A hint is good for one ask only. Without the reset a second ask for the same picture
            // would pass on the old hint; now it meets an empty optional and fails.
            hint.reset();
        }
    }
}

TEST(StitchJoin, keepsTheLongPictureWithinTheSizeLimits)
{
    // Thirty plain 2000 x 1200 pictures never overlap: 36000 rows, 72 million pixels.
    std::vector<QImage> pictures;
    pictures.reserve(30);
    // Hues 12 degrees apart, from 0 to 348, give thirty different colours. No picture equals the
    // one before, so none is left out as a repeat, and the colour shows below which picture a row
    // came from.
    for (int k = 0; k < 30; ++k)
        pictures.push_back(plain(2000, 1200, QColor::fromHsv(k * 12, 200, 220)));
    // The pixel limit is the tighter one here: 30000 / 36000 rows would allow a scale of 0.83, but
    // 40 of 72 million pixels allow only the square root of 0.556, about 0.745.
    const std::optional<Stitch::Result> result
        = Stitch::joinReport(30, 30000, 40000000, from(pictures));
    ASSERT_TRUE(result);
    // About 1491 x 26833 by the scale alone; rounding both sides would land 8003 pixels over the
    // limit, so the join gives up a pixel of width and a few rows to stay within it.
    const QSize size = result->image.size();
    EXPECT_LE(qint64(size.width()) * size.height(), 40'000'000);
    EXPECT_NEAR(size.width(), 1491, 1);
    EXPECT_NEAR(size.height(), 26833, 20);
    EXPECT_TRUE(result->shrunk);
    EXPECT_EQ(result->unmatched, 29);
    EXPECT_TRUE(Stitch::summary(*result).endsWith(
        QStringLiteral(" 29 of 30 screenshots did not overlap the one before, so they were placed "
                       "one under another. The long picture was made smaller to keep it within "
                       "the size limit.")));
    // Each picture keeps its share of the rows, in order.
    for (const int k : { 0, 1, 15, 29 }) {
        SCOPED_TRACE(k);
        // Each picture gets about 894 of the 26833 rows, so picture 0 is read at row 447. Reading
        // the middle keeps clear of the borders, where rounding may move a row to the neighbour.
        // Column 745 is about half the width.
        const int middle = int((k + 0.5) * size.height() / 30.0);
        EXPECT_EQ(result->image.pixelColor(745, middle).rgb(), pictures[size_t(k)].pixel(0, 0));
    }

    // The height limit alone.
    const std::optional<Stitch::Result> low = Stitch::joinReport(
        2, 100, 40000000, from({ plain(100, 100, Qt::red), plain(100, 100, Qt::blue) }));
    ASSERT_TRUE(low);
    // Two pictures of 100 rows stack to 200. A limit of 100 rows halves the height, and the width
    // is halved with it to keep the shape.
    EXPECT_EQ(low->image.size(), QSize(50, 100));
    EXPECT_TRUE(low->shrunk);
}

// Narrow pictures after a wide one, each taller at the common width than the whole long picture
// may be: stacked without a search, and the join ends (it ran for minutes before).
TEST(StitchJoin, stacksPicturesFarNarrowerThanTheFirst)
{
    // Widening 2 pixels to 400 is a factor of 200, so each narrow picture would be 240000 rows
    // tall, eight times the limit of 30000.
    const std::optional<Stitch::Result> result = Stitch::joinReport(3, 30000, 40000000,
        from({ plain(400, 300, Qt::red), plain(2, 1200, Qt::green), plain(2, 1200, Qt::blue) }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->count, 3);
    EXPECT_EQ(result->unmatched, 2);
    EXPECT_TRUE(result->shrunk);
    EXPECT_LE(result->image.height(), 30000);
}

TEST(StitchJoin, withOneUsablePictureGivesThatPicture)
{
    // A QImage with a width of 0 is null, so only the middle picture loads. The first usable
    // picture need not be number 0, and with a count of 1 the summary asks for more pictures
    // instead of reporting a join.
    const QImage only = Pages::page(Pages::Kind::Chat, 390, 600, 1);
    const std::optional<Stitch::Result> result = Stitch::joinReport(
        3, 30000, 40000000, from({ QImage(), only, QImage(0, 5, QImage::Format_RGB32) }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->count, 1);
    EXPECT_EQ(result->unmatched, 0);
    EXPECT_TRUE(samePixels(result->image, only));
    EXPECT_EQ(
        Stitch::summary(*result), QStringLiteral("Choose two or more screenshots to join them."));
}

TEST(StitchJoin, withoutPicturesGivesNothing)
{
    // Three ways to have nothing: a count of zero, a count of three where every load fails, and an
    // empty loader. The last must be noticed before it is called, since calling an empty
    // std::function throws.
    EXPECT_FALSE(Stitch::joinReport(0, 30000, 40000000, from({})));
    EXPECT_FALSE(Stitch::joinReport(3, 30000, 40000000, from({})));
    EXPECT_FALSE(Stitch::joinReport(2, 30000, 40000000, Loader()));
}

TEST(StitchJoin, leavesOutPicturesThatDoNotLoad)
{
    // Shots 0 and 2 still overlap when shot 1 cannot be read.
    const QImage page = Pages::page(Pages::Kind::Article, 700, 1100, 1);
    std::vector<QImage> shots = Pages::shots(page, { 0, 250, 500 }, 600, {}, {});
    // The outer shots start at rows 0 and 500 and are 600 rows tall, so they still share 100 rows.
    // The last shot has to be compared with the last one that loaded, not with the index before
    // it.
    shots[1] = QImage();
    const std::optional<Stitch::Result> result
        = Stitch::joinReport(3, 30000, 40000000, from(shots));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->count, 2);
    EXPECT_EQ(result->unmatched, 0);
    EXPECT_TRUE(samePixels(result->image, page));
}

TEST(StitchJoin, leavesAStripClearWhenAPictureFailsTheSecondTime)
{
    const std::vector<QImage> pictures { plain(100, 60, Qt::red), plain(100, 40, Qt::green),
        plain(100, 50, Qt::blue) };
    // Picture 1 loads once and fails after that, so the expected strip depends on the join asking
    // for it at least twice. Its 40 rows were already counted in the layout: the height stays 60 +
    // 40 + 50 = 150 and the count stays 3.
    int loadsOfSecond = 0;
    const Loader flaky = [&](int k) -> std::optional<QImage> {
        if (k == 1 && ++loadsOfSecond > 1)
            return std::nullopt;
        return pictures[size_t(k)];
    };
    const std::optional<Stitch::Result> result = Stitch::joinReport(3, 30000, 40000000, flaky);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->count, 3);
    ASSERT_EQ(result->image.size(), QSize(100, 150));
    struct Row
    {
        int y;
        QRgb colour;
    };
    // The first and last row of each strip are read, so a border that is off by one shows. The
    // strip of the failed picture must be transparent black, not leftover memory or a neighbour's
    // colour.
    for (const Row r : { Row { 0, qRgb(255, 0, 0) }, Row { 59, qRgb(255, 0, 0) },
             Row { 60, qRgba(0, 0, 0, 0) }, Row { 99, qRgba(0, 0, 0, 0) },
             Row { 100, qRgb(0, 0, 255) }, Row { 149, qRgb(0, 0, 255) } }) {
        SCOPED_TRACE(r.y);
        EXPECT_EQ(result->image.pixel(50, r.y), r.colour);
    }
}

TEST(StitchJoin, scalesEveryPictureToTheFirstWidth)
{
    const std::optional<Stitch::Result> result = Stitch::joinReport(
        2, 30000, 40000000, from({ plain(400, 300, Qt::red), plain(200, 101, Qt::blue) }));
    ASSERT_TRUE(result);
    // 101 rows at twice the width: 202.
    EXPECT_EQ(result->image.size(), QSize(400, 502));
    // The far corner shows that the second picture fills the whole width and height; row 299 is
    // the last row of the first picture, right above the border.
    EXPECT_EQ(result->image.pixel(399, 501), qRgb(0, 0, 255));
    EXPECT_EQ(result->image.pixel(0, 299), qRgb(255, 0, 0));
}

TEST(StitchJoin, drawsInTheFirstPicturesColourSpace)
{
    QImage first = plain(100, 50, Qt::white);
    first.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    QImage second = plain(100, 50, Qt::red);
    second.setColorSpace(QColorSpace(QColorSpace::SRgb));
    const std::optional<Stitch::Result> p3
        = Stitch::joinReport(2, 30000, 40000000, from({ first, second }));
    ASSERT_TRUE(p3);
    EXPECT_EQ(p3->image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    // The sRGB red is converted, not copied: in Display P3 it is a less saturated red.
    const QColor red = p3->image.pixelColor(50, 75);
    // Qt's own transformation gives the expected colour. The sample at row 75 is in the middle of
    // the second picture, and the tolerance of 2 allows for rounding.
    const QColor expected = QColorSpace(QColorSpace::SRgb)
                                .transformationToColorSpace(QColorSpace(QColorSpace::DisplayP3))
                                .map(QColor(Qt::red));
    EXPECT_NEAR(red.red(), expected.red(), 2);
    EXPECT_NEAR(red.green(), expected.green(), 2);
    // Pure sRGB red has a green value of 0, so a red that was copied without conversion cannot
    // pass here.
    EXPECT_GT(red.green(), 20);

    const std::optional<Stitch::Result> untagged = Stitch::joinReport(
        2, 30000, 40000000, from({ plain(100, 50, Qt::white), plain(100, 50, Qt::red) }));
    ASSERT_TRUE(untagged);
    // When no picture names a colour space, the result is still tagged, as sRGB.
    EXPECT_EQ(untagged->image.colorSpace(), QColorSpace(QColorSpace::SRgb));
}

TEST(StitchSummary, wordsTheOutcome)
{
    struct SummaryCase
    {
        int count;
        int unmatched;
        bool shrunk;
        const char *text;
        // Last and with a default, so that the cases without repeats can leave it out.
        int repeated = 0;
    };
    // The sentences come in a fixed order: joined, repeated, unmatched, made smaller. A count
    // below two asks for more screenshots and says nothing of shrinking, but still reports a
    // repeat. "Was" or "were" follows the number of repeated or unmatched pictures, and "1 of 3"
    // is out of the count, which does not include the repeats.
    const SummaryCase cases[] = {
        { 0, 0, false, "Choose two or more screenshots to join them." },
        { 1, 0, true, "Choose two or more screenshots to join them." },
        { 2, 0, false, "Joined 2 screenshots." },
        { 3, 2, false,
            "Joined 3 screenshots. 2 of 3 screenshots did not overlap the one before, so they "
            "were placed one under another." },
        { 5, 0, true,
            "Joined 5 screenshots. The long picture was made smaller to keep it within the size "
            "limit." },
        { 4, 1, true,
            "Joined 4 screenshots. 1 of 4 screenshots did not overlap the one before, so it was "
            "placed one under another. The long picture was made smaller to keep it within the "
            "size limit." },
        { 1, 0, false,
            "Choose two or more screenshots to join them. 1 screenshot was the same as the one "
            "before, so it was left out.",
            1 },
        { 3, 1, false,
            "Joined 3 screenshots. 2 screenshots were the same as the one before, so they were "
            "left out. 1 of 3 screenshots did not overlap the one before, so it was placed one "
            "under another.",
            2 },
    };
    for (const SummaryCase &c : cases) {
        SCOPED_TRACE(c.text);
        Stitch::Result r;
        r.count = c.count;
        r.unmatched = c.unmatched;
        r.shrunk = c.shrunk;
        r.repeated = c.repeated;
        EXPECT_EQ(Stitch::summary(r), QString::fromUtf8(c.text));
    }
}

} // namespace
