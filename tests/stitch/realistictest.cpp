#include "pages.h"
#include "stitch/core/join.h"
#include "stitch/core/overlap.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using Pages::Kind;

enum class Scroll {
    Little, // consecutive shots share about 70 % of their rows
    Far, // they share about 15 %
    Past, // the next shot starts just below the previous one: no rows in common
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
};

const PageCase pageCases[] = {
    { "article", Kind::Article, 720, 540, 1 },
    { "article at 2x", Kind::Article, 720, 540, 2 },
    { "code listing", Kind::Code, 720, 540, 1 },
    { "code listing at 2x", Kind::Code, 720, 540, 2 },
    { "table", Kind::Table, 720, 540, 1 },
    { "table at 2x", Kind::Table, 720, 540, 2 },
    { "article under a fixed header", Kind::Article, 720, 540, 1, 56 },
    { "article under a fixed header at 2x", Kind::Article, 720, 540, 2, 56 },
    { "chat between fixed bars", Kind::Chat, 390, 700, 1, 56, 64 },
    { "chat between fixed bars at 2x", Kind::Chat, 390, 700, 2, 56, 64 },
    { "wide article at 2x", Kind::Article, 1440, 900, 2 },
    { "wide table at 2x", Kind::Table, 1440, 900, 2 },
};

const Scroll scrolls[] = { Scroll::Little, Scroll::Far, Scroll::Past };

const char *scrollName(Scroll s)
{
    switch (s) {
    case Scroll::Little:
        return "little";
    case Scroll::Far:
        return "far";
    case Scroll::Past:
        return "past";
    }
    return "";
}

// The first row at which two pictures differ, or -1 when they are equal.
int firstDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int rows = std::min(x.height(), y.height());
    for (int r = 0; r < rows; ++r)
        if (std::memcmp(x.constScanLine(r), y.constScanLine(r), size_t(x.width()) * 4) != 0)
            return r;
    return x.height() == y.height() ? -1 : rows;
}

TEST(StitchPages, joinReproducesTheScrolledPage)
{
    for (const PageCase &c : pageCases) {
        for (const Scroll scroll : scrolls) {
            SCOPED_TRACE(std::string(c.name) + ", scrolled " + scrollName(scroll));
            const int view = (c.height - c.header - c.footer) * c.scale;
            const int step = scroll == Scroll::Little ? int(view * 0.3)
                : scroll == Scroll::Far               ? int(view * 0.85)
                                                      : view;
            std::vector<int> offsets;
            for (int k = 0; k < 4; ++k)
                offsets.push_back(k * step);
            const int pageHeight = (offsets.back() + view) / c.scale + 1;
            const QImage page = Pages::page(c.kind, c.width, pageHeight, c.scale);
            const QImage header
                = c.header ? Pages::headerBar(c.width, c.header, c.scale) : QImage();
            const QImage footer
                = c.footer ? Pages::footerBar(c.width, c.footer, c.scale) : QImage();
            const std::vector<QImage> shots = Pages::shots(page, offsets, view, header, footer);
            const std::optional<Stitch::Result> result = Stitch::joinReport(int(shots.size()),
                30000, 40000000, [&](int k) { return std::optional<QImage>(shots[size_t(k)]); });
            ASSERT_TRUE(result);
            const QImage expected = scroll == Scroll::Past
                ? Pages::stacked(shots)
                : Pages::joined(page, offsets, view, header, footer);
            {
                const Stitch::Sizes sz = Stitch::sizes(shots[0].width());
                std::string line = std::string(c.name) + " / " + scrollName(scroll) + " step "
                    + std::to_string(step) + " block " + std::to_string(sz.block) + ":";
                for (size_t k = 0; k + 1 < shots.size(); ++k) {
                    const auto a = Stitch::copies(shots[k], sz, shots[k].height());
                    const auto b = Stitch::copies(shots[k + 1], sz, shots[k + 1].height());
                    const auto coarse = Stitch::seam(a->probe, b->probe, sz.block);
                    const auto cands = Stitch::candidates(b->probe, sz.block, 10);
                    line += " [cands " + std::to_string(cands.size());
                    if (coarse) {
                        const auto fine = Stitch::fineMatch(
                            a->full, b->full, coarse->upper, coarse->lower, sz.factor, sz.block);
                        line += " ij " + std::to_string(coarse->upper) + ","
                            + std::to_string(coarse->lower) + " s " + std::to_string(fine.shift)
                            + " run " + std::to_string(fine.first) + ".."
                            + std::to_string(fine.last) + " cut " + std::to_string(fine.cut);
                    } else {
                        line += " none";
                    }
                    const auto m = Stitch::match(*a, *b, sz);
                    line += m ? " M " + std::to_string(m->upper) + "," + std::to_string(m->lower)
                              : std::string(" M-");
                    line += "]";
                }
                line += " out " + std::to_string(result->image.height()) + " want "
                    + std::to_string(expected.height()) + " diff "
                    + std::to_string(firstDifference(result->image, expected));
                std::printf("%s\n", line.c_str());
            }
            EXPECT_EQ(result->unmatched, scroll == Scroll::Past ? 3 : 0);
            EXPECT_EQ(result->image.size(), expected.size());
            EXPECT_EQ(firstDifference(result->image, expected), -1);
        }
    }
}

} // namespace
