#include "pages.h"
#include "stitch/join.h"

#include <QPainter>

#include <cstring>
#include <gtest/gtest.h>

namespace {

using Pages::Kind;

enum class Scroll {
    Little, // consecutive screenshots share 70 % of their scrolling rows
    Far, // they share 15 %
    Past, // each starts right below the previous one: nothing in common
};

struct PageCase
{
    const char *name;
    Kind kind;
    int width; // window, points
    int height;
    int scale; // pixels per point
    int header = 0; // fixed bars, points
    int footer = 0;
    int scrollbar = 0; // points
    int sidebar = 0; // points
};

const PageCase pageCases[] = {
    { "article", Kind::Article, 720, 540, 1 },
    { "article at 2x", Kind::Article, 720, 540, 2 },
    { "code listing", Kind::Code, 720, 540, 1 },
    { "code listing at 2x", Kind::Code, 720, 540, 2 },
    { "table of near-identical rows", Kind::Table, 720, 540, 1 },
    { "table of near-identical rows at 2x", Kind::Table, 720, 540, 2 },
    { "article under a fixed header", Kind::Article, 720, 540, 1, 56 },
    { "article under a fixed header at 2x", Kind::Article, 720, 540, 2, 56 },
    { "chat between fixed bars", Kind::Chat, 390, 700, 1, 56, 64 },
    { "chat between fixed bars at 2x", Kind::Chat, 390, 700, 2, 56, 64 },
    { "article with a scroll bar", Kind::Article, 1280, 800, 1, 0, 0, 15 },
    { "full-screen table at 2x", Kind::Table, 1440, 900, 2 },
    { "code listing beside a fixed sidebar", Kind::Code, 1024, 700, 1, 0, 0, 0, 240 },
    { "chat beside a fixed channel list at 2x", Kind::Chat, 900, 600, 2, 48, 0, 0, 220 },
};

const char *scrollName(Scroll s)
{
    switch (s) {
    case Scroll::Little:
        return "a little";
    case Scroll::Far:
        return "far";
    case Scroll::Past:
        return "past the end";
    }
    return "";
}

// The first row at which two pictures differ in columns left ... right - 1, or -1.
int firstDifference(const QImage &a, const QImage &b, int left, int right)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (x.width() < right || y.width() < right || left >= right)
        return 0;
    const int rows = std::min(x.height(), y.height());
    for (int r = 0; r < rows; ++r)
        if (std::memcmp(x.constScanLine(r) + size_t(left) * 4,
                y.constScanLine(r) + size_t(left) * 4, size_t(right - left) * 4)
            != 0)
            return r;
    return x.height() == y.height() ? -1 : rows;
}

// Three screenshots of each page, scrolled by the same amount twice, are joined; the result
// must be the page itself, pixel for pixel: no row repeated, none missing, no line of text cut
// apart. Screenshots that share nothing are stacked whole. Where a scroll bar's thumb moves,
// its columns are left out of the comparison, and so are those of a sidebar that stays put:
// the long picture shows a piece of it from each screenshot.
TEST(StitchPages, joinReproducesTheScrolledPage)
{
    for (const PageCase &c : pageCases) {
        for (const Scroll scroll : { Scroll::Little, Scroll::Far, Scroll::Past }) {
            SCOPED_TRACE(std::string(c.name) + ", scrolled " + scrollName(scroll));
            const int view = (c.height - c.header - c.footer) * c.scale;
            const int step = scroll == Scroll::Little ? view * 3 / 10
                : scroll == Scroll::Far               ? view * 85 / 100
                                                      : view;
            const std::vector<int> offsets { 0, step, 2 * step };
            const QImage page
                = Pages::page(c.kind, c.width, (offsets.back() + view) / c.scale + 1, c.scale);
            const QImage header
                = c.header ? Pages::headerBar(c.width, c.header, c.scale) : QImage();
            const QImage footer
                = c.footer ? Pages::footerBar(c.width, c.footer, c.scale) : QImage();
            const std::vector<QImage> shots = Pages::shots(
                page, offsets, view, header, footer, c.scrollbar * c.scale, c.sidebar * c.scale);

            const std::optional<Stitch::Result> result = Stitch::joinReport(int(shots.size()),
                30000, 40000000, [&](int k) { return std::optional<QImage>(shots[size_t(k)]); });
            ASSERT_TRUE(result);
            const bool overlap = scroll != Scroll::Past;
            const QImage expected = overlap ? Pages::joined(page, offsets, view, header, footer)
                                            : Pages::stacked(shots);
            EXPECT_EQ(result->count, 3);
            EXPECT_EQ(result->unmatched, overlap ? 0 : 2);
            EXPECT_EQ(result->image.size(), expected.size());
            const int left = overlap ? c.sidebar * c.scale : 0;
            const int right = page.width() - (overlap ? c.scrollbar * c.scale : 0);
            EXPECT_EQ(firstDifference(result->image, expected, left, right), -1);
        }
    }
}

} // namespace

namespace {

// Scrolling with the wheel leaves the pointer where it was, so a list row under it is
// highlighted in one screenshot and the row that has moved under it in the next. The join must
// still find the scroll; apart from the highlighted rows, the result is the page.
TEST(StitchPages, toleratesARowHighlightedInOneScreenshotOnly)
{
    struct HoverCase
    {
        const char *name;
        Kind kind;
        int scale;
        int overlapPercent;
    };
    const HoverCase cases[] = {
        { "article, scrolled far", Kind::Article, 1, 30 },
        { "chat list, scrolled a little", Kind::Chat, 2, 70 },
        { "table, scrolled a little", Kind::Table, 1, 70 },
    };
    for (const HoverCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int view = 540 * c.scale;
        const int step = view * (100 - c.overlapPercent) / 100;
        const std::vector<int> offsets { 0, step };
        const QImage page = Pages::page(c.kind, 720, (step + view) / c.scale + 1, c.scale);
        std::vector<QImage> shots = Pages::shots(page, offsets, view, {}, {});
        // A full-width highlight 36 points tall in the middle of the shared rows.
        const QRect highlight(0, (view - step) / 2 - 18 * c.scale, page.width(), 36 * c.scale);
        {
            QPainter p(&shots[1]);
            p.setCompositionMode(QPainter::CompositionMode_Multiply);
            p.fillRect(highlight, QColor(255, 240, 200));
        }
        const std::optional<Stitch::Result> result = Stitch::joinReport(
            2, 30000, 40000000, [&](int k) { return std::optional<QImage>(shots[size_t(k)]); });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->unmatched, 0);
        QImage expected = Pages::joined(page, offsets, view, {}, {});
        ASSERT_EQ(result->image.size(), expected.size());
        QImage joined = result->image.convertToFormat(QImage::Format_RGB32);
        for (QImage *image : { &joined, &expected }) {
            QPainter p(image);
            p.fillRect(highlight.translated(0, step), Qt::black);
        }
        EXPECT_EQ(firstDifference(joined, expected, 0, page.width()), -1);
    }
}

} // namespace
