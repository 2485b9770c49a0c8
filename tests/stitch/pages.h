#pragma once

#include <QImage>
#include <QString>

#include <vector>

// Long pages drawn with real fonts, and the screenshots a user would take while scrolling them,
// for exercising the join on content like the real thing.
namespace Pages {

enum class Kind {
    Article, // headings, wrapped paragraphs, figures, quotes, lists in a centred column
    Code, // a source listing with a line-number gutter (no row is a single shade)
    Table, // a bordered table of near-identical rows
    Chat, // message bubbles with avatars, names and times
    Gallery, // a grid of pictures with captions
    Report, // sections that repeat with other numbers: paragraph, code, table, coloured box
};

// A page `width` points wide and at least `height` points tall at `scale` pixels per point,
// the same for the same arguments.
[[nodiscard]] QImage page(Kind kind, int width, int height, int scale, unsigned seed = 1);

// A fixed bar drawn at the top of every screenshot (an application's title bar).
[[nodiscard]] QImage headerBar(int width, int height, int scale);

// A fixed bar drawn at the bottom of every screenshot (a chat's message field).
[[nodiscard]] QImage footerBar(int width, int height, int scale);

// The screenshots of `page` scrolled to each of `offsets` (pixels, increasing), each showing
// `view` rows of the page between the header (on top) and the footer (below); either may be
// null. With a `scrollbar` width (pixels), a scroll bar whose thumb follows the offset covers
// the right edge of the page's rows; with a `sidebar` width (pixels), a navigation panel that
// stays put covers their left edge.
[[nodiscard]] std::vector<QImage> shots(const QImage &page, const std::vector<int> &offsets,
    int view, const QImage &header, const QImage &footer, int scrollbar = 0, int sidebar = 0);

// What joining those screenshots should give: the header, the page from the first offset to
// the end of the last screenshot, and the footer.
[[nodiscard]] QImage joined(const QImage &page, const std::vector<int> &offsets, int view,
    const QImage &header, const QImage &footer);

// A fixed bar drawn at the top of a web page's view (a sticky navigation bar with links and a
// search field).
[[nodiscard]] QImage stickyHeader(int width, int height, int scale);

// A fixed bar drawn at the bottom of a web page's view (a cookie notice with buttons).
[[nodiscard]] QImage stickyFooter(int width, int height, int scale);

// The screenshots placed one under another.
[[nodiscard]] QImage stacked(const std::vector<QImage> &shots);

} // namespace Pages
