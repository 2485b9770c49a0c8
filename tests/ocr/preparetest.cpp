/*
 * Checks OCR::prepared(), which turns a picture into 8-bit grey of the same size with dark ink on
 * a white background, whichever was lighter before. Each test paints areas of known colour,
 * prepares the picture and measures the darkest or lightest grey in chosen rectangles. Those
 * rectangles are derived from the drawing coordinates, so moving a shape means moving its measured
 * area too. The limits leave some levels of slack, except where two prepared pictures must be
 * identical.
 */
#include "ocr/prepare.h"

#include "pictures.h"

#include <QPainter>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

QImage canvas(int width, int height, const QColor &colour)
{
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(colour);
    return picture;
}

void fill(QImage &picture, const QRectF &area, const QColor &colour)
{
    // The temporary painter ends with this statement, which leaves the picture free for the next
    // one.
    QPainter(&picture).fillRect(area, colour);
}

// The lightest and darkest grey within an area of an 8-bit grey picture.
std::pair<int, int> range(const QImage &grey, const QRect &area)
{
    // The limits start reversed so that the first pixel replaces both. An area wholly outside the
    // picture leaves them at 255 and 0, so measured areas have to overlap it.
    int low = 255, high = 0;
    const QRect inside = area & grey.rect();
    // QRect's bottom() and right() are the last row and column inside the area, hence <= in both
    // loops.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            low = std::min<int>(low, grey.constScanLine(y)[x]);
            high = std::max<int>(high, grey.constScanLine(y)[x]);
        }
    return { low, high };
}

// A lower bound on this value holds for every pixel of the area, which is how the tests show that
// no ink is there. An upper bound shows only that some pixel is dark.
int darkest(const QImage &grey, const QRect &area)
{
    return range(grey, area).first;
}
// An upper bound on this value means the whole area is dark, as needed for the middle of a stroke.
int lightest(const QImage &grey, const QRect &area)
{
    return range(grey, area).second;
}

// The weights add up to 1, so white gives 255 and a grey gives its own level.
int luminance(const QColor &c)
{
    return qRound(0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue());
}

// These repeat the colours of Pictures::orderPage(), so a change there has to be made here as
// well.
const QColor page = QColor::fromRgbF(0.97f, 0.98f, 1.0f);
const QColor headerBlue = QColor::fromRgbF(0.12f, 0.32f, 0.75f);
const QColor buttonGreen = QColor::fromRgbF(0.13f, 0.6f, 0.3f);

} // namespace

// One picture holding several regions, each with a bar of ink: every region's background comes
// out white and its ink dark, whichever way round the two were.
TEST(Prepare, makesInkDarkAndBackgroundWhiteInEveryRegion)
{
    struct Region
    {
        const char *name;
        QColor background;
        QColor ink;
        bool outlined; // a white outline around the ink, as text marks have
    };
    const Region regions[] = {
        { "dark on white", Qt::white, QColor(0x20, 0x20, 0x20), false },
        { "light on a dark panel", QColor(0x1e, 0x1f, 0x22), QColor(0xdc, 0xdc, 0xdc), false },
        { "white on the header blue", headerBlue, Qt::white, true },
        { "white on the button green", buttonGreen, Qt::white, true },
        { "red outlined on orange", QColor(0xe8, 0xa3, 0x3d), QColor(0xff, 0x2d, 0x2d), true },
        { "blue outlined on the page", page, QColor(0x0a, 0x84, 0xff), true },
        { "dark navy on the page", page, QColor::fromRgbF(0.1f, 0.12f, 0.2f), true },
    };
    const int band = 80;
    // Seven regions of 80 pixels stacked on each other make a picture 560 high.
    QImage picture = canvas(600, band * int(std::size(regions)), Qt::white);
    for (size_t i = 0; i < std::size(regions); ++i) {
        const int top = band * int(i);
        fill(picture, QRectF(0, top, 600, band), regions[i].background);
        // Opened after fill() has finished with the picture and closed at the end of each turn,
        // before the next region is filled.
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(regions[i].outlined ? QPen(Qt::white, 1.2) : QPen(Qt::NoPen));
        p.setBrush(regions[i].ink);
        for (int x = 100; x < 500; x += 40) // strokes like a line of bold letters
            p.drawRect(QRectF(x, top + 20, 7, 40));
    }

    const QImage prepared = OCR::prepared(picture);
    // The helpers read one byte per pixel, so a wrong format has to stop the test before any row
    // is measured.
    ASSERT_EQ(prepared.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(prepared.size(), picture.size());
    for (size_t i = 0; i < std::size(regions); ++i) {
        SCOPED_TRACE(regions[i].name);
        const int top = band * int(i);
        const int contrast = std::abs(luminance(regions[i].background) - luminance(regions[i].ink));
        // The strokes lie between x = 100 and 467, so the 90 pixels at either side hold background
        // only. Leaving out 8 rows at the top and bottom keeps the seams between regions out of
        // the measurement.
        EXPECT_GE(darkest(prepared, QRect(0, top + 8, 90, band - 16)), 250) << "background";
        EXPECT_GE(darkest(prepared, QRect(510, top + 8, 90, band - 16)), 250) << "background";
        // The stroke's middle, away from its outline, darkens with the contrast.
        const int ink = lightest(prepared, QRect(102, top + 24, 3, 32));
        // Ink has to be as far below white as it was from its background, give or take 10. Dark
        // grey 32 on white has a contrast of 223 and may reach 42; red on orange, 108 against 172,
        // has only 64 and may reach 201.
        EXPECT_LE(ink, 255 - contrast + 10) << "contrast " << contrast;
    }
}

// Blending the backgrounds of two regions across their edge would draw a false line there, and a
// round median would cut into the corners of a button; neither may leave ink behind.
TEST(Prepare, drawsNoInkAlongTheEdgesOfRegions)
{
    struct Case
    {
        const char *name;
        QImage picture;
    };
    QImage demoPage = canvas(1600, 1000, page);
    fill(demoPage, QRectF(0, 0, 1600, 110), headerBlue);
    fill(demoPage, QRectF(1100, 760, 380, 110), buttonGreen);
    QImage darkPanel = canvas(800, 500, Qt::white);
    fill(darkPanel, QRectF(40, 100, 700, 160), QColor(0x1e, 0x1f, 0x22));
    // Odd sizes put the edge at row 101, so neither the picture nor its halves divide evenly.
    QImage halves = canvas(301, 203, QColor(0x26, 0x32, 0x38));
    fill(halves, QRectF(0, 101, 301, 102), QColor(0xf3, 0xf3, 0xf3));
    QImage offGrid = canvas(600, 400, Qt::white); // edges between the estimate's cells
    fill(offGrid, QRectF(53, 47, 201, 97), QColor(0xc6, 0x28, 0x28));
    fill(offGrid, QRectF(290, 190, 230, 41), QColor(0x2a, 0x6f, 0xdb));
    const Case cases[] = {
        { "header band and button", demoPage },
        { "dark panel on a light page", darkPanel },
        { "two halves", halves },
        { "areas off the grid", offGrid },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage prepared = OCR::prepared(c.picture);
        // Nothing but flat areas was painted, so any pixel below 235, wherever it lies, is a line
        // the preparation added.
        EXPECT_GE(darkest(prepared, prepared.rect()), 235);
    }
}

// Inside bold glyphs the ink fills most of any small window; the estimate must still see the
// background around them and not hollow the strokes out.
TEST(Prepare, keepsBoldGlyphsSolid)
{
    struct Case
    {
        const char *name;
        QColor background;
        QColor ink;
        qreal size;
        const char *text;
    };
    const Case cases[] = {
        { "title on the header band", headerBlue, Qt::white, 44, "Order summary" },
        { "body line", page, QColor::fromRgbF(0.1f, 0.12f, 0.2f), 40, "Delivery: 3 to 5 working" },
        { "large heading", Qt::white, QColor(0x11, 0x11, 0x11), 60, "Illegible billing" },
        { "light heading on dark", QColor(0x1e, 0x1f, 0x22), QColor(0xee, 0xee, 0xee), 48,
            "Big bold heading" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = canvas(900, 160, c.background);
        Pictures::markText(picture, QString::fromLatin1(c.text), { 30, 30 }, c.size, c.ink);
        const QImage prepared = OCR::prepared(picture);
        const int inkLuminance = luminance(c.ink);
        int inkPixels = 0, hollow = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                // Only pixels within 8 levels of the ink count, which leaves out the background
                // and most blended edge pixels. For ink of 17 that means 9 to 25. With white ink
                // the white outline matches too and is held to the same demand.
                if (std::abs(luminance(QColor(picture.pixel(x, y))) - inkLuminance) > 8)
                    continue;
                ++inkPixels;
                // The comparison adds 1 for each ink pixel that came out lighter than middle grey.
                hollow += prepared.constScanLine(y)[x] > 128;
            }
        // Without enough ink found, the check for hollow pixels would pass having tested nothing.
        ASSERT_GT(inkPixels, 1000);
        EXPECT_EQ(hollow, 0) << "of " << inkPixels << " ink pixels";
    }
}

// A button too small to count as background at the scale that keeps bold glyphs solid is still
// taken as the background of its own text, wherever its edges fall on the estimate's grid.
TEST(Prepare, takesSmallButtonsAsTheBackgroundOfTheirText)
{
    struct Case
    {
        const char *name;
        QRectF button;
        QColor colour;
    };
    const Case cases[] = {
        { "blue, on the grid", QRectF(20, 40, 112, 28), QColor(0x2a, 0x6f, 0xdb) },
        { "blue, off the grid", QRectF(21, 39, 111, 26), QColor(0x2a, 0x6f, 0xdb) },
        { "red, off the grid", QRectF(23, 42, 109, 27), QColor(0xc6, 0x28, 0x28) },
        { "dark, tall", QRectF(18, 30, 118, 34), QColor(0x26, 0x32, 0x38) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = canvas(400, 120, QColor(0xf3, 0xf3, 0xf3));
        {
            // The block ends this painter before plainText() opens another on the same picture.
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(c.colour);
            p.drawRoundedRect(c.button, 4, 4);
        }
        // Rounds outwards to whole pixels, as the measured areas below need integer edges.
        const QRect button = c.button.toAlignedRect();
        Pictures::plainText(picture, QStringLiteral("Save changes"),
            { c.button.left() + 18, c.button.center().y() + 5 }, 13, Qt::white);
        const QImage prepared = OCR::prepared(picture);
        // The strip covers 10 columns from 3 pixels inside the left edge. The text starts 18
        // pixels in, so only the button's own colour is measured, and it must come out nearly
        // white.
        EXPECT_GE(
            darkest(prepared, QRect(button.left() + 3, button.top() + 3, 10, button.height() - 6)),
            235)
            << "button body";
        // One dark pixel is enough here: it shows that the white text was turned into ink rather
        // than lost with the button.
        EXPECT_LE(darkest(prepared, button.adjusted(16, 4, -4, -4)), 100) << "its text";
        // The buttons end at x = 136 at most, so from 150 on there is only page.
        EXPECT_GE(darkest(prepared, QRect(150, 0, 250, 120)), 245) << "page";
    }
}

TEST(Prepare, countsTransparencyAsWhite)
{
    QImage transparent(200, 100, QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    fill(transparent, QRectF(60, 30, 8, 40), Qt::black);
    QImage onWhite = canvas(200, 100, Qt::white);
    fill(onWhite, QRectF(60, 30, 8, 40), Qt::black);
    const QImage prepared = OCR::prepared(transparent);
    // The results must be identical, so transparent pixels can't leave even a faint difference
    // from white ones.
    EXPECT_EQ(prepared, OCR::prepared(onWhite));
    // Measured one pixel inside the bar, away from its edges.
    EXPECT_LE(lightest(prepared, QRect(61, 31, 6, 38)), 10);
}

TEST(Prepare, acceptsAnyFormatAndSize)
{
    // Only black and white are used because each format below, even one bit per pixel, can hold
    // them exactly. Any difference from the reference then comes from the preparation and not from
    // the conversion.
    QImage drawing = canvas(97, 61, Qt::white);
    fill(drawing, QRectF(20, 10, 9, 40), Qt::black);
    const QImage reference = OCR::prepared(drawing);
    const QImage::Format formats[] = { QImage::Format_Grayscale8, QImage::Format_RGB888,
        QImage::Format_Indexed8, QImage::Format_Mono, QImage::Format_RGBA64,
        QImage::Format_Grayscale16, QImage::Format_RGB16 };
    for (QImage::Format format : formats) {
        SCOPED_TRACE(format);
        EXPECT_EQ(OCR::prepared(drawing.convertToFormat(format)), reference);
    }

    EXPECT_TRUE(OCR::prepared(QImage()).isNull());
    // Covers single pixels and strips far longer than they are wide, where there is hardly any
    // surrounding to estimate a background from.
    const QSize sizes[] = { { 1, 1 }, { 3, 2 }, { 5, 1000 }, { 1000, 5 }, { 4, 4 }, { 9, 9 } };
    for (const QSize size : sizes) {
        // Packs both sides into one number for the failure message: 5 x 1000 shows as 51000.
        SCOPED_TRACE(size.width() * 10000 + size.height());
        const QImage prepared = OCR::prepared(canvas(size.width(), size.height(), Qt::black));
        // Only size and format are checked, since an all-black picture doesn't say whether it is
        // ink or background.
        EXPECT_EQ(prepared.size(), size);
        EXPECT_EQ(prepared.format(), QImage::Format_Grayscale8);
    }
}
