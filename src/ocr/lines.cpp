#include "ocr/lines.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace OCR {
namespace {

struct Row
{
    std::vector<size_t> pieces; // left to right
    double bottom = 0; // normalised, origin bottom-left
    double top = 0;
    double middle() const { return (bottom + top) / 2; }
    double height() const { return top - bottom; }
};

bool finiteBox(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
        && std::isfinite(r.height());
}

// The pieces grouped into rows, top row first: a piece joins the row whose span holds its
// vertical middle, when the two overlap by at least half of the lower one's height.
std::vector<Row> rowsOf(const std::vector<QRectF> &boxes)
{
    std::vector<size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
        [&](size_t a, size_t b) { return boxes[a].center().y() > boxes[b].center().y(); });
    std::vector<Row> rows;
    for (const size_t i : order) {
        const QRectF &box = boxes[i];
        const double bottom = box.top(); // QRectF's top is the smaller y: the bottom edge here
        const double top = box.bottom();
        const double middle = (bottom + top) / 2;
        Row *home = nullptr;
        if (!rows.empty()) {
            Row &last = rows.back();
            const double overlap = std::min(top, last.top) - std::max(bottom, last.bottom);
            if (middle >= last.bottom && middle <= last.top
                && overlap >= 0.5 * std::min(top - bottom, last.height()))
                home = &last;
        }
        if (!home) {
            rows.push_back({ {}, bottom, top });
            home = &rows.back();
        }
        home->pieces.push_back(i);
        home->bottom = std::min(home->bottom, bottom);
        home->top = std::max(home->top, top);
    }
    for (Row &row : rows)
        std::stable_sort(row.pieces.begin(), row.pieces.end(),
            [&](size_t a, size_t b) { return boxes[a].left() < boxes[b].left(); });
    return rows;
}

// The width of one character on the row, from its pieces' widths and lengths.
double characterWidth(const Row &row, const std::vector<Observation> &pieces)
{
    double width = 0;
    qsizetype characters = 0;
    for (const size_t i : row.pieces) {
        width += pieces[i].box.width();
        characters += pieces[i].text.size();
    }
    return characters > 0 ? width / double(characters) : 0;
}

// How many pieces of `row` start or end where a piece of `other` does.
int alignedPieces(const Row &row, const Row &other, const std::vector<Observation> &pieces)
{
    const double tolerance = characterWidth(row, pieces);
    int aligned = 0;
    for (const size_t i : row.pieces) {
        const QRectF &p = pieces[i].box;
        const bool lined = std::any_of(other.pieces.begin(), other.pieces.end(), [&](size_t j) {
            const QRectF &q = pieces[j].box;
            return std::abs(p.left() - q.left()) <= tolerance
                || std::abs(p.right() - q.right()) <= tolerance;
        });
        aligned += lined ? 1 : 0;
    }
    return aligned;
}

// Whether a word is one of running text: letters, with punctuation around them and at most one
// hyphen or apostrophe inside ("users'", "(with", "general-purpose"), not a file mode, a size or
// a date.
bool wordOfText(const QString &word)
{
    qsizetype first = 0, last = word.size();
    while (first < last && !word[first].isLetterOrNumber())
        ++first;
    while (last > first && !word[last - 1].isLetterOrNumber())
        --last;
    if (first == last)
        return false;
    int joins = 0;
    for (qsizetype i = first; i < last; ++i) {
        const QChar c = word[i];
        if (c == QLatin1Char('-') || c == QLatin1Char('\'') || c == QChar(0x2019))
            ++joins;
        else if (!c.isLetter())
            return false;
    }
    return joins <= 1;
}

// Whether a piece reads like a line of running text: at least five words, nearly all of them
// words of text. Cells of tables and listings hold numbers, dates, sizes and modes (and a
// listing's "lrwxrwxrwx 1 root root" has four words).
bool proseLike(const QString &text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 5)
        return false;
    const auto wordy = std::count_if(words.begin(), words.end(), wordOfText);
    return wordy * 4 >= words.size() * 3;
}

// Lines of prose columns side by side line up as well as table rows do; a row made of running
// text alone is not a table row.
bool allProse(const Row &row, const std::vector<Observation> &pieces)
{
    return std::all_of(
        row.pieces.begin(), row.pieces.end(), [&](size_t i) { return proseLike(pieces[i].text); });
}

// Whether the rows start at the same place and every gap between the pieces of the row with
// fewer pieces lies across a gap of the other (the two sharing most of the narrower one): columns
// of right-aligned numbers (the sizes of `ls -l`) start and end in different places from row to
// row, but leave the gaps in place.
bool sameGaps(const Row &a, const Row &b, const std::vector<Observation> &pieces)
{
    const Row &fewer = a.pieces.size() <= b.pieces.size() ? a : b;
    const Row &more = a.pieces.size() <= b.pieces.size() ? b : a;
    const double tolerance = std::max(characterWidth(a, pieces), characterWidth(b, pieces));
    if (std::abs(pieces[fewer.pieces.front()].box.left() - pieces[more.pieces.front()].box.left())
        > tolerance)
        return false;
    for (size_t k = 0; k + 1 < fewer.pieces.size(); ++k) {
        const double from = pieces[fewer.pieces[k]].box.right();
        const double to = pieces[fewer.pieces[k + 1]].box.left();
        bool across = false;
        for (size_t j = 0; j + 1 < more.pieces.size() && !across; ++j) {
            const double otherFrom = pieces[more.pieces[j]].box.right();
            const double otherTo = pieces[more.pieces[j + 1]].box.left();
            const double shared = std::min(to, otherTo) - std::max(from, otherFrom);
            across = shared > 0 && shared >= 0.8 * std::min(to - from, otherTo - otherFrom);
        }
        if (!across)
            return false;
    }
    return true;
}

bool tableNeighbours(const Row &a, const Row &b, const std::vector<Observation> &pieces)
{
    if (a.pieces.size() < 2 || b.pieces.size() < 2 || allProse(a, pieces) || allProse(b, pieces))
        return false;
    return (alignedPieces(a, b, pieces) >= 2 && alignedPieces(b, a, pieces) >= 2)
        || sameGaps(a, b, pieces);
}

// Rows of a table or menu may have rows of one piece between them (a menu entry without a
// shortcut, a row with empty cells): the nearest rows of several pieces above and below count
// as neighbours when they are no more than this many row heights away.
constexpr double furthestNeighbour = 5.5;

// Whether each row is a table row.
std::vector<bool> tableFlags(const std::vector<Row> &rows, const std::vector<Observation> &pieces)
{
    std::vector<bool> flags(rows.size(), false);
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].pieces.size() < 2)
            continue;
        const auto near = [&](size_t o) {
            const double height = std::max(rows[r].height(), rows[o].height());
            return std::abs(rows[r].middle() - rows[o].middle()) <= furthestNeighbour * height;
        };
        for (size_t o = r; o-- > 0 && near(o);) {
            if (rows[o].pieces.size() >= 2) {
                flags[r] = flags[r] || tableNeighbours(rows[r], rows[o], pieces);
                break;
            }
        }
        for (size_t o = r + 1; o < rows.size() && near(o); ++o) {
            if (rows[o].pieces.size() >= 2) {
                flags[r] = flags[r] || tableNeighbours(rows[r], rows[o], pieces);
                break;
            }
        }
    }
    return flags;
}

} // namespace

std::optional<QRectF> tableArea(const std::vector<Observation> &pieces)
{
    std::vector<Observation> usable;
    std::vector<QRectF> boxes;
    for (const Observation &piece : pieces) {
        if (finiteBox(piece.box)) {
            usable.push_back({ piece.box.normalized(), piece.text });
            boxes.push_back(usable.back().box);
        }
    }
    const std::vector<Row> rows = rowsOf(boxes);
    const std::vector<bool> flags = tableFlags(rows, usable);
    QRectF area;
    int count = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!flags[r])
            continue;
        ++count;
        for (const size_t i : rows[r].pieces)
            area = area.isNull() ? boxes[i] : area.united(boxes[i]);
    }
    if (count < 2)
        return std::nullopt;
    return area;
}

std::vector<Observation> tableRows(std::vector<Observation> pieces)
{
    std::vector<Observation> result;
    std::vector<QRectF> boxes;
    std::vector<Observation> usable;
    for (Observation &piece : pieces) {
        if (finiteBox(piece.box)) {
            piece.box = piece.box.normalized();
            boxes.push_back(piece.box);
            usable.push_back(std::move(piece));
        } else {
            result.push_back(std::move(piece));
        }
    }
    const std::vector<Row> rows = rowsOf(boxes);
    const std::vector<bool> flags = tableFlags(rows, usable);
    for (size_t r = 0; r < rows.size(); ++r) {
        const Row &row = rows[r];
        if (!flags[r]) {
            for (const size_t i : row.pieces)
                result.push_back(usable[i]);
            continue;
        }
        Observation line = usable[row.pieces.front()];
        for (size_t k = 1; k < row.pieces.size(); ++k) {
            const Observation &next = usable[row.pieces[k]];
            line.text += QLatin1Char(' ') + next.text;
            line.box = line.box.united(next.box);
        }
        result.push_back(std::move(line));
    }
    return result;
}

namespace {

// A piece in a common unit on both axes (the picture's height is 1), y growing downwards.
struct Placed
{
    double left, top, right, bottom;
    bool prose;
};

double medianHeight(const std::vector<Placed> &all, const std::vector<size_t> &items)
{
    std::vector<double> heights;
    for (const size_t i : items)
        heights.push_back(all[i].bottom - all[i].top);
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return heights[heights.size() / 2];
}

// The items cut into strips across gaps where no piece is, top to bottom.
std::vector<std::vector<size_t>> strips(const std::vector<Placed> &all, std::vector<size_t> items)
{
    std::stable_sort(
        items.begin(), items.end(), [&](size_t a, size_t b) { return all[a].top < all[b].top; });
    std::vector<std::vector<size_t>> result;
    double bottom = 0;
    for (const size_t i : items) {
        if (result.empty() || all[i].top >= bottom) {
            result.emplace_back();
            bottom = all[i].bottom;
        }
        result.back().push_back(i);
        bottom = std::max(bottom, all[i].bottom);
    }
    return result;
}

// The free spans across a strip, between its pieces and between them and the edges of the area
// from `from` to `to`, at least `least` wide, left to right.
std::vector<std::pair<double, double>> gapsOf(
    const std::vector<Placed> &all, std::vector<size_t> items, double from, double to, double least)
{
    std::stable_sort(
        items.begin(), items.end(), [&](size_t a, size_t b) { return all[a].left < all[b].left; });
    std::vector<std::pair<double, double>> gaps;
    double right = from;
    for (const size_t i : items) {
        if (all[i].left - right >= least)
            gaps.emplace_back(right, all[i].left);
        right = std::max(right, all[i].right);
    }
    if (to - right >= least)
        gaps.emplace_back(right, to);
    return gaps;
}

std::vector<std::pair<double, double>> common(const std::vector<std::pair<double, double>> &a,
    const std::vector<std::pair<double, double>> &b, double least)
{
    std::vector<std::pair<double, double>> both;
    for (const auto &x : a)
        for (const auto &y : b) {
            const double from = std::max(x.first, y.first);
            const double to = std::min(x.second, y.second);
            if (to - from >= least)
                both.emplace_back(from, to);
        }
    return both;
}

void arrange(const std::vector<Placed> &all, const std::vector<size_t> &items,
    const std::function<void(const std::vector<size_t> &)> &leaf, int depth);

// Whether the pieces on both sides of a free span that runs from their top to their bottom are
// a grid, read row by row: a table, a form, a menu with its shortcuts. There the pieces of the
// sparser side nearly all stand on the line of a piece on the other side (overlapping it by
// most of the lower one's height), and hardly any piece is running text. Otherwise they are
// columns, read one after the other: prose columns, or a sidebar beside a page, whose entries fall
// on the page's lines only now and then.
bool gridAcross(const std::vector<Placed> &all, const std::vector<size_t> &items, double cut)
{
    std::vector<size_t> left, right;
    size_t prose = 0;
    for (const size_t i : items) {
        (all[i].right <= cut ? left : right).push_back(i);
        prose += all[i].prose ? 1 : 0;
    }
    if (prose * 4 >= items.size())
        return false;
    const auto &sparse = left.size() <= right.size() ? left : right;
    const auto &dense = left.size() <= right.size() ? right : left;
    if (sparse.empty())
        return false;
    size_t paired = 0;
    for (const size_t i : sparse) {
        paired += std::any_of(dense.begin(), dense.end(), [&](size_t j) {
            const double overlap
                = std::min(all[i].bottom, all[j].bottom) - std::max(all[i].top, all[j].top);
            const double height = std::min(all[i].bottom - all[i].top, all[j].bottom - all[j].top);
            return overlap >= 0.6 * height;
        });
    }
    return paired * 4 >= sparse.size() * 3;
}

// Reading order by cuts: the items are cut across at free rows into strips; a run of strips that
// keeps a free span down the same place, with pieces on both sides that are not a grid, is cut
// there into columns, each arranged the same way, the left one first. What lies between such
// runs goes to `region` as one piece of the page, top to bottom.
void arrange(const std::vector<Placed> &all, const std::vector<size_t> &items,
    const std::function<void(const std::vector<size_t> &)> &region, int depth)
{
    if (items.size() < 2 || depth > 64) {
        region(items);
        return;
    }
    // Columns are further apart than the words of a line.
    const double height = medianHeight(all, items);
    const double least = 0.8 * height;
    double from = all[items.front()].left, to = all[items.front()].right;
    for (const size_t i : items) {
        from = std::min(from, all[i].left);
        to = std::max(to, all[i].right);
    }
    const auto bands = strips(all, items);
    std::vector<size_t> pending;
    size_t k = 0;
    while (k < bands.size()) {
        // The longest run of strips from here that keeps a free span in common.
        auto kept = gapsOf(all, bands[k], from, to, least);
        size_t end = k + 1;
        while (end < bands.size() && !kept.empty()) {
            const auto shared = common(kept, gapsOf(all, bands[end], from, to, least), least);
            if (shared.empty())
                break;
            kept = shared;
            ++end;
        }
        // Strips at either end with pieces on one side of every shared span only (a path bar
        // above a sidebar and a list, a status bar below them) do not belong to the columns:
        // left in, they would decide where the columns are.
        const auto sharedOver = [&](size_t first, size_t last) {
            auto spans = gapsOf(all, bands[first], from, to, least);
            for (size_t s = first + 1; s < last && !spans.empty(); ++s)
                spans = common(spans, gapsOf(all, bands[s], from, to, least), least);
            return spans;
        };
        const auto twoSided = [&](size_t s) {
            return std::any_of(kept.begin(), kept.end(), [&](const auto &gap) {
                const auto &strip = bands[s];
                return std::any_of(strip.begin(), strip.end(), [&](size_t i) {
                    return all[i].right <= gap.first;
                }) && std::any_of(strip.begin(), strip.end(), [&](size_t i) {
                    return all[i].left >= gap.second;
                });
            });
        };
        while (end - k > 1 && !twoSided(k)) {
            pending.insert(pending.end(), bands[k].begin(), bands[k].end());
            ++k;
            kept = sharedOver(k, end);
        }
        while (end - k > 1 && !twoSided(end - 1)) {
            --end;
            kept = sharedOver(k, end);
        }
        std::vector<size_t> run;
        double top = 1e9, bottom = -1e9;
        for (size_t s = k; s < end; ++s)
            for (const size_t i : bands[s]) {
                run.push_back(i);
                top = std::min(top, all[i].top);
                bottom = std::max(bottom, all[i].bottom);
            }
        // The leftmost span with pieces on both sides that is not inside a grid: a sidebar is cut
        // away before the page beside it is looked at. (A single line with pieces side by side
        // reads left to right.)
        std::optional<double> cut;
        if (bottom - top > 1.8 * height) {
            for (const auto &gap : kept) {
                const bool before = std::any_of(
                    run.begin(), run.end(), [&](size_t i) { return all[i].right <= gap.first; });
                const bool after = std::any_of(
                    run.begin(), run.end(), [&](size_t i) { return all[i].left >= gap.second; });
                const double middle = (gap.first + gap.second) / 2;
                if (before && after && !gridAcross(all, run, middle)) {
                    cut = middle;
                    break;
                }
            }
        }
        if (cut) {
            if (!pending.empty())
                region(pending);
            pending.clear();
            std::vector<size_t> left, right;
            for (const size_t i : run)
                (all[i].right <= *cut ? left : right).push_back(i);
            arrange(all, left, region, depth + 1);
            arrange(all, right, region, depth + 1);
        } else {
            pending.insert(pending.end(), run.begin(), run.end());
        }
        k = end;
    }
    if (!pending.empty())
        region(pending);
}

} // namespace

std::vector<Observation> inReadingOrder(std::vector<Observation> observations, QSizeF picture)
{
    const double aspect = picture.height() > 0 ? picture.width() / picture.height() : 1.0;
    std::vector<Observation> result;
    std::vector<Placed> placed;
    std::vector<size_t> items;
    std::vector<Observation> usable;
    for (Observation &o : observations) {
        if (!finiteBox(o.box)) {
            result.push_back(std::move(o));
            continue;
        }
        const QRectF b = o.box.normalized();
        placed.push_back({ b.left() * aspect, 1 - b.bottom(), b.right() * aspect, 1 - b.top(),
            proseLike(o.text) });
        items.push_back(usable.size());
        usable.push_back(std::move(o));
    }
    std::vector<Observation> laid;
    // Each region puts its table rows together and reads row by row.
    arrange(
        placed, items,
        [&](const std::vector<size_t> &region) {
            std::vector<Observation> part;
            for (const size_t i : region)
                part.push_back(usable[i]);
            for (Observation &o : ordered(tableRows(std::move(part))))
                laid.push_back(std::move(o));
        },
        0);
    // Pieces without a usable box go last, in the order the sort gives them.
    for (Observation &o : ordered(std::move(result)))
        laid.push_back(std::move(o));
    return laid;
}

} // namespace OCR
