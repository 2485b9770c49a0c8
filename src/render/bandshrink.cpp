#include "render/bandshrink.h"

#include "render/largeimage.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

using Taps = Render::BandShrinker::Taps;

constexpr uint32_t unit = 256;

// Eight-bit weights keep every sum of a channel within 16 bits, so that both passes below run on
// 16-bit lanes.
Taps tapsFor(int from, int to)
{
    Taps t;
    const double step = double(from) / to;
    t.taps = int(std::ceil(step)) + 1;
    t.first.resize(size_t(to));
    t.count.resize(size_t(to));
    t.weights.assign(size_t(to) * size_t(t.taps), 0);
    for (int i = 0; i < to; ++i) {
        const double a = i * step;
        const double b = std::min(double(from), (i + 1) * step);
        const int s = int(a);
        const int e = std::min({ from, int(std::ceil(b - 1e-9)), s + t.taps });
        t.first[size_t(i)] = s;
        t.count[size_t(i)] = std::max(e, s + 1) - s;
        uint16_t *w = t.weights.data() + size_t(i) * size_t(t.taps);
        uint32_t sum = 0;
        for (int k = s; k < std::max(e, s + 1); ++k) {
            const double cover = std::min(b, double(k + 1)) - std::max(a, double(k));
            w[k - s] = uint16_t(std::lround(std::max(0.0, cover) / (b - a) * unit));
            sum += w[k - s];
        }
        // Rounding slack goes to the largest tap so that flat areas stay exactly flat.
        uint16_t *largest = std::max_element(w, w + t.taps);
        *largest = uint16_t(int(*largest) + int(unit) - int(sum));
    }
    return t;
}

// Down: the weighted mean of `count` source rows, `bytes` long, into `out`.
void reduceDown(
    const uint8_t *const *rows, const uint16_t *w, int count, size_t bytes, uint8_t *out)
{
    if (count == 1) {
        std::memcpy(out, rows[0], bytes);
        return;
    }
    if (count == 2) {
        const uint8_t *a = rows[0];
        const uint8_t *b = rows[1];
        const uint16_t wa = w[0], wb = w[1];
        // Sixteen-bit sums (at most 255 x 256 + 128) so that this runs on 16-bit lanes.
        for (size_t i = 0; i < bytes; ++i)
            out[i] = uint8_t(uint16_t(uint16_t(a[i] * wa) + uint16_t(b[i] * wb) + 128) >> 8);
        return;
    }
    if (count == 3) {
        const uint8_t *a = rows[0];
        const uint8_t *b = rows[1];
        const uint8_t *d = rows[2];
        const uint16_t wa = w[0], wb = w[1], wd = w[2];
        for (size_t i = 0; i < bytes; ++i)
            out[i] = uint8_t(
                uint16_t(uint16_t(a[i] * wa) + uint16_t(b[i] * wb) + uint16_t(d[i] * wd) + 128)
                >> 8);
        return;
    }
    for (size_t i = 0; i < bytes; ++i) {
        uint32_t sum = 128;
        for (int k = 0; k < count; ++k)
            sum += rows[k][i] * uint32_t(w[k]);
        out[i] = uint8_t(sum >> 8);
    }
}

// Across, for at most four taps: each target pixel's weights as two vectors, (w0 x4, w1 x4) and
// (w2 x4, w3 x4), for the four source pixels from its first one.
std::vector<uint16_t> acrossLanes(const Taps &across)
{
    const size_t n = across.first.size();
    std::vector<uint16_t> lanes(n * 16, 0);
    for (size_t x = 0; x < n; ++x) {
        for (int k = 0; k < across.taps && k < 4; ++k) {
            const uint16_t w = across.weights[x * size_t(across.taps) + size_t(k)];
            for (int c = 0; c < 4; ++c)
                lanes[x * 16 + size_t(k) * 4 + size_t(c)] = w;
        }
    }
    return lanes;
}

// One row (followed by at least four pixels of padding) reduced across into `out`.
void reduceAcross(const uint8_t *in, const Taps &across, const std::vector<uint16_t> &lanes, int tw,
    bool opaque, uint32_t *out)
{
    const uint32_t alpha = opaque ? 0xff000000u : 0;
    int x = 0;
#ifdef __SSE2__
    if (across.taps <= 4) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(128);
        const __m128i *w = reinterpret_cast<const __m128i *>(lanes.data());
        for (; x < tw; ++x) {
            const __m128i px = _mm_loadu_si128(
                reinterpret_cast<const __m128i *>(in + 4 * size_t(across.first[size_t(x)])));
            const __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), _mm_loadu_si128(w));
            const __m128i high
                = _mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), _mm_loadu_si128(w + 1));
            w += 2;
            __m128i sum = _mm_add_epi16(low, high);
            sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
            sum = _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
            out[x] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum))) | alpha;
        }
        return;
    }
#else
    (void)lanes;
#endif
    for (; x < tw; ++x) {
        const uint8_t *p = in + 4 * size_t(across.first[size_t(x)]);
        const uint16_t *w = across.weights.data() + size_t(x) * size_t(across.taps);
        uint32_t c[4] = { 128, 128, 128, 128 };
        for (int k = 0; k < across.taps; ++k)
            for (int i = 0; i < 4; ++i)
                c[i] += p[4 * k + i] * uint32_t(w[k]);
        out[x]
            = ((c[3] >> 8) << 24) | ((c[2] >> 8) << 16) | ((c[1] >> 8) << 8) | (c[0] >> 8) | alpha;
    }
}

} // namespace

namespace Render {

BandShrinker::BandShrinker(QSize source, QImage &out, bool opaque, int bands)
    : m_out(out)
    , m_source(source)
    , m_opaque(opaque)
    , m_exact(source == out.size())
{
    if (m_exact)
        return;
    m_across = tapsFor(source.width(), out.width());
    m_down = tapsFor(source.height(), out.height());
    m_lanes = acrossLanes(m_across);
    // The ring also keeps the last rows of the band before, which a target row may still need.
    // Each row is followed by zero pixels for the reads across, which take four pixels from a
    // target pixel's first one.
    m_ringRows = std::max(bands, 1) * bandRows + m_down.taps + 1;
    const size_t rowBytes = size_t(source.width()) * 4;
    m_stride = rowBytes + size_t(std::max(m_across.taps, 4) + 4) * 4;
    m_ring.assign(m_stride * size_t(m_ringRows), 0);
    m_mixed.assign(m_stride, 0);
    m_rows.assign(size_t(m_down.taps), nullptr);
}

std::size_t BandShrinker::scratchBytes() const
{
    return m_ring.size() + m_mixed.size() + m_lanes.size() * 2
        + (m_across.weights.size() + m_down.weights.size()) * 2
        + (m_across.first.size() + m_down.first.size()) * 8;
}

uint8_t *BandShrinker::row(int y)
{
    if (m_exact)
        return m_out.scanLine(y);
    return m_ring.data() + size_t(y % m_ringRows) * m_stride;
}

void BandShrinker::arrived(int decoded)
{
    decoded = std::min(decoded, m_source.height());
    if (m_exact) {
        if (m_opaque) {
            for (int y = m_done; y < decoded; ++y) {
                auto *p = reinterpret_cast<uint32_t *>(m_out.scanLine(y));
                for (int x = 0; x < m_source.width(); ++x)
                    p[x] |= 0xff000000u;
            }
        }
        m_done = std::max(m_done, decoded);
        m_target = m_done;
        return;
    }
    const size_t rowBytes = size_t(m_source.width()) * 4;
    const int th = m_out.height();
    // Every target row whose source rows have all arrived: down first, then across.
    while (m_target < th) {
        const int first = m_down.first[size_t(m_target)];
        const int count = m_down.count[size_t(m_target)];
        if (first + count > decoded)
            break;
        for (int k = 0; k < count; ++k)
            m_rows[size_t(k)] = row(first + k);
        reduceDown(m_rows.data(), m_down.weights.data() + size_t(m_target) * size_t(m_down.taps),
            count, rowBytes, m_mixed.data());
        reduceAcross(m_mixed.data(), m_across, m_lanes, m_out.width(), m_opaque,
            reinterpret_cast<uint32_t *>(m_out.scanLine(m_target)));
        ++m_target;
    }
    m_done = std::max(m_done, decoded);
}

QImage shrinkInBands(const QImage &image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    const bool alpha = image.hasAlphaChannel();
    const QImage::Format format
        = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage out = largeImage(size, format);
    if (out.isNull())
        return {};
    BandShrinker shrinker(image.size(), out, !alpha);
    const int w = image.width();
    const QList<QRgb> colors = image.colorTable();
    for (int top = 0; top < image.height(); top += BandShrinker::bandRows) {
        const int rows = std::min(BandShrinker::bandRows, image.height() - top);
        // The band as its own picture over the same memory, converted on its own.
        QImage band(image.constScanLine(top), w, rows, image.bytesPerLine(), image.format());
        if (!colors.isEmpty())
            band.setColorTable(colors);
        const QImage converted = band.convertToFormat(format);
        if (converted.isNull())
            return {};
        for (int i = 0; i < rows; ++i)
            std::memcpy(shrinker.row(top + i), converted.constScanLine(i), size_t(w) * 4);
        shrinker.arrived(top + rows);
    }
    out.setColorSpace(image.colorSpace());
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

} // namespace Render
