/*
 * Tests the geometry behind selecting and changing marks that are already drawn: finding the mark
 * under a point, reshaping it by a handle and moving it. The functions under test take a mark and
 * return an answer or a changed copy, so each case compares plain values. Text has no stored size,
 * so hit testing is handed a function that measures its width; a fixed one here keeps the expected
 * boxes independent of fonts. The last test checks the rule that decides whether a mark is worth
 * keeping.
 */
#include "document/markedit.h"

#include "document/history.h"
#include "marks.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// Ten pixels a character of the longest line, whatever the size: enough to place a text mark's
// box.
double tenPerCharacter(const QString &text, double)
{
    // The longest line sets the width: "Pay" gives 30 and "Pay\nnow now" gives 70, from the 7
    // characters of its second line. Empty text gives 0.
    qsizetype longest = 0;
    for (const QStringView line : QStringView(text).split(u'\n'))
        longest = std::max(longest, line.size());
    return 10.0 * double(longest);
}

// Needs at least one point, since front and back are read. They are read before the vector is
// moved from, and the two points makeMark put in are replaced by the whole stroke.
Mark penStroke(std::vector<QPointF> points)
{
    Mark m = makeMark(Tool::pen, points.front(), points.back());
    m.points = std::move(points);
    return m;
}

} // namespace

TEST(MarkEdit, hitsEachKindByItsDrawnShape)
{
    struct Case
    {
        const char *name;
        Mark mark;
        QPointF at;
        bool hit;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Mark text = textMark(QStringLiteral("Pay")); // box (10, 10, 30, 30): width 6 gives size 30
    // Lines 36 apart: box (10, 10, 70, 66).
    Mark lines = textMark(QStringLiteral("Pay\nnow now"));
    Mark step = stepMark(1); // disc of radius 18 around (20, 20)
    // With a slack of 3 and a width of 6, a point 4 from the shaft hits although half the width
    // and the slack each reach only 3; 9 away misses. The point (96, 12) is 12 from the shaft and
    // hits because of the arrow head. Box, ellipse and spotlight are hit on their outline, so
    // marks inside them stay reachable, while highlight, redact and blur are hit anywhere inside.
    // The two-line text spans 10 to 80 across and 10 to 76 down, so x = 75 hits even beside the
    // short line, and y = 82 is 6 too low.
    const Case cases[] = {
        { "arrow: on the shaft", makeMark(Tool::arrow, { 0, 0 }, { 100, 0 }), { 50, 4 }, true },
        { "arrow: beside the shaft", makeMark(Tool::arrow, { 0, 0 }, { 100, 0 }), { 50, 9 },
            false },
        { "arrow: by the head", makeMark(Tool::arrow, { 0, 0 }, { 100, 0 }), { 96, 12 }, true },
        { "line: past its end", makeMark(Tool::line, { 0, 0 }, { 100, 0 }), { 108, 0 }, false },
        { "line: within the slack", makeMark(Tool::line, { 0, 0 }, { 100, 100 }), { 55, 49 },
            true },
        { "box: on the outline", makeMark(Tool::box, { 10, 10 }, { 110, 60 }), { 60, 12 }, true },
        { "box: inside is not the box", makeMark(Tool::box, { 10, 10 }, { 110, 60 }), { 60, 35 },
            false },
        { "box drawn from the far corner", makeMark(Tool::box, { 110, 60 }, { 10, 10 }),
            { 109, 35 }, true },
        { "ellipse: on the outline at the side", makeMark(Tool::ellipse, { 0, 0 }, { 200, 100 }),
            { 1, 50 }, true },
        { "ellipse: on the outline at the top", makeMark(Tool::ellipse, { 0, 0 }, { 200, 100 }),
            { 100, 3 }, true },
        { "ellipse: its centre", makeMark(Tool::ellipse, { 0, 0 }, { 200, 100 }), { 100, 50 },
            false },
        { "ellipse: the box corner", makeMark(Tool::ellipse, { 0, 0 }, { 200, 100 }), { 2, 2 },
            false },
        { "pen: near the second segment", penStroke({ { 0, 0 }, { 50, 0 }, { 50, 50 } }),
            { 53, 30 }, true },
        { "pen: inside the bend", penStroke({ { 0, 0 }, { 50, 0 }, { 50, 50 } }), { 25, 25 },
            false },
        { "highlight: anywhere inside", makeMark(Tool::highlight, { 0, 0 }, { 80, 20 }), { 40, 10 },
            true },
        { "redact: just outside, within the slack", makeMark(Tool::redact, { 0, 0 }, { 80, 20 }),
            { 82, 10 }, true },
        { "blur: inside", makeMark(Tool::blur, { 0, 0 }, { 80, 20 }), { 79, 19 }, true },
        { "pixelate: well outside", makeMark(Tool::pixelate, { 0, 0 }, { 80, 20 }), { 90, 10 },
            false },
        { "spotlight: its border", makeMark(Tool::spotlight, { 10, 10 }, { 110, 110 }), { 108, 50 },
            true },
        { "spotlight: the clear window leaves marks under it free",
            makeMark(Tool::spotlight, { 10, 10 }, { 110, 110 }), { 60, 60 }, false },
        { "text: over its letters", text, { 35, 30 }, true },
        { "text: right of its letters", text, { 50, 30 }, false },
        { "text of two lines: on the second", lines, { 30, 70 }, true },
        { "text of two lines: below the second", lines, { 30, 82 }, false },
        { "text of two lines: beside the short line, within the long one", lines, { 75, 20 },
            true },
        { "text of two lines: past the long one", lines, { 86, 60 }, false },
        { "step: inside the disc", step, { 33, 20 }, true },
        { "step: outside the disc", step, { 45, 20 }, false },
        { "a point that is not a number", makeMark(Tool::highlight, { 0, 0 }, { 80, 20 }),
            { nan, 10 }, false },
        { "a crop is never a mark", makeMark(Tool::crop, { 0, 0 }, { 80, 20 }), { 40, 10 }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The 3 is the slack around the shape: a redact ending at x = 80 is hit at 82, a pixelate
        // of the same size is not at 90.
        EXPECT_EQ(MarkEdit::hits(c.mark, c.at, 3, tenPerCharacter), c.hit);
    }
}

TEST(MarkEdit, topmostIsTheLastDrawnMarkUnderThePoint)
{
    const std::vector<Mark> marks = {
        makeMark(Tool::highlight, { 0, 0 }, { 100, 100 }),
        makeMark(Tool::redact, { 50, 50 }, { 150, 150 }),
        makeMark(Tool::box, { 0, 0 }, { 20, 20 }),
    };
    struct Case
    {
        const char *name;
        QPointF at;
        std::optional<size_t> index;
    };
    // Later marks are drawn over earlier ones, so the highest index that is hit wins. At (20, 10)
    // both the highlight and the right side of the box are hit, giving 2. At (30, 30) the box is
    // 10 away and the redact has not begun, which leaves 0.
    const Case cases[] = {
        { "where two overlap, the later", { 75, 75 }, 1 },
        { "only the first", { 30, 30 }, 0 },
        { "the box outline over the highlight", { 20, 10 }, 2 },
        { "nothing", { 300, 300 }, std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarkEdit::topmost(marks, c.at, 3, tenPerCharacter), c.index);
    }
}

TEST(MarkEdit, handlesReshapeRectanglesAndMoveTheEndsOfLines)
{
    const QSizeF picture(400, 300);
    const Mark box = makeMark(Tool::box, { 10, 20 }, { 110, 80 });
    struct Case
    {
        const char *name;
        Mark mark;
        MarkEdit::Handle handle;
        QPointF to;
        QPointF a, b;
    };
    // An edge handle uses one coordinate of the target: the left edge takes x = 0 and ignores y =
    // 999. Rectangles come back with a as the top left corner, so a top edge pulled to 100, past
    // the bottom at 80, gives 80 to 100. The target is held inside the picture, turning (500, -40)
    // into (400, 0). Arrows and lines keep their direction, because a handle moves one end and
    // leaves the other. A handle the mark does not have changes nothing.
    const Case cases[] = {
        { "bottom right corner", box, MarkEdit::Handle::bottomRight, { 200, 150 }, { 10, 20 },
            { 200, 150 } },
        { "left edge keeps the height", box, MarkEdit::Handle::left, { 0, 999 }, { 0, 20 },
            { 110, 80 } },
        { "top edge dragged past the bottom turns over", box, MarkEdit::Handle::top, { 60, 100 },
            { 10, 80 }, { 110, 100 } },
        { "clamped into the picture", box, MarkEdit::Handle::topRight, { 500, -40 }, { 10, 0 },
            { 400, 80 } },
        { "arrow start", makeMark(Tool::arrow, { 10, 10 }, { 90, 90 }), MarkEdit::Handle::start,
            { 30, 5 }, { 30, 5 }, { 90, 90 } },
        { "line end", makeMark(Tool::line, { 10, 10 }, { 90, 90 }), MarkEdit::Handle::end,
            { 300, 10 }, { 10, 10 }, { 300, 10 } },
        { "an arrow has no corner", makeMark(Tool::arrow, { 10, 10 }, { 90, 90 }),
            MarkEdit::Handle::topLeft, { 0, 0 }, { 10, 10 }, { 90, 90 } },
        { "a step has no handles", stepMark(2), MarkEdit::Handle::bottomRight, { 90, 90 },
            { 20, 20 }, { 20, 20 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Mark out = MarkEdit::resized(c.mark, c.handle, c.to, picture);
        EXPECT_EQ(out.a, c.a);
        EXPECT_EQ(out.b, c.b);
        // The id must survive a resize, as the result is still the same mark.
        EXPECT_EQ(out.id, c.mark.id);
    }
    // A rectangle has four corners and four edges, a line its two ends, and text none.
    EXPECT_EQ(MarkEdit::handles(box).size(), 8u);
    EXPECT_EQ(MarkEdit::handles(makeMark(Tool::line, { 0, 0 }, { 9, 9 })).size(), 2u);
    EXPECT_TRUE(MarkEdit::handles(textMark(QStringLiteral("x"))).empty());
}

TEST(MarkEdit, movesEveryPointButStaysInThePicture)
{
    const QSizeF picture(200, 100);
    const Mark stroke = penStroke({ { 10, 10 }, { 40, 30 }, { 60, 20 } });
    struct Case
    {
        const char *name;
        QPointF delta, expected;
    };
    // The stroke covers 10 to 60 across and 10 to 30 down. In a picture 200 wide it can go right
    // by 200 - 60 = 140, and up by 10. The delta is cut short for the stroke as a whole, so its
    // shape is kept. If one part of the delta is not a number the other is dropped too: the 5
    // moves nothing.
    const Case cases[] = {
        { "freely inside", { 50, 20 }, { 50, 20 } },
        { "stopped at the right edge", { 500, 0 }, { 140, 0 } },
        { "stopped at the top", { 0, -50 }, { 0, -10 } },
        { "not a number moves nothing", { std::numeric_limits<double>::quiet_NaN(), 5 }, { 0, 0 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Mark out = MarkEdit::moved(stroke, c.delta, picture);
        // Stops the test if a point was lost or added, because the loop below indexes both lists
        // together.
        ASSERT_EQ(out.points.size(), stroke.points.size());
        for (size_t i = 0; i < out.points.size(); ++i)
            EXPECT_EQ(out.points[i], stroke.points[i] + c.expected);
        EXPECT_EQ(out.a, stroke.a + c.expected);
        EXPECT_EQ(out.b, stroke.b + c.expected);
    }
}

TEST(MarkEdit, keptFollowsTheRulesOfTheHistory)
{
    // A box 2 wide fails however tall it is. A crop is refused even at 50 x 50, because it is
    // never stored as a mark.
    EXPECT_FALSE(markKept(makeMark(Tool::box, { 0, 0 }, { 2, 40 })));
    EXPECT_TRUE(markKept(makeMark(Tool::box, { 0, 0 }, { 3, 3 })));
    EXPECT_FALSE(markKept(textMark(QStringLiteral(" \t"))));
    EXPECT_FALSE(markKept(makeMark(Tool::crop, { 0, 0 }, { 50, 50 })));
}
