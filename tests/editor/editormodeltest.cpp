/*
 * Drives EditorModel the way a user would: load places a picture, a drag is setTool, update and
 * finish, and the outcome is read back from history, pieces, message and selection. Each fixture
 * test gets a fresh model and a temporary data folder. Shrinking, pieces, the reduced display and
 * saved captures arrive later than the call that starts them, so the tests wait for them before
 * judging. The demo marks and the feature request link are checked without loading a picture.
 */
#include "editor/editormodel.h"

#include "editor/demo.h"
#include "editor/support.h"
#include "platform/clipboard.h"
#include "store/capturehistory.h"
#include "support/wait.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <functional>
#include <gtest/gtest.h>

namespace {

// The sentence load adds when it sets an edited picture aside: after a space behind the load's own
// message, or as the whole message when there is none.
const QString keptNote = QStringLiteral(
    "Your marked-up picture is kept: choose Back to the previous picture to return to it.");

class EditorModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        // The recent-captures folder follows the application-data location.
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    }

    static QImage picture(int w, int h, QColor color = Qt::gray)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }

    // One whole gesture in the picture's own pixels. update makes the draft and finish records it,
    // or drops it when it is too small or blank. The tool stays chosen afterwards, which tests
    // that call update right after a drag rely on.
    void drag(Tool tool, QPointF from, QPointF to)
    {
        model.setTool(tool);
        model.update(from, to);
        model.finish();
    }

    // Waits until no piece is being made. The result tells whether that happened in time, so it
    // belongs inside an ASSERT or EXPECT.
    bool idle()
    {
        return waitUntil([&] { return model.making().isEmpty(); });
    }

    // The model is built from systemClipboard, which must therefore be declared before it. Members
    // are destroyed in reverse, so the folder is still there while the model goes away.
    QTemporaryDir data;
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
};

} // namespace

// Other tests lean on these values without setting them, such as the arrow tool and the colour
// FF2D2D in the drafts below.
TEST_F(EditorModelTest, startsWithTheDefaults)
{
    EXPECT_FALSE(model.base());
    EXPECT_EQ(model.tool(), Tool::arrow);
    EXPECT_EQ(model.colorHex(), QStringLiteral("FF2D2D"));
    EXPECT_EQ(model.width(), 6);
    EXPECT_EQ(model.textToPlace(), QStringLiteral("Note"));
    EXPECT_TRUE(model.message().isEmpty());
    EXPECT_TRUE(model.remember());
    EXPECT_EQ(model.scale(), 1);
    EXPECT_FALSE(model.backdrop().enabled);
    EXPECT_EQ(model.backdrop().style, QStringLiteral("ocean"));
}

TEST_F(EditorModelTest, draftsFollowTheTool)
{
    model.load(picture(200, 100), 1, QString(), false);

    // Two pixels long with the default arrow: enough to make a draft, too short for finish to
    // keep.
    model.update({ 10, 10 }, { 12, 10 });
    ASSERT_TRUE(model.draft());
    const History before = model.history();
    model.finish();
    EXPECT_FALSE(model.draft());
    EXPECT_EQ(model.history(), before) << "a too-short arrow is dropped without a step";

    model.setTool(Tool::pen);
    model.update({ 1, 1 }, { 2, 2 });
    // The colour changes in the middle of the stroke, and the draft must keep the one it took at
    // its first update.
    model.setColorHex(QStringLiteral("0A84FF"));
    model.update({ 1, 1 }, { 3, 3 });
    model.update({ 1, 1 }, { 4, 5 });
    ASSERT_TRUE(model.draft());
    // The first update adds both of its points, (1, 1) and (2, 2); the next two add just their end
    // points, so three updates give four points.
    EXPECT_EQ(
        model.draft()->points, (std::vector<QPointF> { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 5 } }));
    EXPECT_EQ(model.draft()->b, QPointF(4, 5));
    EXPECT_EQ(model.draft()->colorHex, QStringLiteral("FF2D2D")) << "colour of the stroke's start";
    model.finish();

    model.setTool(Tool::text);
    model.setTextToPlace(QStringLiteral("   "));
    // A point tool puts both ends of the mark where the pointer is now, so the press at (5, 5)
    // leaves no trace in the draft.
    model.update({ 5, 5 }, { 40, 30 });
    EXPECT_EQ(model.draft()->a, QPointF(40, 30));
    EXPECT_EQ(model.draft()->b, QPointF(40, 30));
    const size_t marks = model.history().state.marks.size();
    model.finish();
    EXPECT_EQ(model.history().state.marks.size(), marks) << "blank text dropped";

    struct ColorCase
    {
        Tool tool;
        const char *color;
        const char *drawn;
    };
    // The highlighter replaces exactly FF2D2D, the starting colour, with FFD60A. FF2D2E, one step
    // away, is drawn as chosen, and the arrow keeps FF2D2D.
    const ColorCase colors[] = {
        { Tool::highlight, "FF2D2D", "FFD60A" },
        { Tool::highlight, "0A84FF", "0A84FF" },
        { Tool::highlight, "FF2D2E", "FF2D2E" },
        { Tool::arrow, "FF2D2D", "FF2D2D" },
    };
    for (const ColorCase &c : colors) {
        SCOPED_TRACE(c.drawn);
        model.setTool(c.tool);
        model.setColorHex(QString::fromLatin1(c.color));
        // There is no finish between the cases, yet each draft must show the colour just set,
        // unlike the running pen stroke above.
        model.update({ 0, 0 }, { 50, 50 });
        EXPECT_EQ(model.draft()->colorHex, QString::fromLatin1(c.drawn));
    }
    model.finish();

    drag(Tool::step, { 10, 10 }, { 10, 10 });
    drag(Tool::step, { 30, 10 }, { 30, 10 });
    // Two steps are already placed, so the draft carries number 3 before it is finished. The step
    // tool is still chosen from the last drag.
    model.update({ 50, 10 }, { 50, 10 });
    EXPECT_EQ(model.draft()->number, 3);
}

TEST_F(EditorModelTest, keepsTheEditedPictureAndGoesBackTwice)
{
    model.load(picture(100, 80), 1, QString(), false);
    const QImage first = *model.base();
    model.load(picture(120, 90), 1, QStringLiteral("Joined."), false);
    EXPECT_FALSE(model.previous()) << "an unedited picture is not kept";
    EXPECT_EQ(model.message(), QStringLiteral("Joined."));

    // A box and a crop make the picture count as edited, so the next load has to keep it together
    // with its history.
    drag(Tool::box, { 10, 10 }, { 50, 50 });
    drag(Tool::crop, { 0, 0 }, { 60, 60 });
    const History edited = model.history();
    const QImage second = *model.base();

    model.load(picture(64, 64), 2, QStringLiteral("3 pictures joined."), false);
    ASSERT_TRUE(model.previous());
    EXPECT_EQ(model.message(), QStringLiteral("3 pictures joined. ") + keptNote);
    EXPECT_EQ(model.scale(), 2);

    model.backToPrevious();
    // Equal cache keys mean that both images refer to the same contents, which says more than
    // equal sizes would.
    EXPECT_EQ(model.base()->cacheKey(), second.cacheKey());
    EXPECT_EQ(model.history(), edited) << "marks, crop and undo states come back";
    EXPECT_TRUE(model.message().isEmpty());
    EXPECT_EQ(model.scale(), 1);

    // Going back swaps the two pictures: this press returns to the 64 × 64 one, although it was
    // never edited, and the next press to the edited one.
    model.backToPrevious();
    EXPECT_EQ(model.base()->size(), QSize(64, 64));
    model.backToPrevious();
    EXPECT_EQ(model.history(), edited);
    Q_UNUSED(first);
}

TEST_F(EditorModelTest, twoLoadsThatBothShrinkPlaceOnlyTheSecond)
{
    // Over 40 million pixels each, so both are shrunk in the background.
    model.load(picture(6400, 6400, Qt::red), 1, QString(), false);
    EXPECT_EQ(model.message(), QStringLiteral("Getting the picture ready..."));
    model.load(picture(6500, 6500, Qt::blue), 2, QStringLiteral("second"), false);
    // No picture was placed before, so a value in base means that one of the two loads has landed.
    ASSERT_TRUE(waitUntil([&] { return model.base().has_value(); }));
    // Let the first load's result arrive too, then check that it was thrown away.
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(model.base()->pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_LT(model.base()->width(), 6500);
    // The scale shrinks with the pixels, so the picture keeps its size in points: a width cut from
    // 6500 to 3250 would turn scale 2 into 1.
    EXPECT_NEAR(model.scale(), 2.0 * model.base()->width() / 6500, 0.001);
    EXPECT_EQ(model.message(), QStringLiteral("second"));
}

TEST_F(EditorModelTest, placingDuringADragDropsTheDraft)
{
    model.load(picture(100, 80), 0, QString(), false);
    EXPECT_EQ(model.scale(), 0.01) << "a scale of 0 is raised to 0.01";
    model.update({ 1, 1 }, { 40, 40 });
    // This load lands while the drag is still going. The draft belongs to the picture that was
    // replaced, so the finish after it must find nothing to record.
    model.load(picture(100, 80), 1, QString(), false);
    EXPECT_FALSE(model.draft());
    model.finish();
    EXPECT_TRUE(model.history().state.marks.empty());
}

TEST_F(EditorModelTest, piecesFollowTheHistory)
{
    model.load(picture(300, 200), 1, QString(), false);
    // A blur mark gets a piece made in the background and stored under the mark's id. The piece is
    // as large as the mark: 110 - 10 = 100 by 60 - 10 = 50.
    drag(Tool::blur, { 10, 10 }, { 110, 60 });
    const QUuid blur = model.history().state.marks.back().id;
    // (A small piece can be finished before the drag returns, so `making` is not checked here.)
    ASSERT_TRUE(idle());
    EXPECT_TRUE(model.pieces().contains(blur));
    EXPECT_EQ(model.pieces().value(blur).size(), QSize(100, 50));

    model.undo();
    EXPECT_TRUE(model.pieces().isEmpty()) << "undoing the mark drops its piece";
    model.redo();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(model.pieces().contains(blur)) << "redoing it makes the piece again";

    // Undone before its piece arrives: the piece is thrown away when it comes.
    drag(Tool::pixelate, { 0, 0 }, { 200, 150 });
    const QUuid pixelate = model.history().state.marks.back().id;
    model.undo();
    // A mark undone early must still leave making, or this wait would never succeed.
    ASSERT_TRUE(idle());
    EXPECT_FALSE(model.pieces().contains(pixelate));

    // Too small after clipping: no piece, no task.
    drag(Tool::pixelate, { 297, 10 }, { 340, 60 });
    // The picture ends at x = 300, so 3 of the drag's 43 pixels of width are left. Nothing may
    // have been started, which is why this is checked without waiting.
    EXPECT_TRUE(model.making().isEmpty());
}

TEST_F(EditorModelTest, largePictureGetsAReducedDisplay)
{
    model.load(picture(10000, 3000), 1, QString(), false);
    EXPECT_EQ(model.base()->size(), QSize(10000, 3000));
    // The full picture is in place as soon as load returns, while the reduced one for display is
    // still missing.
    EXPECT_FALSE(model.display());
    ASSERT_TRUE(waitUntil([&] { return model.display().has_value(); }));
    // The longer side comes down to 8192, a factor of 0.8192, and 3000 × 0.8192 = 2457.6 is
    // rounded to 2458.
    EXPECT_EQ(model.display()->size(), QSize(8192, 2458));
    drag(Tool::crop, { 9000, 100 }, { 12000, 5000 });
    ASSERT_TRUE(model.history().state.crop);
    // The crop is held in the full picture's pixels, not the display's, and is clipped to the
    // picture: 10000 - 9000 = 1000 wide and 3000 - 100 = 2900 high.
    EXPECT_EQ(*model.history().state.crop, QRectF(9000, 100, 1000, 2900));
}

TEST_F(EditorModelTest, placedPicturesAreRemembered)
{
    const auto folder = CaptureHistory::folder();
    ASSERT_TRUE(folder);
    // Stops before a picture is saved if the folder is not inside the temporary one.
    ASSERT_TRUE(folder->startsWith(data.path()));
    // The last argument decides whether the picture is saved: true here must leave one file, and
    // false in the next load must add none.
    model.load(picture(40, 30), 1, QString(), true);
    model.load(picture(40, 30), 1, QString(), false);
    ASSERT_TRUE(waitUntil([&] { return CaptureHistory::list(folder).size() == 1; }));
    // Gives a wrongly saved second picture time to appear before the files are counted again.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(CaptureHistory::list(folder).size(), 1);
}

TEST_F(EditorModelTest, renderedAddsTheBackdropAndCopyPictureAnnounces)
{
    model.load(picture(1000, 500, Qt::white), 1, QString(), false);
    drag(Tool::redact, { 0, 0 }, { 100, 100 });
    Backdrop backdrop = model.backdrop();
    backdrop.enabled = true;
    model.setBackdrop(backdrop);

    auto future = model.rendered();
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    const auto finished = future.result();
    ASSERT_TRUE(finished);
    // The backdrop adds 160 pixels in each direction: 1000 + 160 by 500 + 160.
    EXPECT_EQ(finished->size(), QSize(1160, 660));

    model.copyPicture();
    // The message doubles as the sign that the copy is finished, so the clipboard is not read
    // before it appears.
    ASSERT_TRUE(waitUntil([&] { return model.message() == QStringLiteral("Picture copied."); }));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->formats().contains(QStringLiteral("image/png")));
    // Decoded from the offered bytes, so the size proves that the backdrop is part of the copied
    // picture as well.
    const QImage pasted = QImage::fromData(data->data(QStringLiteral("image/png")));
    EXPECT_EQ(pasted.size(), QSize(1160, 660));
}

TEST_F(EditorModelTest, withoutAPictureOutputsGiveNothing)
{
    // result() blocks until the future has finished, so without a picture the future has to finish
    // by itself, with an empty value.
    EXPECT_FALSE(model.rendered().result());
    EXPECT_FALSE(model.encoded(Render::ImageType::png).result());
    // Without a picture no read starts and no message is set.
    model.copyText();
    EXPECT_FALSE(model.reading());
    EXPECT_TRUE(model.message().isEmpty());
}

TEST_F(EditorModelTest, loadDemoPlacesThePageWithEightSteps)
{
    model.loadDemo();
    const History &h = model.history();
    ASSERT_EQ(h.state.marks.size(), 8u);
    const Tool order[] = { Tool::pixelate, Tool::blur, Tool::highlight, Tool::box, Tool::arrow,
        Tool::line, Tool::text, Tool::step };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(h.state.marks[i].tool, order[i]);
    // Each demo mark is a step of its own, so the page can be undone mark by mark.
    EXPECT_EQ(h.past.size(), 8u);
    EXPECT_TRUE(h.future.empty());
    EXPECT_EQ(h.state.marks[7].number, 1);
    EXPECT_TRUE(model.message().isEmpty());
    ASSERT_TRUE(idle());
    // One piece each for the pixelate and the blur mark; the other six marks need none.
    EXPECT_EQ(model.pieces().size(), 2);

    // One undo more than there are steps: the ninth must change nothing and must not add a ninth
    // state to redo.
    for (int i = 0; i < 9; ++i)
        model.undo();
    EXPECT_EQ(model.history().state, EditState {});
    EXPECT_EQ(model.history().future.size(), 8u);
    for (int i = 0; i < 8; ++i)
        model.redo();

    // With all eight marks redone the page counts as edited, so loading the demo again sets it
    // aside.
    model.loadDemo();
    ASSERT_TRUE(model.previous());
    EXPECT_EQ(model.previous()->history.state.marks.size(), 8u);
    EXPECT_EQ(model.message(), keptNote);
    // Both demo pages are saved to the recent captures, though they show the same content.
    ASSERT_TRUE(
        waitUntil([] { return CaptureHistory::list(CaptureHistory::folder()).size() == 2; }));
}

TEST_F(EditorModelTest, demoMarksDifferOnlyInTheirIds)
{
    const auto first = Demo::marks();
    const auto second = Demo::marks();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_NE(first[i].id, second[i].id);
        // With the id copied over, one comparison of the whole mark covers all that == looks at,
        // including fields added to it later.
        Mark same = second[i];
        same.id = first[i].id;
        EXPECT_EQ(same, first[i]);
    }
}

TEST(Support, featureRequestLink)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2"));
    const QUrl url = Support::featureRequestURL();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), Support::address());
    const QUrlQuery query(url);
    // Full decoding turns percent-encoded spaces, colons and line breaks back into plain text
    // before the comparison.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
        QStringLiteral("Vimbrel: a feature I would like"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
        QStringLiteral("What I would like Vimbrel to do:\n\n\n\n(Vimbrel 1.2, Linux)"));
    // An empty version leaves its space in front of the comma. The version belongs to the whole
    // process, so this also takes away the 1.2 set above.
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_TRUE(QUrlQuery(Support::featureRequestURL())
                    .queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)
                    .endsWith(QStringLiteral("(Vimbrel , Linux)")));
}

TEST_F(EditorModelTest, editsOfPickedUpMarksAreOneStepEach)
{
    model.load(picture(400, 300), 1, QString(), false);
    drag(Tool::box, { 10, 10 }, { 100, 80 });
    drag(Tool::step, { 200, 200 }, { 200, 200 });
    drag(Tool::step, { 250, 200 }, { 250, 200 });
    drag(Tool::pixelate, { 150, 20 }, { 250, 90 });
    ASSERT_TRUE(idle());
    // A copy that the cases restore before they act. It is const, so the references into it below
    // stay valid throughout.
    const std::vector<Mark> start = model.history().state.marks;
    ASSERT_EQ(start.size(), 4u);
    const Mark &box = start[0];
    const Mark &firstStep = start[1];
    const Mark &pixelate = start[3];

    model.setSelecting(true);
    model.update({ 0, 0 }, { 50, 50 }); // the Select tool draws nothing
    EXPECT_FALSE(model.draft());

    // act makes the edit through the model, check looks at the state it left, and steps says how
    // much longer past must be.
    struct Case
    {
        const char *name;
        std::function<void()> act;
        std::function<void(const EditState &)> check;
        size_t steps; // added to the history
    };
    // The box keeps its id and moves 50 to the right, from (10, 10)-(100, 80) to (60, 10)-(150,
    // 80).
    const auto movedBox = [&] {
        Mark m = box;
        m.a += QPointF(50, 0);
        m.b += QPointF(50, 0);
        return m;
    }();
    const Case cases[] = {
        { "a move",
            [&] {
                model.select({ box.id });
                model.setPreview({ movedBox });
                model.commitPreview();
            },
            [&](const EditState &s) { EXPECT_EQ(s.marks[0], movedBox); }, 1 },
        { "a box squeezed under its minimum keeps its shape",
            [&] {
                // The preview is 2 pixels wide and 70 high. commitPreview must turn it down
                // because of the width alone, leaving the old corners and adding no step.
                Mark thin = box;
                thin.b = thin.a + QPointF(2, 70);
                model.setPreview({ thin });
                model.commitPreview();
            },
            [&](const EditState &s) { EXPECT_EQ(s.marks[0], box); }, 0 },
        { "a cancelled preview records nothing",
            [&] {
                model.setPreview({ movedBox });
                model.cancelPreview();
            },
            [&](const EditState &s) { EXPECT_EQ(s.marks, start); }, 0 },
        { "deleting the first step leaves the others' numbers",
            [&] {
                model.select({ firstStep.id });
                model.deleteSelection();
            },
            [&](const EditState &s) {
                // The later step moves up to index 1 but keeps number 2. The next number is then
                // 3, where counting the one step left would give 2 again.
                ASSERT_EQ(s.marks.size(), 3u);
                EXPECT_EQ(s.marks[1].number, 2);
                EXPECT_EQ(nextStepNumber(s), 3);
            },
            1 },
        { "a moved pixelation gets a new id and a new piece",
            [&] {
                Mark m = pixelate;
                m.a.ry() += 100;
                m.b.ry() += 100;
                model.select({ pixelate.id });
                model.setPreview({ m });
                model.commitPreview();
            },
            [&](const EditState &s) {
                // Pieces are found by mark id, so a new id keeps the piece made for the old place
                // from being used at the new one. The selection has to follow to the new id.
                EXPECT_NE(s.marks[3].id, pixelate.id);
                EXPECT_EQ(model.selection(), std::vector<QUuid> { s.marks[3].id });
                EXPECT_FALSE(model.pieces().contains(pixelate.id));
                EXPECT_TRUE(idle());
                EXPECT_TRUE(model.pieces().contains(s.marks[3].id));
            },
            1 },
        { "editing text of a mark that is not text changes nothing",
            [&] { EXPECT_FALSE(model.editText(box.id, QStringLiteral("x"))); },
            [&](const EditState &s) { EXPECT_EQ(s.marks, start); }, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The marks are put back for each case while past carries over from the one before, so
        // steps are counted as a difference and not as a total.
        History fresh = model.history();
        fresh.state.marks = start;
        model.setHistory(fresh);
        // Putting the marks back can start pieces again, and those must be done before the case
        // acts.
        ASSERT_TRUE(idle());
        const size_t past = model.history().past.size();
        c.act();
        EXPECT_TRUE(model.preview().empty());
        c.check(model.history().state);
        EXPECT_EQ(model.history().past.size(), past + c.steps);
    }

    // Undo takes away marks that were selected: they leave the selection.
    model.select({ box.id });
    History h = model.history();
    // Records a state without marks on top, so the selected box is gone when setHistory takes
    // over.
    h.record(EditState {});
    model.setHistory(h);
    EXPECT_TRUE(model.selection().empty());
    // Choosing a tool leaves the Select tool.
    model.setTool(Tool::arrow);
    EXPECT_FALSE(model.selecting());
}
