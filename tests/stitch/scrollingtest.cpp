#include "pages.h"
#include "stitch/join.h"

#include <QBuffer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

// Web pages scrolled the way people scroll them: a Page Down that moves seven eighths of the part
// of the view that scrolls, or a mouse wheel that moves a few hundred rows at a time; under a
// sticky header, above a sticky footer or neither; saved as PNG or as JPEG; taken top to bottom
// or bottom to top. Joined, they must give the page.

namespace {

using Pages::Kind;

enum class Step {
    PageDown, // seven eighths of the rows between the bars: the overlap is an eighth of them
    Wheel, // uneven steps of 100 to 300 points
};

enum class Bars {
    None,
    Header, // a sticky header of 60 points
    Both, // a sticky header and a cookie notice, 15 % of the view each
};

enum class Format { Png, Jpeg75, Jpeg90 };

constexpr int viewWidth = 640; // points
constexpr int viewHeight = 720;

const char *kindName(Kind k)
{
    switch (k) {
    case Kind::Article:
        return "article";
    case Kind::Code:
        return "code";
    case Kind::Table:
        return "table";
    case Kind::Chat:
        return "chat";
    case Kind::Gallery:
        return "gallery";
    case Kind::Report:
        return "report";
    }
    return "";
}

int headerPoints(Bars b)
{
    return b == Bars::None ? 0 : b == Bars::Header ? 60 : viewHeight * 15 / 100;
}

int footerPoints(Bars b)
{
    return b == Bars::Both ? viewHeight * 15 / 100 : 0;
}

QImage encoded(const QImage &shot, Format format)
{
    if (format == Format::Png)
        return shot;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    shot.save(&buffer, "JPG", format == Format::Jpeg75 ? 75 : 90);
    return QImage::fromData(bytes, "JPG").convertToFormat(QImage::Format_RGB32);
}

// Mean absolute difference of two rows of RGB32 pixels, over the colour channels.
double rowDifference(const QImage &a, int ya, const QImage &b, int yb)
{
    const auto *p = a.constScanLine(ya);
    const auto *q = b.constScanLine(yb);
    long sum = 0;
    for (int x = 0; x < a.width() * 4; ++x)
        if (x % 4 != 3)
            sum += std::abs(int(p[x]) - int(q[x]));
    return double(sum) / (a.width() * 3);
}

// Rows of a long picture that are not the page's.
struct Wrong
{
    int rows = 0;
    int first = -1;
};

// Each row of `joined` against the page's row in `expected` (header, the page from the first
// offset to the end of the last screenshot, footer): for lossless files the same; for lossy ones
// no further from it than the same row is in the most damaged of the `files` that shows it (made
// from `originals`, taken at `offsets` with `view` rows of page under a `header` rows tall).
Wrong wrongRows(const QImage &joined, const QImage &expected, const std::vector<QImage> &files,
    const std::vector<QImage> &originals, const std::vector<int> &offsets, int view, int header)
{
    Wrong wrong;
    const int pageRows = offsets.back() + view - offsets.front();
    for (int r = 0; r < expected.height(); ++r) {
        double allowed = 0;
        for (size_t k = 0; k < files.size(); ++k) {
            if (files[k] == originals[k])
                continue;
            int y = -1;
            if (r < header)
                y = r;
            else if (r >= header + pageRows)
                y = r - pageRows + view;
            else if (const int at = r - header + offsets.front() - offsets[k]; at >= 0 && at < view)
                y = header + at;
            if (y >= 0)
                allowed = std::max(allowed, rowDifference(files[k], y, originals[k], y) + 0.25);
        }
        if (rowDifference(joined, r, expected, r) > allowed) {
            ++wrong.rows;
            if (wrong.first < 0)
                wrong.first = r;
        }
    }
    return wrong;
}

struct Case
{
    Kind kind;
    Step step;
    Bars bars;
    Format format;
    bool upwards; // taken from the bottom of the page to the top
    int scale;
};

std::string describe(const Case &c)
{
    const char *formats[] = { "PNG", "JPEG 75", "JPEG 90" };
    const char *bars[] = { "no bars", "sticky header", "sticky header and footer" };
    return std::string(kindName(c.kind)) + ", " + (c.step == Step::PageDown ? "Page Down" : "wheel")
        + ", " + bars[int(c.bars)] + ", " + formats[int(c.format)] + ", "
        + (c.upwards ? "upwards" : "downwards") + ", at " + std::to_string(c.scale) + "x";
}

// Every kind of page with every step, bar and format; the direction and the pixel ratio take
// turns so that each kind, step, bar and format meets both of each.
std::vector<Case> cases()
{
    std::vector<Case> out;
    int turn = 0;
    for (const Kind kind : { Kind::Article, Kind::Code, Kind::Table, Kind::Chat, Kind::Gallery })
        for (const Step step : { Step::PageDown, Step::Wheel })
            for (const Bars bars : { Bars::None, Bars::Header, Bars::Both })
                for (const Format format : { Format::Png, Format::Jpeg75, Format::Jpeg90 }) {
                    out.push_back({ kind, step, bars, format, turn % 2 == 1, 1 + (turn / 2) % 2 });
                    ++turn;
                }
    return out;
}

TEST(StitchScrolling, joinsWebPagesScrolledAsPeopleScroll)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(describe(c));
        const int s = c.scale;
        const int header = headerPoints(c.bars) * s;
        const int footer = footerPoints(c.bars) * s;
        const int view = viewHeight * s - header - footer;
        std::vector<int> offsets;
        if (c.step == Step::PageDown) {
            const int step = view * 7 / 8;
            offsets = { 0, step, 2 * step };
        } else {
            offsets = { 0, 100 * s, 400 * s, 600 * s };
        }
        const QImage page = Pages::page(
            c.kind, viewWidth, (offsets.back() + view) / s + 1, s, unsigned(offsets.size()) + 7);
        const QImage top = header ? Pages::stickyHeader(viewWidth, header / s, s) : QImage();
        const QImage bottom = footer ? Pages::stickyFooter(viewWidth, footer / s, s) : QImage();
        const std::vector<QImage> originals = Pages::shots(page, offsets, view, top, bottom);
        std::vector<QImage> files;
        for (const QImage &shot : originals)
            files.push_back(encoded(shot, c.format));
        std::vector<int> order(files.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = c.upwards ? int(order.size() - 1 - k) : int(k);

        const std::optional<Stitch::Result> result
            = Stitch::joinReport(int(files.size()), 30000, 40000000,
                [&](int k) { return std::optional<QImage>(files[size_t(order[size_t(k)])]); });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->unmatched, 0);
        const QImage expected = Pages::joined(page, offsets, view, top, bottom);
        EXPECT_EQ(result->image.size(), expected.size());
        if (result->image.size() != expected.size())
            continue;
        const QImage joined = result->image.convertToFormat(QImage::Format_RGB32);

        const Wrong wrong = wrongRows(joined, expected, files, originals, offsets, view, header);
        EXPECT_EQ(wrong.rows, 0) << "first at row " << wrong.first;
    }
}

} // namespace

namespace {

// Screenshots that share nothing, the same screenshot twice and a pattern that repeats give
// nothing to place surely, whatever their format and whichever way they are taken: they are
// stacked and counted.
TEST(StitchScrolling, stacksLossyPicturesThatCannotBePlaced)
{
    QImage stripes(640, 1400, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (y / 12) % 2 ? qRgb(40, 40, 40) : qRgb(230, 230, 230 - x % 7));
    const int view = viewHeight - 60;
    const QImage header = Pages::stickyHeader(viewWidth, 60, 1);
    struct Refusal
    {
        std::string name;
        std::vector<QImage> shots;
    };
    std::vector<Refusal> refusals;
    for (const Kind kind : { Kind::Article, Kind::Table, Kind::Chat, Kind::Gallery }) {
        const QImage page = Pages::page(kind, viewWidth, 2 * view, 1, 3);
        const std::vector<QImage> apart = Pages::shots(page, { 0, view }, view, header, QImage());
        refusals.push_back({ std::string(kindName(kind)) + " scrolled past the end", apart });
    }
    refusals.push_back({ "a striped table scrolled",
        { stripes.copy(0, 0, 640, 600), stripes.copy(0, 252, 640, 600) } });
    for (const Refusal &r : refusals) {
        for (const Format format : { Format::Png, Format::Jpeg75, Format::Jpeg90 }) {
            for (const bool upwards : { false, true }) {
                SCOPED_TRACE(r.name + (format == Format::Png ? ", PNG" : ", JPEG")
                    + (upwards ? ", upwards" : ""));
                std::vector<QImage> files;
                for (const QImage &shot : r.shots)
                    files.push_back(encoded(shot, format));
                if (upwards)
                    std::reverse(files.begin(), files.end());
                const std::optional<Stitch::Result> result
                    = Stitch::joinReport(int(files.size()), 30000, 40000000,
                        [&](int k) { return std::optional<QImage>(files[size_t(k)]); });
                ASSERT_TRUE(result);
                EXPECT_EQ(result->unmatched, 1);
                EXPECT_EQ(result->image.height(), 2 * files[0].height());
            }
        }
    }
}

// Scrolled down twice, then back up: the set goes down, and the pair that went up is stacked and
// counted rather than folded back into the page.
TEST(StitchScrolling, stacksThePairThatWentTheOtherWay)
{
    const int view = viewHeight - 60;
    const int step = view / 2;
    const std::vector<int> down { 0, step, 2 * step };
    const QImage page = Pages::page(Kind::Article, viewWidth, 2 * step + view + 1, 1, 4);
    const QImage header = Pages::stickyHeader(viewWidth, 60, 1);
    std::vector<QImage> shots = Pages::shots(page, down, view, header, QImage());
    shots.push_back(shots[1]);
    const std::optional<Stitch::Result> result = Stitch::joinReport(int(shots.size()), 30000,
        40000000, [&](int k) { return std::optional<QImage>(shots[size_t(k)]); });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->unmatched, 1);
    const QImage joined = Pages::joined(page, down, view, header, QImage());
    EXPECT_EQ(result->image.size(), QSize(joined.width(), joined.height() + shots[1].height()));
    const QImage top = result->image.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int r = 0; r < std::min(joined.height(), top.height()); ++r)
        differing += rowDifference(top, r, joined, r) > 0 ? 1 : 0;
    EXPECT_EQ(differing, 0) << "the part scrolled down is the page";
}

// Screenshots taken at 2 pixels per point and saved at half size: a scroll by an odd number of
// pixels becomes half a row, so no row matches exactly. Each pair is placed, and the long
// picture is as tall as the page at half size, give or take a row for the halves.
TEST(StitchScrolling, joinsScaledPictures)
{
    for (const Kind kind : { Kind::Article, Kind::Code, Kind::Table, Kind::Chat }) {
        for (const Format format : { Format::Png, Format::Jpeg90 }) {
            SCOPED_TRACE(
                std::string(kindName(kind)) + (format == Format::Png ? ", PNG" : ", JPEG 90"));
            const int header = 120;
            const int view = 2 * viewHeight - header;
            const int step = view * 7 / 8 | 1;
            const std::vector<int> offsets { 0, step, 2 * step };
            const QImage page = Pages::page(kind, viewWidth, (offsets.back() + view) / 2 + 1, 2, 5);
            const QImage top = Pages::stickyHeader(viewWidth, header / 2, 2);
            std::vector<QImage> files;
            for (const QImage &shot : Pages::shots(page, offsets, view, top, QImage()))
                files.push_back(encoded(shot.scaled(shot.width() / 2, shot.height() / 2,
                                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                    format));
            const std::optional<Stitch::Result> result = Stitch::joinReport(int(files.size()),
                30000, 40000000, [&](int k) { return std::optional<QImage>(files[size_t(k)]); });
            ASSERT_TRUE(result);
            EXPECT_EQ(result->unmatched, 0);
            const int expected = Pages::joined(page, offsets, view, top, QImage()).height() / 2;
            EXPECT_LE(std::abs(result->image.height() - expected), 1);
        }
    }
}

// A report whose sections repeat every 846 rows with other numbers, scrolled by a steady five
// sixths of the view either way. One repeat further down, most rows look alike; scrolled up, the
// pictures pass for a scroll down of 96 rows but for the numbers, which must not place them.
// Where a pair shares only blank rows and the top edge of a plain box, too little to place it
// alone, the shift the other pairs show fits there and nowhere near: it is placed. Where a pair
// shares only the inside of the box, alike at any shift, it is stacked whatever the step says.
TEST(StitchScrolling, placesPairsByTheStepOfTheSet)
{
    const int view = 900;
    const int step = 750;
    struct Set
    {
        const char *name;
        int first; // offset of the first screenshot
        int count;
        bool lastStacked;
    };
    const Set sets[] = {
        { "a pair sharing the top of a box", 746, 5, false },
        { "a pair sharing the inside of a box", 132, 4, true },
    };
    for (const Set &set : sets) {
        std::vector<int> offsets;
        for (int k = 0; k < set.count; ++k)
            offsets.push_back(set.first + k * step);
        const QImage page = Pages::page(Kind::Report, 1440, offsets.back() + view + 1, 1);
        const std::vector<QImage> originals = Pages::shots(page, offsets, view, QImage(), QImage());
        const size_t placed = originals.size() - (set.lastStacked ? 1 : 0);
        const std::vector<int> placedOffsets(offsets.begin(), offsets.begin() + long(placed));
        const QImage expected = Pages::joined(page, placedOffsets, view, QImage(), QImage());
        for (const Format format : { Format::Png, Format::Jpeg90 }) {
            for (const bool upwards : { false, true }) {
                SCOPED_TRACE(std::string(set.name) + (format == Format::Png ? ", PNG" : ", JPEG 90")
                    + (upwards ? ", upwards" : ", downwards"));
                std::vector<QImage> files;
                for (const QImage &shot : originals)
                    files.push_back(encoded(shot, format));
                const int n = int(files.size());
                const std::optional<Stitch::Result> result
                    = Stitch::joinReport(n, 30000, 40000000, [&](int k) {
                          return std::optional<QImage>(files[size_t(upwards ? n - 1 - k : k)]);
                      });
                ASSERT_TRUE(result);
                EXPECT_EQ(result->unmatched, set.lastStacked ? 1 : 0);
                const QImage joined = result->image.convertToFormat(QImage::Format_RGB32);
                const int stackedRows = set.lastStacked ? view : 0;
                EXPECT_EQ(joined.size(), QSize(expected.width(), expected.height() + stackedRows));
                if (joined.size() != QSize(expected.width(), expected.height() + stackedRows))
                    continue;
                const Wrong wrong = wrongRows(joined, expected,
                    std::vector<QImage>(files.begin(), files.begin() + long(placed)),
                    std::vector<QImage>(originals.begin(), originals.begin() + long(placed)),
                    placedOffsets, view, 0);
                EXPECT_EQ(wrong.rows, 0) << "first at row " << wrong.first;
                int differing = 0;
                for (int r = 0; r < stackedRows; ++r)
                    differing += rowDifference(joined, expected.height() + r, files.back(), r) > 0;
                EXPECT_EQ(differing, 0) << "the last screenshot, stacked";
            }
        }
    }
}

} // namespace
