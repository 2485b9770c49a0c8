#include "stitch/gray.h"

#include <cmath>
#include <cstring>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Stitch {

namespace {

// Grey copies beyond this many pixels are refused rather than attempted.
constexpr qint64 maxPixels = qint64(1) << 28;

// Rec. 601 luma weights in 1.15 fixed point, adding up to 32768 so that white stays 255.
constexpr int redWeight = 9798;
constexpr int greenWeight = 19235;
constexpr int blueWeight = 3735;

void lumaRow(const QRgb *in, std::uint8_t *out, int width)
{
    int x = 0;
#ifdef __SSE2__
    // Four pixels at a time: bytes B, G, R, A widened to 16 bits, weighted in pairs.
    const __m128i weights = _mm_setr_epi16(
        blueWeight, greenWeight, redWeight, 0, blueWeight, greenWeight, redWeight, 0);
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(1 << 14);
    for (; x + 4 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + x));
        const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), weights);
        const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), weights);
        // Lanes 0 and 2 of each now hold the sums for one pixel.
        const __m128i lowSums = _mm_add_epi32(low, _mm_srli_epi64(low, 32));
        const __m128i highSums = _mm_add_epi32(high, _mm_srli_epi64(high, 32));
        __m128i values = _mm_castps_si128(_mm_shuffle_ps(
            _mm_castsi128_ps(lowSums), _mm_castsi128_ps(highSums), _MM_SHUFFLE(2, 0, 2, 0)));
        values = _mm_srli_epi32(_mm_add_epi32(values, half), 15);
        values = _mm_packs_epi32(values, values);
        values = _mm_packus_epi16(values, values);
        const int four = _mm_cvtsi128_si32(values);
        std::memcpy(out + x, &four, 4);
    }
#endif
    for (; x < width; ++x) {
        const QRgb p = in[x];
        out[x] = std::uint8_t(
            (redWeight * qRed(p) + greenWeight * qGreen(p) + blueWeight * qBlue(p) + (1 << 14))
            >> 15);
    }
}

Gray luma(const QImage &picture, std::vector<std::uint8_t> reuse = {})
{
    // Premultiplied values are the colour drawn over black, which is what a zeroed grey
    // buffer shows under a translucent picture.
    const bool direct = picture.format() == QImage::Format_RGB32
        || picture.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage argb
        = direct ? picture : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Gray g { argb.width(), argb.height(), std::move(reuse) };
    g.pixels.resize(size_t(g.width) * size_t(g.height)); // every value is written below
    for (int y = 0; y < g.height; ++y)
        lumaRow(reinterpret_cast<const QRgb *>(argb.constScanLine(y)),
            g.pixels.data() + size_t(y) * size_t(g.width), g.width);
    return g;
}

// For each output cell, the source cells it covers and by how much. Output cell i spans
// [i * source, (i + 1) * source) and source cell j spans [j * target, (j + 1) * target) in
// units of 1 / target source cells, so the overlaps are whole numbers that add up to `source`.
struct Spans
{
    std::vector<int> first; // per output cell: first source cell
    std::vector<int> count; // per output cell: how many source cells
    std::vector<int> offset; // per output cell: where its weights start in `weights`
    std::vector<std::uint32_t> weights;
};

Spans spans(int source, int target)
{
    Spans s;
    s.first.resize(size_t(target));
    s.count.resize(size_t(target));
    s.offset.resize(size_t(target));
    for (int i = 0; i < target; ++i) {
        const qint64 begin = qint64(i) * source;
        const qint64 end = begin + source;
        const qint64 first = begin / target;
        s.first[size_t(i)] = int(first);
        s.offset[size_t(i)] = int(s.weights.size());
        for (qint64 j = first; j * target < end; ++j) {
            const qint64 lo = std::max(begin, j * target);
            const qint64 hi = std::min(end, (j + 1) * target);
            s.weights.push_back(std::uint32_t(hi - lo));
        }
        s.count[size_t(i)] = int(s.weights.size()) - s.offset[size_t(i)];
    }
    return s;
}

} // namespace

std::optional<Gray> shrunk(
    const Gray &source, int width, int height, std::vector<std::uint8_t> reuse)
{
    if (width < 1 || height < 1 || width > source.width || height > source.height
        || source.pixels.size() != size_t(source.width) * size_t(source.height))
        return std::nullopt;
    if (width == source.width && height == source.height)
        return source;

    // Columns first, kept in 8.8 fixed point, then rows. A column sum is at most
    // 255 * source.width, a row sum at most 65280 * source.height.
    const Spans across = spans(source.width, width);
    std::vector<std::uint16_t> narrow(size_t(width) * size_t(source.height));
    const std::uint64_t columnTotal = std::uint64_t(source.width);
    for (int y = 0; y < source.height; ++y) {
        const std::uint8_t *in = source.row(y);
        std::uint16_t *out = narrow.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t *from = in + across.first[size_t(x)];
            const std::uint32_t *w = across.weights.data() + across.offset[size_t(x)];
            std::uint32_t sum = 0;
            for (int k = 0, n = across.count[size_t(x)]; k < n; ++k)
                sum += std::uint32_t(from[k]) * w[k];
            out[x] = std::uint16_t((std::uint64_t(sum) * 256 + columnTotal / 2) / columnTotal);
        }
    }

    const Spans down = spans(source.height, height);
    Gray g { width, height, std::move(reuse) };
    g.pixels.resize(size_t(width) * size_t(height)); // every value is written below
    std::vector<std::uint64_t> sums(static_cast<size_t>(width));
    const std::uint64_t rowTotal = std::uint64_t(source.height) * 256;
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int k = 0, n = down.count[size_t(y)]; k < n; ++k) {
            const std::uint16_t *in
                = narrow.data() + (size_t(down.first[size_t(y)]) + size_t(k)) * size_t(width);
            const std::uint64_t w = down.weights[size_t(down.offset[size_t(y)]) + size_t(k)];
            for (int x = 0; x < width; ++x)
                sums[size_t(x)] += in[x] * w;
        }
        std::uint8_t *out = g.pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            out[x] = std::uint8_t((sums[size_t(x)] + rowTotal / 2) / rowTotal);
    }
    return g;
}

std::optional<Gray> gray(
    const QImage &picture, int width, std::optional<int> height, std::vector<std::uint8_t> reuse)
{
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1 || width < 1)
        return std::nullopt;
    const double rows = height
        ? *height
        : std::max(1.0, std::round(double(width) * picture.height() / picture.width()));
    if (rows < 1 || double(width) * rows > double(maxPixels))
        return std::nullopt;
    const int h = int(rows);
    if (width == picture.width() && h == picture.height())
        return luma(picture, std::move(reuse));
    if (width <= picture.width() && h <= picture.height())
        return shrunk(luma(picture), width, h, std::move(reuse));
    // Enlarging (a picture narrower than the first one of a join): Qt's smooth scaling.
    const QImage scaled = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(width, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        return std::nullopt;
    return luma(scaled);
}

} // namespace Stitch
