/*
 * Sets the blur strength from the piece's height and averages blocks for pixelation. The blur
 * itself is left to gaussian. Pixelation fixes its grid first, then takes one row of blocks at a
 * time: it sums each block, divides, spreads the means over one line of pixels and copies that
 * line down the band. The buffers are shared by all bands, so the sums are cleared at the start of
 * each.
 */
#include "render/effects.h"

#include "render/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

std::optional<QImage> Effects::blurred(const QImage &image)
{
    // A height of 100 gives 25; up to a height of 24 the floor of 6 applies.
    return gaussian(image, std::max(0.25 * image.height(), 6.0));
}

std::optional<QImage> Effects::pixelated(const QImage &image)
{
    const int width = image.width();
    const int height = image.height();
    if (width < 1 || height < 1)
        return std::nullopt;
    // Read straight from the picture when it already is a bitmap; the blocks go to a new one.
    const auto source = Surface::toBitmap(image);
    if (!source)
        return std::nullopt;
    QImage target(width, height, Surface::format);
    if (target.isNull())
        return std::nullopt;
    target.setColorSpace(Surface::workingColorSpace(image));

    // A height of 30 gives 2 rows of 15; from 36 up there are 3 rows.
    const int rows = height < 12 ? 1 : height < 36 ? height / 12 : 3;
    const double block = double(height) / rows;
    const int cols = std::max(1, int(std::ceil(width / block)));

    // Column edges x0 … x_cols and, for every pixel column, the block column it belongs to.
    std::vector<int> edges(size_t(cols) + 1);
    // Neighbours share an edge, so no column is missed or counted twice. With blocks of 15, a
    // width of 100 gives 7 columns, the last running from 90 to 100.
    for (int i = 0; i < cols; ++i)
        edges[size_t(i)] = int(std::min(std::round(i * block), double(width)));
    edges[size_t(cols)] = width;
    std::vector<int> columnOf(static_cast<size_t>(width));
    for (int i = 0; i < cols; ++i)
        std::fill(columnOf.begin() + edges[size_t(i)], columnOf.begin() + edges[size_t(i) + 1], i);

    std::vector<uint64_t> sums(size_t(cols) * 4);
    std::vector<uchar> means(size_t(cols) * 4);
    std::vector<uchar> line(size_t(width) * 4);
    for (int j = 0; j < rows; ++j) {
        const int y0 = int(std::round(j * block));
        const int y1 = j + 1 < rows ? int(std::round((j + 1) * block)) : height;
        if (y1 <= y0)
            continue;
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const uchar *row = source->constScanLine(y);
            // A block's pixels in one row are consecutive: sum them in registers.
            for (int i = 0; i < cols; ++i) {
                // 32 bits hold one row of a block up to about 16.8 million pixels (255 each);
                // whole blocks add up in 64 bits.
                uint32_t r = 0, g = 0, b = 0, a = 0;
                for (int x = edges[size_t(i)]; x < edges[size_t(i) + 1]; ++x) {
                    const uchar *p = row + 4 * ptrdiff_t(x);
                    r += p[0];
                    g += p[1];
                    b += p[2];
                    a += p[3];
                }
                uint64_t *s = sums.data() + 4 * ptrdiff_t(i);
                s[0] += r;
                s[1] += g;
                s[2] += b;
                s[3] += a;
            }
        }
        for (int i = 0; i < cols; ++i) {
            // The floor of 1 keeps the division defined for a column without width.
            const uint64_t area = std::max<uint64_t>(
                uint64_t(edges[size_t(i) + 1] - edges[size_t(i)]) * uint64_t(y1 - y0), 1);
            // Truncating all four channels alike keeps each colour at or below its alpha, as
            // premultiplied pixels require.
            for (int c = 0; c < 4; ++c)
                means[4 * size_t(i) + size_t(c)] = uchar(sums[4 * size_t(i) + size_t(c)] / area);
        }
        for (int x = 0; x < width; ++x)
            std::memcpy(line.data() + 4 * ptrdiff_t(x),
                means.data() + 4 * ptrdiff_t(columnOf[size_t(x)]), 4);
        for (int y = y0; y < y1; ++y)
            std::memcpy(target.scanLine(y), line.data(), line.size());
    }
    return target;
}
