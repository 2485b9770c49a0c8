#include "ocr/prepare.h"

#include <QRect>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace OCR {
namespace {

// The background is estimated on a grid of square cells, each holding the median of its pixels,
// so that strokes thinner than half a cell never count as background.
constexpr int cellSize = 4;
// Half-sizes, in cells, of the two median windows, down the columns and along the rows. The wide
// one keeps the background under bold text up to about 50 px; an area must be about 36 px across
// in both directions to count as a background of its own there. (A taller window would take
// larger text, but where a band's text has the colour of the page around the band, the text
// and the page together outvote the band near its edges.) The narrow one sees areas from about
// 16 px, such as buttons and bars, which adoptSmallAreas() then checks.
constexpr int wideDown = 8;
constexpr int wideAlong = 8;
constexpr int narrow = 3;
// Neighbouring cells whose backgrounds differ by more than this lie on an edge between regions.
constexpr int edgeSpread = 24;
// Where the wide and narrow backgrounds differ by more than this, the narrow one saw an area the
// wide one took for ink.
constexpr int disagreement = 32;
// Such an area is taken as a background when its colour fills a rectangle at least this big
// whose border lies almost wholly in that colour, with some other pixels (its text) inside: a
// button or a chip. A cluster of bold glyphs also makes the narrow window disagree, but the
// gaps between the strokes break the border of its rectangle. An area without content is taken
// only where it touches the picture's edge (page left between a region and the edge of the
// crop); elsewhere it could be the solid middle of a large glyph.
constexpr int smallestSide = 8;
constexpr double leastBorderInColour = 0.85;
constexpr double leastContent = 0.02;
constexpr double mostContent = 0.3;
// A pixel deviates from an area's colour when they differ by more than this.
constexpr int deviation = 48;
// Distances up to noiseFloor stay white; above it the ink darkens linearly and is black from
// noiseFloor + inkSpan on, which keeps the anti-aliasing of small text.
constexpr int noiseFloor = 12;
constexpr int inkSpan = 188;

struct Grid
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> values;

    Grid(int w, int h)
        : width(w)
        , height(h)
        , values(size_t(w) * size_t(h))
    { }
    uint8_t &at(int x, int y) { return values[size_t(y) * size_t(width) + size_t(x)]; }
    uint8_t at(int x, int y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
};

QImage luminance(const QImage &picture)
{
    if (picture.format() == QImage::Format_Grayscale8)
        return picture;
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage grey(argb.size(), QImage::Format_Grayscale8);
    if (argb.isNull() || grey.isNull())
        return {};
    for (int y = 0; y < argb.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        uchar *out = grey.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            // Premultiplied, so adding the missing alpha composites over white.
            const QRgb p = in[x];
            const int white = 255 - qAlpha(p);
            out[x] = uchar((299 * (qRed(p) + white) + 587 * (qGreen(p) + white)
                               + 114 * (qBlue(p) + white) + 500)
                / 1000);
        }
    }
    return grey;
}

Grid cellMedians(const QImage &grey)
{
    const int width = grey.width();
    const int height = grey.height();
    Grid cells((width + cellSize - 1) / cellSize, (height + cellSize - 1) / cellSize);
    std::array<uint8_t, size_t(cellSize) * cellSize> samples {};
    for (int cy = 0; cy < cells.height; ++cy) {
        const int top = cy * cellSize;
        const int bottom = std::min(height, top + cellSize);
        for (int cx = 0; cx < cells.width; ++cx) {
            const int left = cx * cellSize;
            const int right = std::min(width, left + cellSize);
            size_t n = 0;
            for (int y = top; y < bottom; ++y) {
                const uchar *row = grey.constScanLine(y);
                for (int x = left; x < right; ++x)
                    samples[n++] = row[x];
            }
            std::nth_element(samples.begin(), samples.begin() + n / 2, samples.begin() + n);
            cells.at(cx, cy) = samples[n / 2];
        }
    }
    return cells;
}

// Median of each window of 2 * radius + 1 samples along a line, read from `in` and written to
// `out` with the same stride. Windows reaching past an end see the line mirrored there: text
// cropped close to the picture's edge keeps as much background around it as text in the middle.
// The median follows the window through a histogram, so each step costs little more than the
// two samples that enter and leave.
void runningMedian(const uint8_t *in, uint8_t *out, int count, ptrdiff_t stride, int radius)
{
    const auto sample = [&](int i) {
        if (i < 0)
            i = -i - 1;
        if (i >= count)
            i = 2 * count - 1 - i;
        return in[std::clamp(i, 0, count - 1) * stride];
    };
    std::array<int, 256> histogram {};
    int median = 0;
    int below = 0; // samples in the window smaller than median
    const auto add = [&](uint8_t v) {
        ++histogram[v];
        if (v < median)
            ++below;
    };
    const auto remove = [&](uint8_t v) {
        --histogram[v];
        if (v < median)
            --below;
    };
    for (int i = -radius - 1; i < radius; ++i)
        add(sample(i));
    const int rank = radius;
    for (int i = 0; i < count; ++i) {
        add(sample(i + radius));
        remove(sample(i - radius - 1));
        while (below > rank) {
            --median;
            below -= histogram[median];
        }
        while (below + histogram[median] <= rank) {
            below += histogram[median];
            ++median;
        }
        out[i * stride] = uint8_t(median);
    }
}

// A separable median, columns first: a text line never fills most of a column, and what is left
// of bold glyphs after the columns rarely fills most of a row, while a solid area larger than
// the window survives both passes with its straight edges and corners intact.
Grid background(const Grid &cells, int down, int along)
{
    Grid columns(cells.width, cells.height);
    for (int x = 0; x < cells.width; ++x)
        runningMedian(
            &cells.values[size_t(x)], &columns.values[size_t(x)], cells.height, cells.width, down);
    Grid result(cells.width, cells.height);
    for (int y = 0; y < cells.height; ++y) {
        const size_t row = size_t(y) * size_t(cells.width);
        runningMedian(&columns.values[row], &result.values[row], cells.width, 1, along);
    }
    return result;
}

// Areas too small for the wide window (buttons, chips, thin bands) that the narrow window sees
// become backgrounds of their own, so that light text on a small dark button reads like dark text
// on a light page.
void adoptSmallAreas(Grid &wide, const Grid &narrow, const Grid &cells, const QImage &grey)
{
    const int w = cells.width;
    const int h = cells.height;
    const auto disagrees = [&](size_t i) {
        return std::abs(int(wide.values[i]) - int(narrow.values[i])) > disagreement;
    };
    std::vector<bool> seen(wide.values.size(), false);
    std::vector<size_t> pending;
    std::vector<uint8_t> colours;
    std::vector<std::pair<QRect, uint8_t>> adopted;
    for (size_t start = 0; start < seen.size(); ++start) {
        if (seen[start] || !disagrees(start))
            continue;
        // One connected area of disagreeing cells: its bounding box and median colour.
        colours.clear();
        pending.assign(1, start);
        seen[start] = true;
        int x0 = w, x1 = -1, y0 = h, y1 = -1;
        while (!pending.empty()) {
            const size_t i = pending.back();
            pending.pop_back();
            colours.push_back(cells.values[i]);
            const int x = int(i % size_t(w));
            const int y = int(i / size_t(w));
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
            const auto visit = [&](size_t n) {
                if (!seen[n] && disagrees(n)) {
                    seen[n] = true;
                    pending.push_back(n);
                }
            };
            if (x > 0)
                visit(i - 1);
            if (x + 1 < w)
                visit(i + 1);
            if (y > 0)
                visit(i - size_t(w));
            if (y + 1 < h)
                visit(i + size_t(w));
        }
        std::nth_element(colours.begin(), colours.begin() + colours.size() / 2, colours.end());
        const int colour = colours[colours.size() / 2];
        const auto inColour = [&](int x, int y) {
            return std::abs(int(grey.constScanLine(y)[x]) - colour) <= deviation;
        };

        // The rectangle that colour fills: its pixels in the cells, then grown by whole rows
        // and columns of that colour, since the cells end on the grid while the area need not.
        int left = x1 * cellSize + cellSize, right = -1, top = y1 * cellSize + cellSize,
            bottom = -1;
        for (int y = y0 * cellSize; y < std::min(grey.height(), (y1 + 1) * cellSize); ++y)
            for (int x = x0 * cellSize; x < std::min(grey.width(), (x1 + 1) * cellSize); ++x)
                if (inColour(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right < 0)
            continue;
        const auto mostlyInColour = [&](int fromX, int toX, int fromY, int toY) {
            int in = 0, all = 0;
            for (int y = fromY; y <= toY; ++y)
                for (int x = fromX; x <= toX; ++x) {
                    ++all;
                    in += inColour(x, y);
                }
            return double(in) >= leastBorderInColour * double(all);
        };
        for (int grown = 0; grown < cellSize; ++grown) {
            if (left > 0 && mostlyInColour(left - 1, left - 1, top, bottom))
                --left;
            if (right + 1 < grey.width() && mostlyInColour(right + 1, right + 1, top, bottom))
                ++right;
            if (top > 0 && mostlyInColour(left, right, top - 1, top - 1))
                --top;
            if (bottom + 1 < grey.height() && mostlyInColour(left, right, bottom + 1, bottom + 1))
                ++bottom;
        }
        const QRect area(QPoint(left, top), QPoint(right, bottom));
        if (area.width() < smallestSide || area.height() < smallestSide)
            continue;
        size_t border = 0, borderInColour = 0;
        const auto count = [&](int x, int y) {
            ++border;
            borderInColour += inColour(x, y);
        };
        for (int x = left; x <= right; ++x) {
            count(x, top);
            count(x, bottom);
        }
        for (int y = top + 1; y < bottom; ++y) {
            count(left, y);
            count(right, y);
        }
        if (double(borderInColour) < leastBorderInColour * double(border))
            continue;
        size_t pixels = 0, others = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) {
                ++pixels;
                others += !inColour(x, y);
            }
        const double content = double(others) / double(pixels);
        const bool atEdge
            = left == 0 || top == 0 || right == grey.width() - 1 || bottom == grey.height() - 1;
        if (content >= mostContent || (content <= leastContent && !atEdge))
            continue;
        adopted.emplace_back(area, uint8_t(colour));
    }
    // Cells whose centre lies in an adopted area take its colour.
    for (const auto &[area, colour] : adopted) {
        for (int cy = std::max(0, area.top() / cellSize);
             cy <= std::min(h - 1, area.bottom() / cellSize); ++cy)
            for (int cx = std::max(0, area.left() / cellSize);
                 cx <= std::min(w - 1, area.right() / cellSize); ++cx)
                if (area.contains(cx * cellSize + cellSize / 2, cy * cellSize + cellSize / 2))
                    wide.at(cx, cy) = colour;
    }
}

struct Span
{
    std::vector<int> first;
    std::vector<int> second;
    std::vector<float> weight; // of the second cell
};

// For each pixel along an axis, the two cells whose centres it lies between.
Span span(int pixels, int cells)
{
    Span s { std::vector<int>(size_t(pixels)), std::vector<int>(size_t(pixels)),
        std::vector<float>(size_t(pixels)) };
    for (int p = 0; p < pixels; ++p) {
        const float at = (float(p) + 0.5f) / float(cellSize) - 0.5f;
        const int c = std::clamp(int(std::floor(at)), 0, cells - 1);
        s.first[size_t(p)] = c;
        s.second[size_t(p)] = std::min(c + 1, cells - 1);
        s.weight[size_t(p)] = std::clamp(at - float(c), 0.0f, 1.0f);
    }
    return s;
}

QImage inked(const QImage &grey, const Grid &backgrounds)
{
    QImage out(grey.size(), QImage::Format_Grayscale8);
    if (out.isNull())
        return {};
    std::array<uchar, 256> shade {};
    for (int d = 0; d < 256; ++d)
        shade[size_t(d)] = uchar(255 - std::clamp((d - noiseFloor) * 255 / inkSpan, 0, 255));
    const Span across = span(grey.width(), backgrounds.width);
    const Span down = span(grey.height(), backgrounds.height);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *in = grey.constScanLine(y);
        uchar *o = out.scanLine(y);
        const int cy0 = down.first[size_t(y)];
        const int cy1 = down.second[size_t(y)];
        const float ty = down.weight[size_t(y)];
        for (int x = 0; x < grey.width(); ++x) {
            const int cx0 = across.first[size_t(x)];
            const int cx1 = across.second[size_t(x)];
            const float tx = across.weight[size_t(x)];
            const int corners[4] = { backgrounds.at(cx0, cy0), backgrounds.at(cx1, cy0),
                backgrounds.at(cx0, cy1), backgrounds.at(cx1, cy1) };
            const auto [low, high] = std::minmax_element(std::begin(corners), std::end(corners));
            const int value = in[x];
            int distance;
            if (*high - *low <= edgeSpread) {
                const float b = (float(corners[0]) * (1 - tx) + float(corners[1]) * tx) * (1 - ty)
                    + (float(corners[2]) * (1 - tx) + float(corners[3]) * tx) * ty;
                distance = int(std::lround(std::fabs(float(value) - b)));
            } else {
                // Between two regions, blending their backgrounds would draw a false line along
                // the edge; the pixel belongs to whichever region it resembles.
                distance = 255;
                for (int c : corners)
                    distance = std::min(distance, std::abs(value - c));
            }
            o[x] = shade[size_t(std::clamp(distance, 0, 255))];
        }
    }
    return out;
}

} // namespace

QImage prepared(const QImage &picture)
{
    if (picture.isNull())
        return {};
    const QImage grey = luminance(picture);
    if (grey.isNull())
        return {};
    const Grid cells = cellMedians(grey);
    Grid wide = background(cells, wideDown, wideAlong);
    adoptSmallAreas(wide, background(cells, narrow, narrow), cells, grey);
    return inked(grey, wide);
}

} // namespace OCR
