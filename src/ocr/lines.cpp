#include "ocr/lines.h"

#include <algorithm>
#include <cmath>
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

bool tableNeighbours(const Row &a, const Row &b, const std::vector<Observation> &pieces)
{
    if (a.pieces.size() < 2 || b.pieces.size() < 2)
        return false;
    // Neighbours: the next row of text, not a row further down the page.
    const double height = std::max(a.height(), b.height());
    if (std::abs(a.middle() - b.middle()) > 2.5 * height)
        return false;
    return alignedPieces(a, b, pieces) >= 2 && alignedPieces(b, a, pieces) >= 2;
}

// Whether each row is a table row.
std::vector<bool> tableFlags(const std::vector<Row> &rows, const std::vector<Observation> &pieces)
{
    std::vector<bool> flags(rows.size(), false);
    for (size_t r = 0; r < rows.size(); ++r)
        flags[r] = (r > 0 && tableNeighbours(rows[r], rows[r - 1], pieces))
            || (r + 1 < rows.size() && tableNeighbours(rows[r], rows[r + 1], pieces));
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

} // namespace OCR
