/*
 * Tests how adding, undoing, redoing and clearing change an edit history. Each test starts from an
 * empty History, feeds it marks built by the helpers in marks.h, and then reads state, past and
 * future directly. An accepted change puts one state on past, so the size of past shows whether a
 * call counted as a step.
 */
#include "document/history.h"

#include "marks.h"

#include <gtest/gtest.h>

namespace {

const QSizeF picture(100, 80);

// makeMark gives a pen two points, which assign replaces. The ends stay apart and the points
// coincide, so the number of points alone differs between cases.
Mark penWith(int pointCount)
{
    Mark m = makeMark(Tool::pen, { 0, 0 }, { 10, 10 });
    m.points.assign(pointCount, QPointF(5, 5));
    return m;
}

} // namespace

TEST(History, dropsMarksBelowTheirMinimumSize)
{
    struct Case
    {
        const char *name;
        Mark mark;
        bool kept;
    };
    // Arrows and lines go by length: 3 is too short, 4 is enough, and (0, 0) to (3, 3) is 4.24.
    // Rectangles need 3 on both sides, whichever way they were dragged, so 50 x 2 goes. Spaces and
    // tabs alone are no text, but a line break is. A step has no size and still stays.
    const Case cases[] = {
        { "arrow of length 3", makeMark(Tool::arrow, { 10, 10 }, { 13, 10 }), false },
        { "arrow of length 4", makeMark(Tool::arrow, { 10, 10 }, { 14, 10 }), true },
        { "diagonal line of length 4.24", makeMark(Tool::line, { 0, 0 }, { 3, 3 }), true },
        { "box 3 x 3", makeMark(Tool::box, { 0, 0 }, { 3, 3 }), true },
        { "box 2.9 wide", makeMark(Tool::box, { 0, 0 }, { 2.9, 100 }), false },
        { "redact dragged backwards", makeMark(Tool::redact, { 50, 50 }, { 10, 10 }), true },
        { "flat highlight", makeMark(Tool::highlight, { 0, 0 }, { 50, 2 }), false },
        { "pen with one point", penWith(1), false },
        { "pen with two points", penWith(2), true },
        { "text of three spaces", textMark(QStringLiteral("   ")), false },
        { "text of tabs and spaces", textMark(QStringLiteral("\t \t")), false },
        { "text of a line break", textMark(QStringLiteral("\n")), true },
        { "two lines", textMark(QStringLiteral("Pay\n now ")), true },
        { "text with a word", textMark(QStringLiteral("  word  ")), true },
        { "step", stepMark(), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        History h;
        h.add(c.mark, picture);
        ASSERT_EQ(h.state.marks.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(h.past.size(), c.kept ? 1u : 0u);
        if (c.kept && c.mark.tool == Tool::text) {
            EXPECT_EQ(h.state.marks[0].text, c.mark.text) << "text is kept untrimmed";
        }
    }
}

TEST(History, numbersStepsFromTheHighestPresent)
{
    History h;
    // The number a mark carries is ignored: 7, -2 and 0 become 1, 2 and 3.
    for (qint64 carried : { 7, -2, 0 })
        h.add(stepMark(carried), picture);
    ASSERT_EQ(h.state.marks.size(), 3u);
    EXPECT_EQ(h.state.marks[0].number, 1);
    EXPECT_EQ(h.state.marks[1].number, 2);
    EXPECT_EQ(h.state.marks[2].number, 3);

    // With step 3 undone the highest present is 2, so the next one is 3 again, not 4.
    h.undo();
    h.add(stepMark(), picture);
    EXPECT_EQ(h.state.marks.back().number, 3);

    h.clear();
    h.add(stepMark(), picture);
    EXPECT_EQ(h.state.marks.back().number, 1);
}

TEST(History, cropRule)
{
    struct Case
    {
        const char *name;
        QPointF a, b;
        QSizeF size;
        std::optional<QRectF> crop;
    };
    // A drag is clipped to the picture and rounded out to whole pixels before the minimum of 4
    // applies: 1.9 to 5.1 is 3.2 wide but becomes 1 to 6, so 5. From 97 to 120 leaves 97 to 100,
    // which is too narrow.
    const Case cases[] = {
        { "clipped and rounded out", { -20, -20 }, { 50.4, 30.2 }, picture, QRectF(0, 0, 51, 31) },
        { "dragged backwards", { 60.5, 70.5 }, { 10.2, 20.7 }, picture, QRectF(10, 20, 51, 51) },
        { "3 wide after clipping", { 97, -10 }, { 120, 190 }, picture, std::nullopt },
        { "wholly outside", { 200, 200 }, { 300, 300 }, picture, std::nullopt },
        { "no picture", { 0, 0 }, { 50, 50 }, QSizeF(0, 0), std::nullopt },
        { "exactly 4 x 4", { 1, 1 }, { 5, 5 }, picture, QRectF(1, 1, 4, 4) },
        { "3.2 rounds out to 5", { 1.9, 1.9 }, { 5.1, 5.1 }, picture, QRectF(1, 1, 5, 5) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        History h;
        h.add(makeMark(Tool::crop, c.a, c.b), c.size);
        EXPECT_TRUE(h.state.marks.empty()) << "a crop is never a mark";
        ASSERT_EQ(h.state.crop.has_value(), c.crop.has_value());
        if (c.crop) {
            EXPECT_TRUE(sameRect(*h.state.crop, *c.crop));
        }
        EXPECT_EQ(h.past.size(), c.crop ? 1u : 0u);
    }
}

TEST(History, sameCropTwiceIsOneStep)
{
    History h;
    h.add(makeMark(Tool::crop, { 10, 10 }, { 50, 50 }), picture);
    // Rounded out, this is 10 to 50 both ways, equal to the crop already set.
    h.add(makeMark(Tool::crop, { 10.2, 10.3 }, { 49.5, 49.9 }), picture);
    EXPECT_EQ(h.past.size(), 1u);
    h.add(makeMark(Tool::crop, { 0, 0 }, { 50, 50 }), picture);
    EXPECT_EQ(h.past.size(), 2u) << "a changed crop is a new step";
}

TEST(History, keepsAtMost300PastStates)
{
    History h;
    // 301 boxes would leave 301 past states, holding 0 to 300 marks. The oldest falls out, so undo
    // can go back no further than one mark.
    for (int i = 0; i < 301; ++i)
        h.add(makeMark(Tool::box, { 0, 0 }, { 10.0 + i, 10 }), picture);
    EXPECT_EQ(h.past.size(), History::limit);
    EXPECT_EQ(h.past.front().marks.size(), 1u) << "the empty start is gone";
    for (int i = 0; i < 400; ++i)
        h.undo();
    EXPECT_EQ(h.state.marks.size(), 1u);
    EXPECT_EQ(h.past.size() + h.future.size(), History::limit);
}

TEST(History, droppedMarkKeepsRedoAcceptedMarkClearsIt)
{
    History h;
    h.add(makeMark(Tool::box, { 0, 0 }, { 10, 10 }), picture);
    h.add(makeMark(Tool::box, { 0, 0 }, { 20, 20 }), picture);
    h.undo();
    ASSERT_EQ(h.future.size(), 1u);

    // This arrow is 1.41 long and is refused, so the redo stack must survive it. The back of
    // future is the state redo brings next.
    h.add(makeMark(Tool::arrow, { 0, 0 }, { 1, 1 }), picture);
    EXPECT_EQ(h.future.size(), 1u);
    const History before = h;
    h.redo();
    EXPECT_EQ(h.state, before.future.back());
    h.undo();

    h.add(makeMark(Tool::box, { 0, 0 }, { 30, 30 }), picture);
    EXPECT_TRUE(h.future.empty());
}

TEST(History, undoRedoAtTheEndsChangeNothing)
{
    History h;
    h.undo();
    h.redo();
    EXPECT_EQ(h, History {});

    h.add(makeMark(Tool::box, { 0, 0 }, { 10, 10 }), picture);
    const History one = h;
    h.redo();
    EXPECT_EQ(h, one);
    h.undo();
    h.undo();
    EXPECT_TRUE(h.state.marks.empty());
    h.redo();
    EXPECT_EQ(h.state, one.state);
}

TEST(History, clearIsOneStep)
{
    History h;
    h.clear();
    EXPECT_TRUE(h.past.empty());

    h.add(makeMark(Tool::box, { 0, 0 }, { 10, 10 }), picture);
    h.add(makeMark(Tool::crop, { 0, 0 }, { 50, 50 }), picture);
    // The crop belongs to the state, so clear removes it along with the marks and a single undo
    // restores both.
    const EditState before = h.state;
    h.clear();
    EXPECT_EQ(h.state, EditState {});
    EXPECT_EQ(h.past.size(), 3u);
    h.undo();
    EXPECT_EQ(h.state, before);
}
