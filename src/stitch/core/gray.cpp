#include "stitch/core/gray.h"

#include <cmath>

namespace Stitch {

namespace {

// Rec. 601 luma in 8.8 fixed point; the weights add up to 256 so white stays 255.
void lumaRow(const QRgb *in, std::uint8_t *out, int width)
{
    for (int x = 0; x < width; ++x) {
        const QRgb p = in[x];
        out[x] = std::uint8_t((77 * qRed(p) + 150 * qGreen(p) + 29 * qBlue(p) + 128) >> 8);
    }
}

Gray luma(const QImage &picture)
{
    // Premultiplied values are the colour drawn over black, which is what a zeroed grey
    // buffer shows under a translucent picture.
    const bool direct = picture.format() == QImage::Format_RGB32
        || picture.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage argb
        = direct ? picture : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Gray g { argb.width(), argb.height(), {} };
    g.pixels.resize(size_t(g.width) * size_t(g.height));
    for (int y = 0; y < g.height; ++y)
        lumaRow(reinterpret_cast<const QRgb *>(argb.constScanLine(y)),
            g.pixels.data() + size_t(y) * size_t(g.width), g.width);
    return g;
}

// For each output cell, the source cells it covers and by how much. Output cell i spans
// [i * source, (i + 1) * source) and source cell j spans [j * target, (j + 1) * target) in
// units of 1 / target source cells, so the overlaps are whole numbers that add up to `source`.
struct Span
{
    int first = 0;
    std::vector<std::uint32_t> weights;
};

std::vector<Span> spans(int source, int target)
{
    std::vector<Span> out(static_cast<size_t>(target));
    for (int i = 0; i < target; ++i) {
        const qint64 begin = qint64(i) * source;
        const qint64 end = begin + source;
        Span &s = out[size_t(i)];
        s.first = int(begin / target);
        for (qint64 j = s.first; j * target < end; ++j) {
            const qint64 lo = std::max(begin, j * target);
            const qint64 hi = std::min(end, (j + 1) * target);
            s.weights.push_back(std::uint32_t(hi - lo));
        }
    }
    return out;
}

} // namespace

std::optional<Gray> shrunk(const Gray &source, int width, int height)
{
    if (width < 1 || height < 1 || width > source.width || height > source.height
        || source.pixels.size() != size_t(source.width) * size_t(source.height))
        return std::nullopt;
    if (width == source.width && height == source.height)
        return source;

    // Columns first, kept in 8.8 fixed point, then rows.
    const std::vector<Span> across = spans(source.width, width);
    std::vector<std::uint16_t> narrow(size_t(width) * size_t(source.height));
    const std::uint32_t half = std::uint32_t(source.width) / 2;
    for (int y = 0; y < source.height; ++y) {
        const std::uint8_t *in = source.row(y);
        std::uint16_t *out = narrow.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const Span &s = across[size_t(x)];
            std::uint64_t sum = 0;
            for (size_t k = 0; k < s.weights.size(); ++k)
                sum += std::uint64_t(in[s.first + int(k)]) * s.weights[k];
            out[x] = std::uint16_t((sum * 256 + half) / std::uint32_t(source.width));
        }
    }

    const std::vector<Span> down = spans(source.height, height);
    Gray g { width, height, std::vector<std::uint8_t>(size_t(width) * size_t(height)) };
    std::vector<std::uint64_t> sums(static_cast<size_t>(width));
    const std::uint64_t total = std::uint64_t(source.height) * 256;
    for (int y = 0; y < height; ++y) {
        const Span &s = down[size_t(y)];
        std::fill(sums.begin(), sums.end(), 0);
        for (size_t k = 0; k < s.weights.size(); ++k) {
            const std::uint16_t *in = narrow.data() + size_t(s.first + int(k)) * size_t(width);
            const std::uint64_t w = s.weights[k];
            for (int x = 0; x < width; ++x)
                sums[size_t(x)] += in[x] * w;
        }
        std::uint8_t *out = g.pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            out[x] = std::uint8_t((sums[size_t(x)] + total / 2) / total);
    }
    return g;
}

std::optional<Gray> gray(const QImage &picture, int width, std::optional<int> height)
{
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1 || width < 1)
        return std::nullopt;
    const int h = height
        ? *height
        : std::max(1, int(std::lround(double(width) * picture.height() / picture.width())));
    if (h < 1)
        return std::nullopt;
    if (width <= picture.width() && h <= picture.height())
        return shrunk(luma(picture), width, h);
    // Enlarging (a picture narrower than the first one of a join): Qt's smooth scaling.
    const QImage scaled = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(width, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return std::nullopt;
    return luma(scaled);
}

} // namespace Stitch
