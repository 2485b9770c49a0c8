// Capture logic without a display: the geometry, the front-window filter, the picker's pixel
// mapping, the views' drawing, and the flows against a scripted desktop.
#include "capture/areapicker.h"
#include "capture/areapickerview.h"
#include "capture/capturekind.h"
#include "capture/countdownview.h"
#include "capture/geometry.h"
#include "capture/grabbing.h"
#include "capture/selftimer.h"
#include "capture/settle.h"
#include "capture/thumbnail.h"
#include "capture/thumbnailview.h"
#include "desktoptools.h"
#include "support/fakes.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

using Platform::Screen;
using Platform::WindowInfo;

namespace {

// The frame is in points. The available part leaves out 25 points at the top and 40 at the bottom,
// so the left screen's is (0, 25, 1440, 835). The pixel rectangle scales the size but keeps the
// point origin unscaled.
Screen makeScreen(const QString &name, QRect frame, double scale)
{
    return { name, frame, frame.adjusted(0, 25, 0, -40), scale,
        QRect(frame.topLeft(), (QSizeF(frame.size()) * scale).toSize()) };
}

// Two screens side by side in points; the right one has 2 pixels per point. In pixels the
// right one starts where the left one ends (Qt keeps each screen's origin).
const Screen left = makeScreen("left", { 0, 0, 1440, 900 }, 1);
// In pixels this screen is (1440, 0, 1440, 900): twice its 720 x 450 points, starting at the same
// 1440. Pixel column 1600 is therefore 80 points into it. Tests that mix points and pixels depend
// on both screens meeting at 1440 in either unit.
const Screen right = makeScreen("right", { 1440, 0, 720, 450 }, 2);

// Points as the picker sees them; colours that tell every pixel apart.
QImage patterned(QSize size)
{
    // RGB32 has no transparency, so a pixel read back with pixel() compares equal to a qRgb()
    // value, whose alpha is 255.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Red and green repeat after 256 pixels, and blue counts which 256-pixel tile the pixel is
        // in. Colours stay unique up to 2048 columns, because the row tile is multiplied by 8:
        // (300, 10) gives (44, 10, 1) and (44, 10) gives (44, 10, 0). The largest picture made
        // here, 1440 x 900, is well within that.
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256 + y / 256 * 8) % 256));
    }
    return image;
}

// The position is given as both local and global, so the window counts as lying at the origin.
// sendEvent() delivers before it returns, so a test can check the result on the next line without
// running the event loop.
void press(QWindow &window, QPointF at)
{
    QMouseEvent event(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&window, &event);
}
// A move is caused by no button, but it reports the left one as held. That is what marks it as
// part of a drag rather than a hover.
void move(QWindow &window, QPointF to)
{
    QMouseEvent event(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&window, &event);
}
// The button that caused the event is the left one, while the set still held is empty, as Qt
// reports it once the last button is up.
void release(QWindow &window, QPointF at)
{
    QMouseEvent event(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&window, &event);
}
// Returns whether the event was still accepted after delivery. Key events start out accepted and
// QWindow's own handler ignores them, so false means that nothing took the key. Application-wide
// event filters see the event too, even when the window given is not a picker.
bool key(QWindow &window, int code)
{
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
    return event.isAccepted();
}

// A fresh fake desktop with two screens, a grabber and a thumbnail that counts its clicks.
struct FakeServices
{
    FakeDesktop desktop;
    FakeGrabber grabber;
    int opened = 0;
    // Members are built in the order they are declared, so the desktop must stay above the
    // thumbnail that is given it. They are destroyed in reverse, which keeps the desktop alive
    // longer than the thumbnail.
    Thumbnail thumbnail { desktop, [this] { ++opened; } };
    FakeServices()
    {
        // The thumbnail already exists when this runs. The screens are filled in afterwards,
        // before a test can show anything.
        desktop.screenList = { left, right };
        desktop.primary = left;
    }
    ~FakeServices()
    {
        thumbnail.close();
        // Runs deletions queued with deleteLater() now, while the fake desktop and grabber still
        // exist. Without it, windows from one test could live on into the next one's event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST(CaptureError, describesEachFailureForTheAlert)
{
    EXPECT_EQ(errorDescription(CaptureError::noDisplay), "No screen was found to capture.");
    EXPECT_EQ(errorDescription(CaptureError::noWindow), "No window was found in front to capture.");
    // A failure holds either one of the known errors or a text of its own. The known error is
    // turned into its sentence, and without one the text is passed on as it stands.
    EXPECT_EQ((CaptureFailure { CaptureError::noWindow, {} }).description(),
        "No window was found in front to capture.");
    EXPECT_EQ((CaptureFailure { std::nullopt, "The X server said no." }).description(),
        "The X server said no.");
}

TEST(Geometry, mostOverlappedPicksTheLargestPositiveIntersection)
{
    // The two squares share the edge x = 100. A rectangle 20 wide starting at 95 has 5 on the
    // first and 15 on the second, and one starting at 90 has 10 on both.
    const std::vector<QRectF> two { { 0, 0, 100, 100 }, { 100, 0, 100, 100 } };
    struct OverlapCase
    {
        const char *name;
        QRectF rect;
        std::vector<QRectF> rects;
        std::optional<std::size_t> expected;
    };
    // An intersection counts only if it has an area, so shared edges, shared corners and
    // zero-width lines give no index. Ties go to the lower index, which the swapped list proves:
    // there index 0 is the right-hand square. The negative width is normalised first: from 115
    // with width -20 it covers 95 to 115, so 15 of its 20 are on the second.
    const OverlapCase cases[] = {
        { "no rectangles", { 0, 0, 10, 10 }, {}, std::nullopt },
        { "touching along an edge", { 100, 10, 50, 50 }, { { 0, 0, 100, 100 } }, std::nullopt },
        { "touching at a corner", { 100, 100, 5, 5 }, { { 0, 0, 100, 100 } }, std::nullopt },
        { "far away", { 500, 500, 5, 5 }, two, std::nullopt },
        { "a line has no area", { 50, 10, 0, 50 }, two, std::nullopt },
        { "inside the second", { 120, 10, 10, 10 }, two, 1 },
        { "larger part on the second", { 95, 0, 20, 10 }, two, 1 },
        { "equal parts: the first listed", { 90, 0, 20, 10 }, two, 0 },
        { "equal parts, listed the other way", { 90, 0, 20, 10 }, { two[1], two[0] }, 0 },
        { "a later equal one does not replace", { 0, 0, 10, 10 },
            { { 0, 0, 5, 10 }, { 5, 0, 5, 10 } }, 0 },
        { "a later larger one does", { 0, 0, 10, 10 }, { { 0, 0, 4, 10 }, { 4, 0, 6, 10 } }, 1 },
        { "given with a negative size", { 115, 10, -20, 10 }, two, 1 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Geometry::mostOverlapped(c.rect, c.rects), c.expected);
    }
}

// The pointer is in points. The primary is a fallback and has no say while the pointer is on a
// screen, so several cases pass a primary that differs from the expected screen.
TEST(Grabbing, screenUnderThePointerElseThePrimary)
{
    const std::vector<Screen> screens { left, right };
    struct PointerCase
    {
        const char *name;
        QPoint pointer;
        std::optional<Screen> primary;
        std::optional<QString> expected;
    };
    // A 1440-point screen starting at 0 ends at column 1439, and 1440 already belongs to its
    // neighbour. The point (1500, 600) is within the right screen's columns but below its 450
    // points, so the primary decides.
    const PointerCase cases[] = {
        { "on the first", { 10, 10 }, left, "left" },
        { "on the second", { 1500, 100 }, left, "right" },
        { "last point of the first", { 1439, 899 }, left, "left" },
        { "first point of the second", { 1440, 0 }, left, "right" },
        { "below the second, off every screen", { 1500, 600 }, right, "right" },
        { "off every screen, no primary", { -5, -5 }, std::nullopt, std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto screen = Grabbing::screenUnder(c.pointer, screens, c.primary);
        // An ASSERT that fails leaves the test at once, which keeps the lines below from reading
        // an empty optional.
        ASSERT_EQ(screen.has_value(), c.expected.has_value());
        if (screen) {
            EXPECT_EQ(screen->name, *c.expected);
        }
    }
    EXPECT_FALSE(Grabbing::screenUnder({ 0, 0 }, {}, std::nullopt));
}

TEST(Grabbing, screenContainingUsesTheLargerPartInPixels)
{
    const std::vector<Screen> screens { left, right };
    struct ContainCase
    {
        const char *name;
        QRect pixels;
        std::optional<std::size_t> expected;
    };
    // Widths in pixels decide here. From 1000 to 1500, 440 are on the left and 60 on the right;
    // from 1400 to 1900 it is 40 and 460. From 1340 to 1540 both get 100, and the first listed
    // wins. Overlapping no screen gives no index, with no fallback to a primary.
    const ContainCase cases[] = {
        { "mostly left", { 1000, 100, 500, 300 }, 0 },
        { "mostly right", { 1400, 100, 500, 300 }, 1 },
        { "split evenly: the first listed", { 1340, 100, 200, 300 }, 0 },
        { "below both", { 0, 2000, 100, 100 }, std::nullopt },
        { "touching the left edge only", { -100, 0, 100, 100 }, std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Grabbing::screenIndexContaining(c.pixels, screens), c.expected);
    }
    EXPECT_FALSE(Grabbing::screenIndexContaining({ 0, 0, 10, 10 }, {}));
}

TEST(Grabbing, frontWindowFilter)
{
    const std::vector<Screen> screens { left, right };
    // Two ways to recognise our own windows: the process id 4242 and a list of window ids holding
    // 77. The second matters for windows that report no process id.
    const Grabbing::Own own { 4242, { 77 } };
    // This window passes the filter. Each case below changes a copy of it, so a rejection can be
    // traced to the named change.
    WindowInfo base;
    base.id = 10;
    base.pid = 300;
    base.ordinary = true;
    base.mapped = true;
    base.appName = "XTerm";
    base.title = "bash";
    base.pixels = { 100, 100, 400, 300 };
    // Copies the base, lets the given function alter the copy and returns it. The base stays as it
    // was, so the cases don't affect one another.
    const auto with = [&](auto change) {
        WindowInfo w = base;
        change(w);
        return w;
    };
    struct FilterCase
    {
        const char *name;
        WindowInfo window;
        bool qualifies;
    };
    // Both sides must be more than 60 points, so 60 fails and 61 passes. The limit is in points
    // while windows are measured in pixels: on the right screen 120 pixels are 60 points and fail,
    // 122 are 61 and pass. A process id of -1 means none is known, which alone does not disqualify
    // a window. Opacity rejects at exactly 0, and one of class or title is enough.
    const FilterCase cases[] = {
        { "an ordinary window of another application", base, true },
        { "a dock, menu or tooltip", with([](auto &w) { w.ordinary = false; }), false },
        { "ours by process id", with([](auto &w) { w.pid = 4242; }), false },
        { "ours by window id, no process id", with([](auto &w) { w.pid = -1, w.id = 77; }), false },
        { "no process id, not ours", with([](auto &w) { w.pid = -1; }), true },
        { "not mapped", with([](auto &w) { w.mapped = false; }), false },
        { "fully transparent", with([](auto &w) { w.opacity = 0; }), false },
        { "nearly transparent", with([](auto &w) { w.opacity = 0.01; }), true },
        { "no class, no title", with([](auto &w) { w.appName.clear(), w.title.clear(); }), false },
        { "a title only", with([](auto &w) { w.appName.clear(); }), true },
        { "a class only", with([](auto &w) { w.title.clear(); }), true },
        { "60 x 300 points", with([](auto &w) {
             w.pixels.setSize({ 60, 300 });
         }),
            false },
        { "300 x 60 points", with([](auto &w) {
             w.pixels.setSize({ 300, 60 });
         }),
            false },
        { "61 x 61 points", with([](auto &w) {
             w.pixels.setSize({ 61, 61 });
         }),
            true },
        { "120 pixels is 60 points on the right screen", with([](auto &w) {
             w.pixels = { 1600, 100, 120, 400 };
         }),
            false },
        { "122 pixels is 61 points on the right screen", with([](auto &w) {
             w.pixels = { 1600, 100, 122, 122 };
         }),
            true },
        { "on no screen", with([](auto &w) { w.pixels.moveTo(5000, 5000); }), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Grabbing::qualifies(c.window, own, screens), c.qualifies);
    }

    // Front to back: one of ours, one too narrow, then two that qualify. The answer is index 2,
    // the first of those two, and cutting the list after the second leaves nothing to choose.
    const std::vector<WindowInfo> frontToBack {
        with([](auto &w) { w.id = 77; }),
        with([](auto &w) {
            w.id = 11, w.pixels.setSize({ 60, 300 });
        }),
        with([](auto &w) { w.id = 12; }),
        with([](auto &w) { w.id = 13; }),
    };
    EXPECT_EQ(Grabbing::frontWindowIndex(frontToBack, own, screens), 2u);
    EXPECT_FALSE(Grabbing::frontWindowIndex({ frontToBack[0], frontToBack[1] }, own, screens));
}

TEST(AreaPicker, mapsPointsToPixelsRoundingOutwards)
{
    struct RoundCase
    {
        const char *name;
        QRectF points;
        double scale;
        std::optional<QRect> expected;
    };
    // The edges are scaled first, then left and top round down and right and bottom round up. At
    // scale 1, 10.3 to 20.5 becomes 10 to 21, so 11 wide; rounding the width of 10.2 alone could
    // lose a column. The four-pixel minimum applies after rounding, which is why 3.9 passes and
    // 1.5 points at scale 2 do not.
    const RoundCase cases[] = {
        { "100 x 50 points at 2", { 10, 20, 100, 50 }, 2, QRect(20, 40, 200, 100) },
        { "the same dragged the other way", { 110, 70, -100, -50 }, 2, QRect(20, 40, 200, 100) },
        { "fractions widen outwards", { 10.3, 20.6, 10.2, 5.1 }, 1, QRect(10, 20, 11, 6) },
        { "half points at 2 are whole pixels", { 10.5, 20.5, 2.5, 3 }, 2, QRect(21, 41, 5, 6) },
        { "1.5 points at 2 is 3 pixels: too small", { 10, 10, 1.5, 40 }, 2, std::nullopt },
        { "4 x 4 pixels is enough", { 0, 0, 4, 4 }, 1, QRect(0, 0, 4, 4) },
        { "3.9 wide grows to 4", { 0, 0, 3.9, 4 }, 1, QRect(0, 0, 4, 4) },
        { "3 x 100 is too narrow", { 0, 0, 3, 100 }, 1, std::nullopt },
        { "a click", { 50, 50, 0, 0 }, 2, std::nullopt },
        { "110 x 1.1 is 121, not 122", { 0, 0, 110, 110 }, 1.1, QRect(0, 0, 121, 121) },
        { "no scale", { 0, 0, 100, 100 }, 0, std::nullopt },
        { "not a number", { 0, 0, qQNaN(), 100 }, 1, std::nullopt },
        { "beyond every screen", { 0, 0, 1e300, 100 }, 1, std::nullopt },
    };
    // Three cases guard the arithmetic. In floating point 110 x 1.1 comes out slightly above 121,
    // so plain rounding up would give 122. A NaN or 1e300 has no int value to convert to, so such
    // input must give no rectangle, as must a scale of 0.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AreaPicker::pixelRect(c.points, c.scale), c.expected);
    }
}

TEST(AreaPickerView, sizeLabelInPicturePixelsAboveTheSelection)
{
    struct LabelCase
    {
        const char *name;
        QRectF selection;
        double scale;
        QString text;
        QPointF origin;
    };
    // The label shows the size after outward rounding: 30 to 130.9 covers 101 pixels, not 100. Its
    // origin is in points, 24 above the selection with the same left edge, and stops at the top of
    // the view: a selection at y = 10 gives 0, not -14. The text has no four-pixel minimum, so "1
    // x 1" appears for an area too small to pick.
    const LabelCase cases[] = {
        { "room above", { 30, 100, 100, 50 }, 1, "100 x 50", { 30, 76 } },
        { "fractions: the pixels the picture gets", { 30, 100, 100.9, 50.2 }, 1, "101 x 51",
            { 30, 76 } },
        { "two pixels per point", { 10, 100, 300, 200 }, 2, "600 x 400", { 10, 76 } },
        { "less than 24 points below the top", { 30, 10, 5, 5 }, 1, "5 x 5", { 30, 0 } },
        { "exactly 24 below", { 0, 24, 0.5, 1 }, 1, "1 x 1", { 0, 0 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AreaPickerView::sizeText(c.selection, c.scale), c.text);
        EXPECT_EQ(AreaPickerView::labelOrigin(c.selection), c.origin);
    }
}

TEST(AreaPickerView, dimsAllButTheSelectionAndOutlinesIt)
{
    // A screen of 400 x 200 points at 2 pixels per point.
    const QImage picture = patterned({ 800, 400 });
    AreaPickerView view(picture);
    view.resize(400, 200);

    // The image has 800 x 400 device pixels and a ratio of 2, so the view paints in its 400 x 200
    // points while the checks read device pixels. Point coordinates must be doubled before they
    // are passed to pixel().
    const auto render = [&] {
        QImage out(800, 400, QImage::Format_RGB32);
        out.setDevicePixelRatio(2);
        QPainter painter(&out);
        view.render(painter, QSizeF(400, 200));
        return out;
    };
    // The reference for the dimmed parts: the same picture with the dim colour painted over it in
    // one go. The unnamed painter is destroyed at the end of the statement, so the painting has
    // ended before the copy is read.
    QImage dimmed = picture.copy();
    QPainter(&dimmed).fillRect(dimmed.rect(), AreaPickerView::dim());

    const QImage hinted = render();
    // Counts pixels of the label colour along device row 120, which is y = 60 points. Looking for
    // that colour anywhere in the row keeps the check independent of the hint's width and font.
    int hintPixels = 0;
    for (int x = 0; x < 800; ++x)
        hintPixels += hinted.pixel(x, 120) == AreaPickerView::label().rgb();
    EXPECT_GT(hintPixels, 0) << "no hint around y = 60 points";
    EXPECT_EQ(hinted.pixel(10, 390), dimmed.pixel(10, 390));

    press(view, { 300, 180 });
    move(view, { 100, 100 }); // dragged up and to the left
    ASSERT_TRUE(view.selection());
    // The corner dragged to becomes the top left, so the size is positive: 200 x 80 points. In
    // device pixels the selection covers columns 200 to 599 and rows 200 to 359.
    EXPECT_EQ(*view.selection(), QRectF(100, 100, 200, 80));
    const QImage selected = render();
    struct PixelCase
    {
        const char *name;
        QPoint at; // device pixels
        QRgb expected;
    };
    // The samples sit on both sides of those limits: column 200 and row 359 are the first and last
    // taken and must be undimmed. They also keep clear of the magnifier, which covers columns 248
    // to 512 and rows 0 to 264 in device pixels.
    const PixelCase cases[] = {
        // (The magnifier sits beside the pointer, at (124, 0) to (256, 132) points.)
        { "inside the hole", { 560, 300 }, picture.pixel(560, 300) },
        { "just inside the far corner", { 596, 356 }, picture.pixel(596, 356) },
        { "outside, left", { 100, 300 }, dimmed.pixel(100, 300) },
        { "outside, below", { 700, 380 }, dimmed.pixel(700, 380) },
        { "the first pixel taken, left", { 200, 300 }, picture.pixel(200, 300) },
        { "the last row taken", { 560, 359 }, picture.pixel(560, 359) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selected.pixel(c.at), c.expected);
    }
    // The border: one device pixel just outside, black or white wherever it is.
    for (const QPoint at :
        { QPoint(199, 300), QPoint(600, 300), QPoint(560, 199), QPoint(560, 360) }) {
        SCOPED_TRACE(at.x() * 1000 + at.y());
        // The four points are one pixel beyond the left, right, top and bottom edges: 199, 600,
        // 199 and 360. The border must lie outside, because a line drawn inside would cover pixels
        // that the capture takes. Both colours are accepted, so the check does not depend on where
        // a pattern starts.
        const QRgb border = selected.pixel(at);
        EXPECT_TRUE(border == qRgb(0, 0, 0) || border == qRgb(255, 255, 255));
    }
    int hintLeft = 0;
    for (int x = 0; x < 800; ++x)
        hintLeft += selected.pixel(x, 120) == AreaPickerView::label().rgb();
    // The label starts at 76 points, so row 154 is two device pixels below its top edge. The
    // columns start at 200, the selection's left edge, and 200 to 247 are free of the magnifier.
    int labelPixels = 0;
    for (int x = 200; x < 300; ++x) // the size label at y = 100 − 24 points
        labelPixels += selected.pixel(x, 2 * 76 + 2) == AreaPickerView::label().rgb();
    EXPECT_EQ(hintLeft, 0) << "the hint stays while selecting";
    EXPECT_GT(labelPixels, 0) << "no size label above the selection";
}

// The magnifier beside the pointer shows the pixels under it enlarged, the one under the pointer
// in the middle, and flips to stay on the view near its right and bottom edges.
TEST(AreaPickerView, magnifierShowsThePixelsUnderThePointer)
{
    const QImage picture = patterned({ 800, 400 }); // 400 x 200 points at 2 pixels per point
    AreaPickerView view(picture);
    view.resize(400, 200);
    // A move with no button held is a hover, so the magnifier must follow the pointer before a
    // drag has begun. The point (30.25, 20.25) doubles to (60.5, 40.5), the middle of picture
    // pixel (60, 40), which keeps the expected pixel clear of rounding.
    QMouseEvent hover(QEvent::MouseMove, QPointF(30.25, 20.25), QPointF(30.25, 20.25), Qt::NoButton,
        Qt::NoButton, {});
    QCoreApplication::sendEvent(&view, &hover);
    ASSERT_EQ(view.pointer(), QPointF(30.25, 20.25));

    QImage out(800, 400, QImage::Format_RGB32);
    out.setDevicePixelRatio(2);
    {
        QPainter painter(&out);
        view.render(painter, QSizeF(400, 200));
    }
    const QRectF box = AreaPickerView::magnifierBox(*view.pointer(), QSizeF(400, 200));
    // The box starts 24 points to the right of and below the pointer, so it does not cover what is
    // being pointed at.
    EXPECT_EQ(box.topLeft(), QPointF(54.25, 44.25));
    const double cell = AreaPickerView::magnifierSize / AreaPickerView::magnifiedPixels;
    const int half = AreaPickerView::magnifiedPixels / 2;
    // Picture pixel (60, 40) is under the pointer; the cell two to its right shows (62, 40).
    const auto cellCentre = [&](int dx) {
        return ((box.topLeft() + QPointF((half + dx + 0.5) * cell, (half + 0.5) * cell)) * 2)
            .toPoint();
    };
    EXPECT_EQ(out.pixel(cellCentre(0)), picture.pixel(60, 40));
    EXPECT_EQ(out.pixel(cellCentre(2)), picture.pixel(62, 40));

    // With the pointer 10 points from both edges, the box has to end to the left of and above it,
    // and still not start above the view.
    const QRectF flipped = AreaPickerView::magnifierBox({ 390, 190 }, QSizeF(400, 200));
    EXPECT_LE(flipped.right(), 390);
    EXPECT_LE(flipped.bottom(), 190);
    EXPECT_GE(flipped.top(), 0);
}

class AreaPickerPick : public ::testing::Test
{
protected:
    FakeServices services;
    // Two levels of optional tell two things apart. The outer one is empty until the callback has
    // run, and the inner one is empty when the pick ended without a rectangle. A cancelled pick
    // therefore still counts as answered.
    std::optional<std::optional<QRect>> answer;
    int answers = 0;
    QPointer<AreaPickerView> overlay; // deleted soon after the pick ends
    // A plain pointer to the same window, used after the pick to look it up among the closed
    // overlays. The QPointer becomes null once the view is deleted, so it can't serve for that,
    // and this one must not be dereferenced then.
    QWindow *shown = nullptr;
    bool returned = false;

    // Starts a pick on the right screen (720 x 450 points, 2 pixels per point).
    void start()
    {
        returned = false;
        // The picture has 1440 x 900 pixels, the right screen's pixel size, so the scale of 2 fits
        // it. The callback checks the flag to prove that the answer comes later and not from
        // inside pick(), where a caller may not be ready for it.
        AreaPicker::pick(
            services.desktop, patterned({ 1440, 900 }), right, [&, this](std::optional<QRect> r) {
                EXPECT_TRUE(returned) << "answered before pick() returned";
                answer = r;
                ++answers;
            });
        returned = true;
        // A failing ASSERT in here leaves start() and not the test that called it. The count of
        // one holds because a test that picks repeatedly empties the list first.
        ASSERT_EQ(services.desktop.overlays.size(), 1);
        shown = services.desktop.overlays.front();
        overlay = qobject_cast<AreaPickerView *>(shown);
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->size(), right.frame.size());
    }
    bool finished()
    {
        return waitUntil([&] { return answer.has_value(); }, 2000);
    }
};

TEST_F(AreaPickerPick, answersTheDraggedRectangleInPicturePixels)
{
    struct DragCase
    {
        const char *name;
        QPointF from, to;
        std::optional<QRect> expected;
    };
    // Points double to pixels: (10, 20) to (110, 70) becomes (20, 40, 200, 100) in either
    // direction. A drag beyond the screen is cut to its 720 x 450 points: 700 to 720 and 400 to
    // 450 remain, giving (1400, 800, 40, 100). A width of 1.5 points is 3 pixels, below the
    // minimum, and is answered like a cancel.
    const DragCase cases[] = {
        { "down and right", { 10, 20 }, { 110, 70 }, QRect(20, 40, 200, 100) },
        { "up and left", { 110, 70 }, { 10, 20 }, QRect(20, 40, 200, 100) },
        { "a click", { 50, 50 }, { 50, 50 }, std::nullopt },
        { "1.5 points wide", { 10, 10 }, { 11.5, 100 }, std::nullopt },
        { "past the screen's edge", { 700, 400 }, { 900, 600 }, QRect(1400, 800, 40, 100) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all rounds of the loop. Without the reset, finished() would be
        // satisfied by the previous answer, and start() would find more than one overlay.
        answer.reset();
        answers = 0;
        services.desktop.overlays.clear();
        start();
        press(*overlay, c.from);
        if (c.to != c.from)
            move(*overlay, c.to);
        release(*overlay, c.to);
        ASSERT_TRUE(finished());
        EXPECT_EQ(*answer, c.expected);
        EXPECT_TRUE(services.desktop.closedOverlays.contains(shown));
        // Later ways of finishing change nothing.
        services.desktop.deactivate();
        // The pick has ended, and the switch of application just simulated is a second reason to
        // end it. The short pause runs the event loop, so a second answer waiting in the queue
        // would arrive and be counted.
        pause(20);
        EXPECT_EQ(answers, 1);
    }
}

TEST_F(AreaPickerPick, escCancelsAndOtherKeysPassThrough)
{
    start();
    // The picker leaves other keys unaccepted and stays up, and the pause below gives a wrongly
    // queued answer time to show.
    EXPECT_FALSE(key(*overlay, Qt::Key_A)) << "swallowed a key that is not Esc";
    pause(50);
    EXPECT_FALSE(answer);
    EXPECT_TRUE(overlay->isVisible());

    press(*overlay, { 10, 10 });
    move(*overlay, { 200, 200 });
    EXPECT_TRUE(key(*overlay, Qt::Key_Escape));
    // The overlay must be closed by the time the key event returns, before the answer is waited
    // for. A later capture would otherwise risk having the overlay in it.
    EXPECT_TRUE(services.desktop.closedOverlays.contains(shown)) << "still up after Esc";
    // Finishing the drag the Esc interrupted answers nothing more.
    if (overlay)
        release(*overlay, { 200, 200 });
    ASSERT_TRUE(finished());
    EXPECT_EQ(*answer, std::nullopt);
    pause(20);
    EXPECT_EQ(answers, 1);
}

TEST_F(AreaPickerPick, switchingToAnotherApplicationCancels)
{
    start();
    press(*overlay, { 10, 10 });
    move(*overlay, { 200, 200 });
    // The selection at this moment is large enough to be a valid answer, so an empty result shows
    // that losing the application discards the drag and does not accept it.
    services.desktop.deactivate();
    ASSERT_TRUE(finished());
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_TRUE(services.desktop.closedOverlays.contains(shown));
    // The view is deleted with deleteLater(), so it may still exist when the answer arrives.
    // Running the queued deletions here makes the check of the QPointer independent of timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(overlay) << "the overlay is kept after the pick";
}

// A pick that starts before the last picker's view is deleted (its deleteLater not yet run), or
// while it is still up: a key sent to another window reaches the newest picker once, and never
// bounces between the two pickers' keyboard filters.
TEST(AreaPickerBackToBack, aKeyReachesTheNewestPickerOnce)
{
    struct BackToBackCase
    {
        const char *name;
        bool finishFirst;
    };
    const BackToBackCase cases[] = {
        { "the first finished, its view not yet deleted", true },
        { "the first still up", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Services and answer lists are new for each round. The callbacks hold references to the
        // lists, so both answers are waited for below before the lists go out of scope.
        FakeServices services;
        std::vector<std::optional<QRect>> firstAnswers, secondAnswers;
        AreaPicker::pick(services.desktop, patterned({ 1440, 900 }), right,
            [&](std::optional<QRect> r) { firstAnswers.push_back(r); });
        ASSERT_EQ(services.desktop.overlays.size(), 1);
        QPointer<QWindow> first = services.desktop.overlays.front();
        if (c.finishFirst) {
            ASSERT_TRUE(key(*first, Qt::Key_Escape));
        }
        // No event loop in between: the first view is still there.
        AreaPicker::pick(services.desktop, patterned({ 1440, 900 }), right,
            [&](std::optional<QRect> r) { secondAnswers.push_back(r); });
        ASSERT_EQ(services.desktop.overlays.size(), 2);
        ASSERT_TRUE(first);
        // A window that belongs to neither picker. A key sent to it can end a pick only through a
        // filter that watches the whole application, which is what this test exercises.
        QWindow other;
        key(other, Qt::Key_A);
        EXPECT_TRUE(secondAnswers.empty()) << "a key other than Esc ended the pick";
        EXPECT_TRUE(key(other, Qt::Key_Escape));
        ASSERT_TRUE(waitUntil([&] { return !secondAnswers.empty(); }, 2000));
        EXPECT_EQ(secondAnswers.front(), std::nullopt);
        EXPECT_TRUE(services.desktop.closedOverlays.contains(services.desktop.overlays.back()));
        if (!c.finishFirst)
            services.desktop.deactivate();
        // In the round where the first picker was left up, Esc went to the second alone, so it
        // takes the switch of application to end the first. In the other round its answer is
        // already on the way from its own Esc.
        ASSERT_TRUE(waitUntil([&] { return !firstAnswers.empty(); }, 2000));
        pause(20);
        EXPECT_EQ(firstAnswers.size(), 1u);
        EXPECT_EQ(secondAnswers.size(), 1u);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(first);
    }
}

TEST(Thumbnail, sizeFollowsThePictureWithinLimits)
{
    struct SizeCase
    {
        const char *name;
        QSize picture;
        double height;
    };
    // The width is fixed at 220 points and the height follows the picture: 220 x 1800 / 2880 =
    // 137.5. The result is held between 60 and 170, so 22 is raised and 2200 lowered. Pictures
    // without width or height get 170 and must not cause a division by zero.
    const SizeCase cases[] = {
        { "a wide strip: raised to 60", { 1000, 100 }, 60 },
        { "a tall strip: lowered to 170", { 100, 1000 }, 170 },
        { "16:10", { 2880, 1800 }, 137.5 },
        { "no width", { 0, 500 }, 170 },
        { "nothing at all", { 0, 0 }, 170 },
        { "one pixel", { 1, 1 }, 170 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(Thumbnail::heightFor(c.picture), c.height);
    }
    // The frame sits in the bottom right corner of the available area, 20 points from both edges:
    // 1440 - 220 - 20 = 1200 across and 860 - 60 - 20 = 780 down. The second case shows that the
    // area's own origin is added, 1440 here.
    EXPECT_EQ(
        Thumbnail::frameFor({ 1000, 100 }, QRect(0, 25, 1440, 835)), QRectF(1200, 780, 220, 60));
    EXPECT_EQ(Thumbnail::frameFor({ 2880, 1800 }, QRect(1440, 0, 720, 410)),
        QRectF(1920, 252.5, 220, 137.5));
}

TEST(ThumbnailView, fillsTheBoxAndCutsTheOverflow)
{
    // Red and blue ends around a green middle.
    const auto banded = [](QSize size, bool across) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::green);
        QPainter painter(&image);
        const QRect first = across ? QRect(0, 0, size.width() / 5, size.height())
                                   : QRect(0, 0, size.width(), size.height() / 5);
        painter.fillRect(first, Qt::red);
        painter.fillRect(across ? first.translated(size.width() - first.width(), 0)
                                : first.translated(0, size.height() - first.height()),
            Qt::blue);
        return image;
    };
    struct FillCase
    {
        const char *name;
        QImage picture;
    };
    // The 1000 x 100 picture grows by 0.6 to 600 x 60, and the box shows the middle 220 of it,
    // source columns 317 to 683. The tall one grows by 2.2 and shows about 77 of its 1000 rows.
    // Both ranges lie within the green part.
    const FillCase cases[] = {
        { "wide: cut at the sides", banded({ 1000, 100 }, true) },
        { "tall: cut at the top and bottom", banded({ 100, 1000 }, false) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const double height = Thumbnail::heightFor(c.picture.size());
        ThumbnailView view(c.picture);
        QImage out(220, int(height), QImage::Format_RGB32);
        // A black background exposes gaps: if the picture were fitted inside the box with bars,
        // the corner samples would read black and not green.
        out.fill(Qt::black);
        QPainter painter(&out);
        view.render(painter, QSizeF(220, height));
        painter.end();
        EXPECT_EQ(out.pixel(2, 2), qRgb(0, 255, 0));
        EXPECT_EQ(out.pixel(217, 2), qRgb(0, 255, 0));
        EXPECT_EQ(out.pixel(110, out.height() - 2), AreaPickerView::label().rgb())
            << "no caption bar along the bottom";
    }
}

TEST(Thumbnail, newerReplacesOlderAndClickOpensTheEditor)
{
    FakeServices services;
    Thumbnail &thumbnail = services.thumbnail;
    const QImage picture = patterned({ 400, 300 });

    // With no screen given, the thumbnail goes to the primary one, the left screen here.
    thumbnail.show(picture, std::nullopt);
    QPointer<QWindow> first = thumbnail.current();
    ASSERT_TRUE(first);
    ASSERT_EQ(services.desktop.panels.size(), 1u);
    EXPECT_EQ(services.desktop.panels[0].second,
        Thumbnail::frameFor(picture.size(), left.available).toRect())
        << "not on the primary screen";

    thumbnail.show(picture, right);
    QPointer<QWindow> second = thumbnail.current();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    // The older window may be already deleted or just hidden, depending on whether its deletion
    // has run, and both count as gone.
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_EQ(services.desktop.panels.back().second,
        Thumbnail::frameFor(picture.size(), right.available).toRect());

    auto *view = qobject_cast<ThumbnailView *>(second.data());
    ASSERT_TRUE(view);
    view->click();
    // A click both removes the thumbnail and opens the editor, so the window is no longer current
    // by the time click() returns.
    EXPECT_EQ(thumbnail.current(), nullptr);
    EXPECT_EQ(services.opened, 1);

    // With no screen at all nothing shows, and the one on screen goes.
    thumbnail.show(picture, std::nullopt);
    QPointer<QWindow> third = thumbnail.current();
    // The call below names no screen, so without a primary there is nowhere to put the new
    // thumbnail. The old one must still go, as it shows an outdated picture.
    services.desktop.primary.reset();
    thumbnail.show(picture, std::nullopt);
    EXPECT_EQ(thumbnail.current(), nullptr);
    EXPECT_TRUE(!third || !third->isVisible());
}

TEST(Thumbnail, staysSixSecondsUnlessReplaced)
{
    FakeServices services;
    Thumbnail &thumbnail = services.thumbnail;
    const QImage picture = patterned({ 400, 300 });
    QElapsedTimer clock;
    clock.start();
    thumbnail.show(picture, left);
    pause(4000);
    thumbnail.show(picture, left); // at 4 s
    QPointer<QWindow> second = thumbnail.current();
    ASSERT_TRUE(second);
    // At 6.5 s the first thumbnail's time, which ended at 6 s, has passed, while the second's runs
    // to 10 s. The pause is worked out from the clock, so an overlong first pause does not push
    // this check later.
    pause(6500 - int(clock.elapsed()));
    EXPECT_EQ(thumbnail.current(), second) << "the first one's expiry removed the second";
    EXPECT_TRUE(waitUntil([&] { return thumbnail.current() == nullptr; }, 4500));
    // The second was shown at about 4 s and has six seconds of its own, so it goes at about 10 s.
    // The lower limit leaves 100 ms for timers that are not exact.
    EXPECT_GE(clock.elapsed(), 9900);
}

// While the pointer is on the thumbnail it stays; when it leaves, its six seconds start again.
// The close button removes it without opening the editor; a drag carries the drag data.
TEST(Thumbnail, staysWhileHoveredClosesAndDrags)
{
    FakeServices services;
    Thumbnail &thumbnail = services.thumbnail;
    const QImage picture = patterned({ 400, 300 });
    int made = 0;
    thumbnail.setDragData([&](const QImage &image) {
        ++made;
        EXPECT_EQ(image.size(), picture.size());
        return nullptr; // nothing to drag: the drag is not started
    });
    thumbnail.show(picture, left);
    auto *view = qobject_cast<ThumbnailView *>(thumbnail.current());
    ASSERT_TRUE(view);
    // The timer that removes the thumbnail is a child of the view, so the test can check whether
    // it is running without waiting. It is looked up again at each use, so the check would still
    // hold if the view replaced it.
    const auto expiry = [&] { return view->findChild<QTimer *>(); };
    ASSERT_TRUE(expiry() && expiry()->isActive());
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(view, &enter);
    EXPECT_FALSE(expiry()->isActive()) << "it goes while the pointer is on it";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view, &leave);
    EXPECT_TRUE(expiry()->isActive());
    // The full six seconds must start again, and not what was left when the pointer arrived. The
    // 500 ms allow for a slow machine between the two lines.
    EXPECT_GT(expiry()->remainingTime(), Thumbnail::lifetimeMs - 500);

    // A move of 40 across and 20 down is well beyond Qt's usual drag distance, so it counts as a
    // drag and asks for the drag data once. As the data is null no drag starts, and the view must
    // still react to the presses that follow.
    press(*view, { 20, 20 });
    move(*view, { 60, 40 });
    EXPECT_EQ(made, 1);

    const QPointF close = ThumbnailView::closeBox(view->size()).center();
    press(*view, close);
    release(*view, close);
    EXPECT_EQ(thumbnail.current(), nullptr);
    EXPECT_EQ(services.opened, 0);
}

TEST(GrabbingFlow, screenUnderThePointerWithItsScale)
{
    FakeServices services;
    struct ScreenCase
    {
        const char *name;
        QPoint pointer;
        Screen expected;
    };
    const ScreenCase cases[] = {
        { "the left screen", { 100, 100 }, left },
        { "the right screen: 2 pixels per point", { 1500, 100 }, right },
        { "off every screen: the primary", { -50, 3000 }, left },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        services.desktop.pointerAt = c.pointer;
        // The grabber collects its requests, so the list is emptied for each round; the check
        // below then sees a single rectangle, in pixels and not in points.
        services.grabber.requests.clear();
        std::optional<Grabbing::Outcome<Grabbing::ScreenShot>> outcome;
        bool returned = false;
        Grabbing::screen(services.desktop, services.grabber, [&](auto o) {
            // The result must come after the call has returned, like the picker's answer. A caller
            // can then finish its own setup first.
            EXPECT_TRUE(returned);
            outcome = std::move(o);
        });
        returned = true;
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        ASSERT_EQ(services.grabber.requests, std::vector<QRect> { c.expected.pixels });
        const auto *shot = std::get_if<Grabbing::ScreenShot>(&*outcome);
        ASSERT_TRUE(shot);
        EXPECT_EQ(shot->screen, c.expected);
        EXPECT_EQ(shot->scale, c.expected.scale);
        EXPECT_EQ(shot->image.size(), c.expected.pixels.size());
    }
}

TEST(GrabbingFlow, failuresReachTheCallerUnchanged)
{
    FakeServices services;
    const auto screenFailure = [&] {
        std::optional<Grabbing::Outcome<Grabbing::ScreenShot>> outcome;
        Grabbing::screen(
            services.desktop, services.grabber, [&](auto o) { outcome = std::move(o); });
        // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda must
        // return one. A missing outcome is therefore handled on the next line and shows up as no
        // failure at all.
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        const auto *failure = outcome ? std::get_if<CaptureFailure>(&*outcome) : nullptr;
        return failure ? std::optional(*failure) : std::nullopt;
    };

    services.grabber.failWith("The X server did not hand out the screen's picture (error 8).");
    EXPECT_EQ(screenFailure(),
        (CaptureFailure {
            std::nullopt, "The X server did not hand out the screen's picture (error 8)." }));

    // With neither a screen under the pointer nor a primary, the failure carries the known error
    // and no text, and the sentence is made later by description().
    services.desktop.screenList.clear();
    services.desktop.primary.reset();
    EXPECT_EQ(screenFailure(), (CaptureFailure { CaptureError::noDisplay, {} }));
}

TEST(GrabbingFlow, frontWindowSkipsOursAndTakesTheFirstQualifying)
{
    FakeServices services;
    WindowInfo ours;
    ours.id = 5;
    // The real process id of the test, which makes this window one of ours. Its size and position
    // would otherwise let it be taken.
    ours.pid = QCoreApplication::applicationPid();
    ours.ordinary = ours.mapped = true;
    ours.appName = "vimbrel";
    ours.pixels = { 1500, 50, 400, 400 };
    WindowInfo tiny = ours;
    tiny.id = 6;
    tiny.pid = 1;
    tiny.pixels = { 1500, 50, 100, 400 }; // 50 points wide on the right screen
    WindowInfo wanted = tiny;
    wanted.id = 7;
    // From 1400 to 2000, 40 pixels are on the left screen and 560 on the right. The shot must
    // therefore report the right screen and its scale of 2.
    wanted.pixels = { 1400, 50, 600, 400 }; // mostly on the right screen
    WindowInfo behind = wanted;
    behind.id = 8;
    // The list runs from front to back. Ours and the narrow one are passed over, and the window
    // behind shows that the search stops at the first that qualifies: a single rectangle is
    // requested.
    services.grabber.list = { ours, tiny, wanted, behind };

    std::optional<Grabbing::Outcome<Grabbing::WindowShot>> outcome;
    Grabbing::frontWindow(
        services.desktop, services.grabber, [&](auto o) { outcome = std::move(o); });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(services.grabber.requests, std::vector<QRect> { wanted.pixels });
    const auto *shot = std::get_if<Grabbing::WindowShot>(&*outcome);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->scale, 2.0);
    ASSERT_TRUE(shot->screen);
    EXPECT_EQ(shot->screen->name, "right");
    EXPECT_EQ(shot->image.size(), wanted.pixels.size());

    // Only ours and the tiny one: nothing to take, and nothing grabbed.
    services.grabber.list = { ours, tiny };
    services.grabber.requests.clear();
    outcome.reset();
    Grabbing::frontWindow(
        services.desktop, services.grabber, [&](auto o) { outcome = std::move(o); });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(services.grabber.requests.empty());
    const auto *failure = std::get_if<CaptureFailure>(&*outcome);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->description(), "No window was found in front to capture.");

    services.grabber.list = { wanted };
    services.grabber.failWith("gone");
    outcome.reset();
    Grabbing::frontWindow(
        services.desktop, services.grabber, [&](auto o) { outcome = std::move(o); });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(std::get<CaptureFailure>(*outcome).description(), "gone");
}

// With a desktop the seconds left show in a small window at the top right of the primary screen,
// which is gone when the capture starts and is named to it as the place to wait for.
TEST(SelfTimer, countsDownInAWindowThatGoesBeforeTheCapture)
{
    FakeDesktop desktop;
    // The available area starts 30 points down and the scale is 2, so the expected values differ
    // depending on whether the frame or the available area is used, and whether they are in points
    // or pixels.
    desktop.primary = Platform::Screen { QStringLiteral("one"), { 0, 0, 1000, 800 },
        { 0, 30, 1000, 770 }, 2, { 0, 0, 2000, 1600 } };
    std::optional<QRect> vacated;
    // Starts as true so that the check below passes only if the callback has found the countdown
    // window gone. A window that has been deleted counts as gone, too.
    bool shownAtStart = true;
    SelfTimer::run(desktop, CaptureKind::screen, 2, [&](CaptureKind, QRect area) {
        vacated = area;
        shownAtStart = desktop.panels.back().first && desktop.panels.back().first->isVisible();
    });
    ASSERT_EQ(desktop.panels.size(), 1u);
    auto *view = qobject_cast<CountdownView *>(desktop.panels.front().first);
    ASSERT_NE(view, nullptr);
    // The window is 96 points square, 20 from the right edge and 20 below the top of the available
    // area: 1000 - 20 - 96 = 884 and 30 + 20 = 50.
    EXPECT_EQ(desktop.panels.front().second, QRect(1000 - 20 - 96, 50, 96, 96));
    EXPECT_EQ(view->seconds(), 2);
    QPointer<CountdownView> watched(view);
    // The view may be deleted when the countdown ends, so the condition checks the QPointer before
    // it reads the seconds.
    EXPECT_TRUE(waitUntil([&] { return watched && watched->seconds() == 1; }, 3000));
    ASSERT_TRUE(waitUntil([&] { return vacated.has_value(); }, 3000));
    EXPECT_FALSE(shownAtStart);
    // The area is handed over in pixels, because the grabber works in them: 884 x 2 = 1768, 50 x 2
    // = 100 and 96 x 2 = 192.
    EXPECT_EQ(*vacated, QRect(2 * 884, 100, 192, 192));
}

// The wait for a repaint ends once the area has stayed the same for the quiet time, however long
// it kept changing before (within the longest wait); it looks nowhere for an empty area.
TEST(Settle, waitsUntilTheAreaStaysTheSame)
{
    struct Case
    {
        const char *name;
        int changes; // looks that differ from the one before, from the start
        QRect area;
        int mostMs;
        int looksAtLeast;
        int looksAtMost;
    };
    const Settle::Settling quick { 5, 40, 2000 };
    // At least two looks are needed to find two pictures equal. With six changing looks the
    // seventh is the first grey one and the eighth the first that repeats, so 8 is the least. The
    // never-still case gets a limit of 150 ms, so the longest wait ends it. The upper limits are
    // loose, because the number of looks depends on timing.
    const Case cases[] = {
        { "already still", 0, { 10, 10, 50, 50 }, 2000, 2, 40 },
        { "fading for a while", 6, { 10, 10, 50, 50 }, 2000, 8, 60 },
        { "never still: the longest wait", 1000000, { 10, 10, 50, 50 }, 150, 2, 1000 },
        { "nothing to look at", 0, {}, 2000, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeGrabber grabber;
        int looks = 0;
        grabber.answer = [&](QRect pixels) {
            QImage image(pixels.size(), QImage::Format_RGB32);
            // Until the changes are used up, each look gets another red than the one before. The
            // value repeats after 256 looks, but neighbours still differ, and the wait compares
            // for change over time. Afterwards the grey stays the same.
            image.fill(looks < c.changes ? QColor(looks % 256, 0, 0) : QColor(Qt::gray));
            ++looks;
            return Platform::GrabResult { image, {} };
        };
        QObject context;
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        Settle::Settling timing = quick;
        timing.mostMs = c.mostMs;
        Settle::wait(
            grabber, c.area, &context, [&] { done = true; }, timing);
        // The callback must not run inside wait(), not even for the empty area where no look is
        // needed, so callers can rely on one order of events.
        EXPECT_FALSE(done) << "called inside wait()";
        ASSERT_TRUE(waitUntil([&] { return done; }, 5000));
        EXPECT_GE(looks, c.looksAtLeast);
        EXPECT_LE(looks, c.looksAtMost);
        if (!c.area.isEmpty()) {
            // The wait can end for either of two reasons, a quiet area or the longest wait, so the
            // shorter of the two times is the least that must have passed.
            EXPECT_GE(clock.elapsed(), std::min(c.mostMs, quick.quietMs));
        }
        for (const QRect &asked : grabber.requests)
            EXPECT_EQ(asked, c.area);
    }
}

TEST(SelfTimer, startsTheCaptureWhenTheTimeIsUp)
{
    std::vector<std::pair<CaptureKind, qint64>> started;
    QElapsedTimer clock;
    clock.start();
    const auto record = [&](CaptureKind kind) { started.emplace_back(kind, clock.elapsed()); };

    // The longest wait is started first, so the order of arrival shows that the delays decide and
    // not the order of the calls. The negative time acts like zero: it starts as soon as the event
    // loop runs, after the zero that was asked for before it.
    SelfTimer::run(CaptureKind::window, 1, record);
    SelfTimer::run(CaptureKind::screen, 0, record);
    SelfTimer::run(CaptureKind::area, -5, record);
    EXPECT_TRUE(started.empty()) << "started inside run()";
    // The recorder holds references to the list and the clock, so all three captures must have
    // started before these go out of scope.
    ASSERT_TRUE(waitUntil([&] { return started.size() == 3; }, 3000));
    EXPECT_EQ(started[0].first, CaptureKind::screen);
    EXPECT_EQ(started[1].first, CaptureKind::area);
    EXPECT_EQ(started[2].first, CaptureKind::window);
    // The lower limit is 10 ms short of the full second, to allow for the timer's precision.
    EXPECT_GE(started[2].second, 990);
}
