/*
 * Checks the order OCR::ordered() gives to recognised lines and the text OCR::joined() builds from
 * them. Boxes are made directly by line(), so no picture is read. Lines whose vertical middles
 * differ by less than 0.01 count as one row and go left to right; otherwise the higher one comes
 * first. The tests cover small cases around that limit, large shuffled pages, and input for which
 * the rule gives no consistent order.
 */
#include "ocr/ocr.h"

#include <QStringList>

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using OCR::Observation;

namespace {

// A line whose box has its vertical middle at `middle` (0 at the bottom of the picture, 1 at the
// top) and its left edge at `left`.
Observation line(const char *text, double middle, double left, double height = 0.02)
{
    // The box starts half a height below the middle, since y counts upwards: middle 0.5 with
    // height 0.01 covers 0.495 to 0.505. The width is fixed at 0.2.
    return { QRectF(left, middle - height / 2, 0.2, height), QString::fromLatin1(text) };
}

// Keeps the order it is given, so it can show both the input and the sorted result.
QStringList textsOf(const std::vector<Observation> &observations)
{
    QStringList texts;
    for (const Observation &o : observations)
        texts << o.text;
    return texts;
}

} // namespace

TEST(Ordering, followsRowsThenColumns)
{
    struct Case
    {
        const char *name;
        std::vector<Observation> given;
        QStringList expected;
    };
    // Gaps of 0.0099 and 0.0101 bracket the limit of 0.01 without relying on how an exact 0.01
    // would round. The tall box covers 0.35 to 0.65 and the short one 0.495 to 0.505, so only
    // their middles put them on one row. The box with negative size really covers 0.1 to 0.3
    // across and 0.49 to 0.51 up, which gives it the same middle as "right".
    const Case cases[] = {
        { "middles 0.005 apart: the left one first, though it is lower",
            { line("right", 0.500, 0.6), line("left", 0.495, 0.1) }, { "left", "right" } },
        { "middles 0.02 apart: the higher one first, though it is further right",
            { line("low left", 0.48, 0.1), line("high right", 0.50, 0.7) },
            { "high right", "low left" } },
        { "middles 0.0099 apart count as one row",
            { line("b", 0.5000, 0.5), line("a", 0.4901, 0.2) }, { "a", "b" } },
        { "middles 0.0101 apart are two rows",
            { line("lower", 0.4899, 0.2), line("higher", 0.5000, 0.5) }, { "higher", "lower" } },
        { "side by side on one row: two lines, the left one first",
            { line("Click here", 0.42, 0.51), line("Total due: 129.00", 0.42, 0.05) },
            { "Total due: 129.00", "Click here" } },
        { "the row is the vertical middle, not an edge",
            { line("tall", 0.5, 0.6, 0.3), line("short", 0.5, 0.2, 0.01) }, { "short", "tall" } },
        { "the origin is at the bottom: a larger y is higher up",
            { line("bottom", 0.1, 0.0), line("middle", 0.5, 0.0), line("top", 0.9, 0.0) },
            { "top", "middle", "bottom" } },
        { "a box given with negative size counts by its true edges",
            { line("right", 0.5, 0.5), { QRectF(0.3, 0.51, -0.2, -0.02), "left" } },
            { "left", "right" } },
        { "equal places keep their order",
            { line("first", 0.5, 0.3), line("second", 0.5, 0.3), line("third", 0.5, 0.3) },
            { "first", "second", "third" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textsOf(OCR::ordered(c.given)), c.expected);
    }
}

TEST(Ordering, sortsShuffledPagesOfRowsAndOfColumns)
{
    // The fixed seed gives the same pages on each run of the same build, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> anywhere(0, 0.8);
    // Two middles can differ by at most 0.0098, which stays under 0.01. All 300 columns therefore
    // belong to one row, and only their left edges decide.
    std::uniform_real_distribution<double> jitter(-0.0049, 0.0049);
    std::vector<Observation> rows; // 0.012 apart top to bottom, at jumbled left edges
    rows.reserve(80);
    // Steps of 0.012 exceed the limit, so height alone decides whatever the left edge. The last
    // middle is 0.98 - 0.012 * 79 = 0.032, still inside the picture.
    for (int i = 0; i < 80; ++i)
        rows.push_back(line(std::to_string(i).c_str(), 0.98 - 0.012 * i, anywhere(random)));
    std::vector<Observation> columns; // one row, middles jittering, left edges increasing
    columns.reserve(300);
    for (int i = 0; i < 300; ++i)
        columns.push_back(line(std::to_string(i).c_str(), 0.5 + jitter(random), 0.003 * i));
    for (auto *page : { &rows, &columns }) {
        // Both pages are built in their right order, so the expected texts must be taken before
        // the shuffle changes the page in place.
        const QStringList expected = textsOf(*page);
        std::shuffle(page->begin(), page->end(), random);
        EXPECT_EQ(textsOf(OCR::ordered(*page)), expected);
    }
}

TEST(Ordering, keepsEveryObservationWhenTheComparisonDoesNotOrderThem)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *name;
        std::vector<Observation> given;
    };
    // Chained rows have no single right order. The middles 0.500, 0.492 and 0.484 are neighbours
    // 0.008 apart, yet "a" and "c" are 0.016 apart: each pair of neighbours shares a row, the
    // outer two don't. NaN is neither less nor greater than any number, so it can't be placed
    // either.
    const Case cases[] = {
        { "rows chaining within 0.01",
            { line("c", 0.484, 0.1), line("a", 0.500, 0.3), line("b", 0.492, 0.2),
                line("d", 0.476, 0.0) } },
        { "boxes holding NaN",
            { line("a", nan, 0.1), line("b", 0.5, nan), line("c", 0.5, 0.2),
                line("d", nan, nan) } },
        { "no observations", {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList given = textsOf(c.given);
        QStringList result = textsOf(OCR::ordered(c.given));
        // Both lists are sorted by text, which drops the order and leaves only the question
        // whether each observation came back exactly once.
        given.sort();
        result.sort();
        EXPECT_EQ(result, given);
    }
}

TEST(Ordering, joinsLinesWithOneLineFeedAndNoneAtTheEnd)
{
    struct Case
    {
        const char *name;
        std::vector<Observation> given;
        QString expected;
    };
    // The three middles 0.5, 0.2 and 0.8 show that OCR::joined() orders the lines itself and
    // doesn't need sorted input.
    const Case cases[] = {
        { "none", {}, QString() },
        { "one", { line("only", 0.5, 0.1) }, QStringLiteral("only") },
        { "three, given out of order",
            { line("two", 0.5, 0.1), line("three", 0.2, 0.1), line("one", 0.8, 0.1) },
            QStringLiteral("one\ntwo\nthree") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OCR::joined(c.given), c.expected);
    }
}
