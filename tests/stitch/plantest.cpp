/*
 * Tests three things a join depends on: which rows of each picture are kept, how file names
 * compare, and how files are sorted by date and name. The planning and name tests run tables of
 * cases, each traced by its label, so a failure tells which case broke. Another test compares
 * every pair and triple from a list of awkward names, because a sort needs an order without
 * cycles.
 */
#include "stitch/plan.h"

#include <gtest/gtest.h>

using Stitch::Piece;
using Stitch::Seam;

namespace Stitch {
// Has to be in the namespace of Piece, where GoogleTest looks it up by the argument's type; failed
// comparisons then show the three numbers.
void PrintTo(const Piece &p, std::ostream *os)
{
    *os << "(" << p.index << ", " << p.from << ", " << p.to << ")";
}
} // namespace Stitch

namespace {

// Seam i lies between pictures i and i + 1, so there is one fewer than there are heights, and an
// empty one means no overlap was found. A piece gives the picture's index, its first row and the
// row after its last: a whole picture of 700 is 0, 0, 700.
struct PlanCase
{
    const char *name;
    std::vector<int> heights;
    std::vector<std::optional<Seam>> seams;
    std::vector<Piece> pieces;
};

TEST(StitchPlan, placesEachPictureFromItsSeam)
{
    // A seam { 600, 100 } ends the upper picture at row 600 and starts the lower one at row 100.
    // In the dropped strip case the middle picture would run from 100 to 50, so it goes, and the
    // 50 rows it is short are taken from the next: 300 + 50 = 350.
    const PlanCase cases[] = {
        { "nothing", {}, {}, {} },
        { "one picture", { 700 }, {}, { { 0, 0, 700 } } },
        { "two matched pictures", { 800, 800 }, { Seam { 600, 100 } },
            { { 0, 0, 600 }, { 1, 100, 800 } } },
        { "two pictures that do not overlap", { 800, 500 }, { std::nullopt },
            { { 0, 0, 800 }, { 1, 0, 500 } } },
        { "a missing seam stacks the pair", { 800, 500, 300 }, { Seam { 600, 100 } },
            { { 0, 0, 600 }, { 1, 100, 500 }, { 2, 0, 300 } } },
        { "overlapping seams drop the middle strip", { 800, 800, 800 },
            { Seam { 600, 100 }, Seam { 50, 300 } }, { { 0, 0, 600 }, { 2, 350, 800 } } },
        { "a seam below the previous picture's end keeps it whole", { 800, 800 },
            { Seam { 900, 100 } }, { { 0, 0, 800 }, { 1, 100, 800 } } },
        { "a start past the end leaves the picture out", { 800, 800, 400 },
            { Seam { 700, 500 }, Seam { 600, 900 } }, { { 0, 0, 700 }, { 1, 500, 600 } } },
        { "a start above the top is clamped", { 800, 800, 400 },
            { Seam { 600, 100 }, Seam { 300, -50 } },
            { { 0, 0, 600 }, { 1, 100, 300 }, { 2, 0, 400 } } },
    };
    for (const PlanCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Stitch::plan(c.heights, c.seams), c.pieces);
    }
}

TEST(StitchNames, compareLikeAFileBrowser)
{
    struct NameCase
    {
        const char *a;
        const char *b;
        int order;
    };
    // Runs of digits count as numbers, so 9 comes before 10 and 007 before 8, and case doesn't
    // decide between different letters. The long number doesn't fit in 64 bits, so comparing must
    // not rely on converting it to an integer.
    const NameCase cases[] = {
        { "shot 2", "Shot 10", -1 },
        { "Screenshot 9.png", "Screenshot 10.png", -1 },
        { "Screenshot 10.png", "screenshot 9.png", 1 },
        { "a", "B", -1 },
        { "page", "page 1", -1 },
        { "v1.10", "v1.9", 1 },
        { "file 007", "file 8", -1 },
        { "file 0100000000000000000001", "file 99", 1 },
        { "same.png", "same.png", 0 },
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int forward = Stitch::compareNames(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        // Swapping the names must flip the sign exactly, as the test expects -1, 0 or 1 and not
        // just any negative or positive value.
        const int backward = Stitch::compareNames(QString::fromUtf8(c.b), QString::fromUtf8(c.a));
        EXPECT_EQ(forward, c.order);
        EXPECT_EQ(backward, -c.order);
    }
}

TEST(StitchNames, strictWeakOrderAcrossScriptsAndCases)
{
    // Digits of other scripts compare by value with ASCII digits, but numbers as a whole must rank
    // in one place among letters: "9" < "a" < "٣" (Arabic-Indic three) < "9" was a cycle.
    const char *names[] = { "9", "a", "\u0663", "x9", "xa", "x\u0663", "x\u0663b", "\u00c4",
        "\u00e4", "A", "10", "010", "\U0001D7D1" /* mathematical bold digit three */, "\u0969", " ",
        "_", "~", "\u00df", "SS", "ss", "\xef\xbc\x91" /* fullwidth one */, "", "a1b", "a01b",
        "a1B", "\ud7ff" };
    std::vector<QString> all;
    for (const char *name : names)
        all.push_back(QString::fromUtf8(name));
    all.push_back(QString(QChar(0xd800))); // lone surrogates
    all.push_back(QString(QChar(0xdc00)) + QStringLiteral("1"));
    const auto less
        = [](const QString &a, const QString &b) { return Stitch::compareNames(a, b) < 0; };
    // Going through all triples finds cycles that pairs can't show.
    for (const QString &a : all) {
        EXPECT_FALSE(less(a, a));
        for (const QString &b : all) {
            EXPECT_EQ(Stitch::compareNames(a, b), -Stitch::compareNames(b, a));
            // Names that look equal by value or case, such as "10" and "010" or "a" and "A", must
            // still be ranked, so the sorted order doesn't depend on the order the files came in.
            EXPECT_EQ(Stitch::compareNames(a, b) == 0, a == b) << "only equal names tie";
            for (const QString &c : all) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c))
                        << a.toStdString() << " < " << b.toStdString() << " < " << c.toStdString();
                }
            }
        }
    }
    // By character code the Arabic-Indic digit comes after "1"; by value, 3 comes before 10.
    EXPECT_LT(Stitch::compareNames(QString::fromUtf8("shot \u0663"), QStringLiteral("shot 10")), 0)
        << "other scripts' digits still count by value";
}

TEST(StitchOrdered, byDateThenByName)
{
    struct File
    {
        QString name;
        std::optional<QDateTime> date;
    };
    const QDateTime morning(QDate(2024, 3, 14), QTime(9, 0));
    const QDateTime noon(QDate(2024, 3, 14), QTime(12, 0));
    const std::vector<File> files {
        { QStringLiteral("late.png"), noon },
        { QStringLiteral("Shot 10.png"), morning },
        { QStringLiteral("undated b.png"), std::nullopt },
        { QStringLiteral("shot 2.png"), morning },
        { QStringLiteral("undated a.png"), std::nullopt },
        { QStringLiteral("shot 9.png"), morning },
    };
    // Undated files come first, then the earlier date; names decide within each group. That puts
    // "Shot 10.png" after "shot 9.png" but before "late.png", whose date is later.
    const std::vector<File> sorted = Stitch::ordered(
        files, [](const File &f) { return f.date; }, [](const File &f) { return f.name; });
    QStringList names;
    for (const File &f : sorted)
        names << f.name;
    EXPECT_EQ(names,
        (QStringList { "undated a.png", "undated b.png", "shot 2.png", "shot 9.png", "Shot 10.png",
            "late.png" }));
}

TEST(StitchOrdered, keepsTheGivenOrderOfEqualItems)
{
    // All three have no date and the same name, so they tie, and the numbers, which the sort isn't
    // given, show whether their order was kept.
    const std::vector<std::pair<int, QString>> items { { 1, "x" }, { 2, "x" }, { 3, "x" } };
    const auto sorted = Stitch::ordered(
        items, [](const auto &) { return std::optional<QDateTime>(); },
        [](const auto &i) { return i.second; });
    EXPECT_EQ(sorted, items);
}

} // namespace
