/*
 * Checks the HistoryView sheet against the capture store on disk, from its captions and its grid
 * to opening and clearing captures. All tests that show a view share that one store, so they begin
 * with emptyStore() and then add what they need with store() before they build the view. Clicks go
 * to the grid as mouse events at the centre of a cell, and their results are read from the view,
 * the model and the store. Thumbnails and the opening of a capture finish in the background, so
 * those results are waited for.
 */
#include "ui/historyview.h"

#include "platform/clipboard.h"
#include "store/capturehistory.h"
#include "uitest.h"

#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace UiTest;

namespace {

// An empty store in this program's own data folder.
QString emptyStore()
{
    QThreadPool::globalInstance()->waitForDone(); // captures other tests are still storing
    const auto folder = CaptureHistory::folder();
    // The folder is optional. Without one the test is marked as failed and an empty string is
    // returned, rather than reading a value that is not there.
    EXPECT_TRUE(folder);
    CaptureHistory::clear(folder);
    return folder.value_or(QString());
}

// Stores the images in the order given and returns the paths as the store lists them, newest
// first. The last image given is therefore the first path and row 0 of the grid.
QStringList store(const QList<QImage> &images)
{
    const auto folder = CaptureHistory::folder();
    QDateTime when(QDate(2025, 3, 5), QTime(14, 7, 9, 123));
    for (const QImage &image : images) {
        CaptureHistory::add(image, folder, when);
        // A minute between captures gives each its own time (14:07:09.123, 14:08:09.123 and so
        // on), so the order does not depend on how fast the test runs.
        when = when.addSecs(60);
    }
    return CaptureHistory::list(folder);
}

// The rectangle of an item is in viewport coordinates, so the point is only right for events sent
// to grid->viewport(), as clickCell does.
QPoint cellCentre(HistoryView &view, int row)
{
    auto *grid = view.findChild<QListView *>(QStringLiteral("captures"));
    return grid->visualRect(grid->model()->index(row, 0)).center();
}

void clickCell(HistoryView &view, int row)
{
    auto *grid = view.findChild<QListView *>(QStringLiteral("captures"));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(view, row));
}

} // namespace

TEST(HistoryView, captionsDropTheWordCapture)
{
    // The extension goes in either case, and so does a trailing number after a hash sign, but "-2"
    // stays. The word is dropped wherever it stands, even twice in a row, and a name without it
    // only loses its extension.
    const std::pair<const char *, const char *> cases[] = {
        { "/x/Capture 2025-03-05 14.07.09.123.png", "2025-03-05 14.07.09.123" },
        { "/x/Capture 2025-03-05 14.07.09.123 #12.png", "2025-03-05 14.07.09.123" },
        { "/x/Capture 2025-03-05 14.07.09.123-2.PNG", "2025-03-05 14.07.09.123-2" },
        { "/x/Old Capture Capture 1.png", "Old 1" },
        { "/x/plain.png", "plain" },
    };
    for (const auto &[path, caption] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(HistoryView::caption(QString::fromLatin1(path)), QString::fromLatin1(caption));
    }
}

TEST(HistoryView, emptyStoreShowsTheEmptyTextAndNoClear)
{
    emptyStore();
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    HistoryView view(model);
    view.show();
    EXPECT_TRUE(view.items().isEmpty());
    auto *text = view.findChild<QLabel *>(QStringLiteral("emptyText"));
    // A child widget counts as visible only while its window is shown, which is why the view is
    // shown before this check.
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->text(), QStringLiteral("Captures you take appear here (the last 40)."));
    EXPECT_FALSE(view.findChild<QPushButton *>(QStringLiteral("clear"))->isEnabled());
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Recent captures"));
    EXPECT_GE(view.minimumWidth(), 620);
    EXPECT_GE(view.minimumHeight(), 460);
}

// The blue picture of 90 x 400 is stored last and so sits in row 0, and its shape differs from
// both the red one and the 50 x 50 picture already in the model. Its size alone proves that the
// right capture was opened.
TEST(HistoryView, clickingACaptureOpensItAtScaleOneWithoutStoringItAgain)
{
    emptyStore();
    const QStringList paths
        = store({ filled(300, 200, Qt::red), filled(90, 400, Qt::blue) }); // newest first
    ASSERT_EQ(paths.size(), 2);

    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    ASSERT_TRUE(show(model, filled(50, 50)));
    model.setShowingHistory(true);
    HistoryView view(model);
    view.resize(700, 500);
    view.show();
    ASSERT_EQ(view.items(), paths);

    // The thumbnails of the cells in view arrive in the background, at most 240 pixels long.
    auto *grid = view.findChild<QListView *>(QStringLiteral("captures"));
    // The decoration is a null image until the thumbnail is ready, so each poll repaints the cells
    // and asks the model again.
    ASSERT_TRUE(waitUntil([&] {
        grid->viewport()->repaint();
        return !grid->model()->index(0, 0).data(Qt::DecorationRole).value<QImage>().isNull();
    }));
    const QImage thumbnail = grid->model()->index(0, 0).data(Qt::DecorationRole).value<QImage>();
    // The longer side is brought to 240 and the other follows: 90 x 240 / 400 = 54. One pixel of
    // rounding is allowed for the width.
    EXPECT_EQ(thumbnail.height(), 240);
    EXPECT_NEAR(thumbnail.width(), 54, 1);

    clickCell(view, 0);
    // The sheet closes with the click itself, before the picture has arrived in the model.
    EXPECT_FALSE(view.isVisible());
    ASSERT_TRUE(waitUntil([&] { return model.base()->size() == QSize(90, 400); }));
    EXPECT_DOUBLE_EQ(model.scale(), 1);
    EXPECT_FALSE(model.remember());
    // A capture stored by mistake would be written in the thread pool. Waiting for the pool makes
    // it show up in the count below.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(CaptureHistory::list(CaptureHistory::folder()).size(), 2); // not stored again
}

TEST(HistoryView, captureGoneFromDiskOnlyClosesTheSheet)
{
    emptyStore();
    const QStringList paths = store({ filled(80, 60) });
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    ASSERT_TRUE(show(model, filled(50, 50)));
    model.setMessage(QStringLiteral("Kept."));
    HistoryView view(model);
    view.show();
    ASSERT_EQ(view.items().size(), 1);
    // Removed only after the view has listed it, so the grid still offers a cell whose file is
    // gone.
    ASSERT_TRUE(QFile::remove(paths.first()));

    clickCell(view, 0);
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(model.base()->size(), QSize(50, 50));
    EXPECT_EQ(model.message(), QStringLiteral("Kept."));
}

// The question must be asked before anything is deleted, and it names the number of captures it is
// about.
TEST(HistoryView, clearAsksFirstThenEmptiesTheStoreAndTheGrid)
{
    emptyStore();
    const QStringList paths = store({ filled(80, 60), filled(81, 60), filled(82, 60) });
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    HistoryView view(model);
    view.show();
    ASSERT_EQ(view.items().size(), 3);
    auto *clear = view.findChild<QPushButton *>(QStringLiteral("clear"));
    ASSERT_TRUE(clear->isEnabled());

    // Asked first: a No keeps everything.
    QStringList asked;
    bool answer = false;
    // `answer` is captured by reference, so the same replacement says No on the first click and
    // Yes on the second, while `asked` collects the questions.
    view.setConfirm([&](QWidget *, const QString &question) {
        asked << question;
        return answer;
    });
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList { QStringLiteral("Delete all 3 recent captures?") });
    EXPECT_EQ(view.items().size(), 3);
    for (const QString &path : paths)
        EXPECT_TRUE(QFile::exists(path));

    answer = true;
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(view.isVisible()); // the sheet stays
    EXPECT_TRUE(view.items().isEmpty());
    EXPECT_TRUE(view.findChild<QLabel *>(QStringLiteral("emptyText"))->isVisible());
    EXPECT_FALSE(clear->isEnabled());
    // The files themselves have to be gone; an empty grid alone would not prove that.
    for (const QString &path : paths)
        EXPECT_FALSE(QFile::exists(path));
}

TEST(HistoryView, gridFitsAsManyColumnsAsTheWidthAllows)
{
    emptyStore();
    // Six captures fill a whole row even at the greatest width tried: seven columns would need 7 x
    // 150 + 6 x 12 = 1122 pixels.
    store({ filled(80, 60), filled(81, 60), filled(82, 60), filled(83, 60), filled(84, 60),
        filled(85, 60) });
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    HistoryView view(model);
    auto *grid = view.findChild<QListView *>(QStringLiteral("captures"));
    for (const int width : { 620, 800, 1000 }) {
        SCOPED_TRACE(width);
        view.resize(width, 500);
        view.show();
        // Lets the resize reach the grid, so that the viewport width and the cell size measured
        // next belong together.
        QCoreApplication::processEvents();
        const int available = grid->viewport()->width();
        // Cells that add up to exactly the viewport width do not count as fitting, hence the one
        // pixel taken off: with 600 available and cells of 200 this gives 2, not 3.
        const int columns = (available - 1) / grid->gridSize().width();
        // Columns of at least 150 with 12 between them fit; one more would not.
        EXPECT_LE(columns * 150 + (columns - 1) * 12, available);
        // For example, with 600 available three columns need 474 and four need 636, so three is
        // the only count that passes both checks.
        EXPECT_GT((columns + 1) * 150 + columns * 12, available);
        const QRect first = grid->visualRect(grid->model()->index(0, 0));
        const QRect last = grid->visualRect(grid->model()->index(columns - 1, 0));
        EXPECT_EQ(first.top(), last.top()); // a whole row
    }
}
