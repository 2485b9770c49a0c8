// Gaussian blur with repeating edges at a cost per pixel that does not depend on sigma.
//
// The picture is averaged over square blocks of k × k pixels (k = 1 for narrow blurs), the grid of
// block means is convolved with a sampled Gaussian of sigma' = sqrt(sigma² − (k² − 1) / 12) / k
// grid units (the block average itself contributes the variance (k² − 1) / 12), and the result is
// interpolated back to every pixel. k grows with sigma so that sigma' stays between 5 and 10 grid
// units: the kernel keeps a bounded number of taps, and the blurred grid is smooth enough for
// linear interpolation to be exact to a fraction of a grey level.
//
// Repeating edges: the picture is thought of as extended without end by repeating its border
// pixels. Blocks that reach past the right or bottom edge are filled that way, and the grid has
// margins wide enough for the kernel holding the block means of that extension, so no clamping
// happens on the grid itself.
//
// The grid is processed a row of blocks at a time and forgotten once the kernel has passed, so
// besides the output the memory in use is a few rows of the grid.

#include "render/effects.h"
#include "render/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using f4 = float __attribute__((vector_size(16)));

constexpr double maxSigma = 1e6;
// Blocks start once sigma reaches twice this; sigma on the grid then stays in [5, 10).
constexpr double gridSigma = 5;
// The kernel is cut where the Gaussian falls below 0.02 % of its total on each side.
constexpr double kernelReach = 3.5;

f4 splat(float v)
{
    return f4 { v, v, v, v };
}

f4 load(const uchar *p)
{
    return f4 { float(p[0]), float(p[1]), float(p[2]), float(p[3]) };
}

class Blur
{
public:
    Blur(const QImage &source, QImage &target, double sigma)
        : m_source(source)
        , m_target(target)
        , m_width(source.width())
        , m_height(source.height())
    {
        m_k = std::max(1, int(std::floor(sigma / gridSigma)));
        m_cols = int((qint64(m_width) + m_k - 1) / m_k);
        m_rows = int((qint64(m_height) + m_k - 1) / m_k);
        const double k = m_k;
        const double gridVariance = (sigma * sigma - (k * k - 1) / 12) / (k * k);
        const double s = std::sqrt(std::max(gridVariance, 0.0));
        m_radius = std::max(1, int(std::ceil(kernelReach * s)));
        m_margin = m_radius + 1;
        m_weights.resize(size_t(m_radius) + 1);
        double total = 0;
        for (int t = 0; t <= m_radius; ++t) {
            const double w = s > 0 ? std::exp(-double(t) * t / (2 * s * s)) : (t == 0 ? 1 : 0);
            m_weights[size_t(t)] = w;
            total += t == 0 ? w : 2 * w;
        }
        for (auto &w : m_weights)
            w /= total;
        m_weightsF.assign(m_weights.begin(), m_weights.end());
    }

    void run()
    {
        const int span = m_cols + 2; // grid columns -1 … cols after the horizontal pass
        std::vector<f4> blocks(size_t(m_cols) + 2 * size_t(m_margin));
        if (m_k > 1)
            m_sums.assign(size_t(m_width) * 4, 0);

        // Horizontally blurred rows of blocks: one for every row above the picture, one for every
        // row below, and a ring of the last 2 radius + 1 inside.
        std::vector<f4> top(static_cast<size_t>(span)), bottom(static_cast<size_t>(span));
        blockRow(-1, blocks.data());
        horizontal(blocks.data(), top.data());
        blockRow(m_rows, blocks.data());
        horizontal(blocks.data(), bottom.data());
        const int ringRows = std::min(2 * m_radius + 1, std::max(m_rows, 1));
        std::vector<f4> ring(size_t(ringRows) * size_t(span));
        int made = 0; // rows of the ring made so far
        auto rowT = [&](int j) -> const f4 * {
            if (j < 0)
                return top.data();
            if (j >= m_rows)
                return bottom.data();
            return ring.data() + size_t(j % ringRows) * size_t(span);
        };
        auto verticalRow = [&](int r, f4 *out) {
            while (made < m_rows && made <= r + m_radius) {
                blockRow(made, blocks.data());
                horizontal(blocks.data(), ring.data() + size_t(made % ringRows) * size_t(span));
                ++made;
            }
            const f4 *centre = rowT(r);
            const f4 w0 = splat(m_weightsF[0]);
            for (int i = 0; i < span; ++i)
                out[i] = w0 * centre[i];
            for (int t = 1; t <= m_radius; ++t) {
                const f4 *up = rowT(r - t);
                const f4 *down = rowT(r + t);
                const f4 w = splat(m_weightsF[size_t(t)]);
                for (int i = 0; i < span; ++i)
                    out[i] += w * (up[i] + down[i]);
            }
        };

        // Where each pixel falls on the grid: block index (from -1) and the fraction to the next.
        const double shift = (m_k - 1) / 2.0;
        std::vector<int> column(static_cast<size_t>(m_width));
        std::vector<float> columnFraction(static_cast<size_t>(m_width));
        for (int x = 0; x < m_width; ++x) {
            const double t = (x - shift) / m_k;
            const double i = std::floor(t);
            column[size_t(x)] = int(i) + 1;
            columnFraction[size_t(x)] = float(t - i);
        }

        std::vector<f4> upper(static_cast<size_t>(span)), lower(static_cast<size_t>(span)),
            value(static_cast<size_t>(span)), step(static_cast<size_t>(span));
        int upperRow = -1;
        verticalRow(-1, upper.data());
        verticalRow(0, lower.data());
        for (int y = 0; y < m_height; ++y) {
            const double t = (y - shift) / m_k;
            const int j = int(std::floor(t));
            const float f = float(t - j);
            while (upperRow < j) {
                std::swap(upper, lower);
                ++upperRow;
                verticalRow(upperRow + 1, lower.data());
            }
            if (f == 0) {
                std::copy(upper.begin(), upper.end(), value.begin());
            } else {
                const f4 fv = splat(f);
                for (int i = 0; i < span; ++i)
                    value[size_t(i)]
                        = upper[size_t(i)] + fv * (lower[size_t(i)] - upper[size_t(i)]);
            }
            for (int i = 0; i + 1 < span; ++i)
                step[size_t(i)] = value[size_t(i) + 1] - value[size_t(i)];
            step[size_t(span) - 1] = splat(0);
            storeRow(y, value.data(), step.data(), column.data(), columnFraction.data());
        }
    }

private:
    // The block means of grid row j of the extended picture, with m_margin blocks of the
    // extension on each side: out[m_margin + i] is block i.
    void blockRow(int j, f4 *out)
    {
        const int cols = m_cols;
        const int margin = m_margin;
        if (m_k == 1) {
            const uchar *row = m_source.constScanLine(std::clamp(j, 0, m_height - 1));
            for (int x = 0; x < m_width; ++x)
                out[margin + x] = load(row + 4 * x);
            const f4 left = out[margin];
            const f4 right = out[margin + cols - 1];
            std::fill(out, out + margin, left);
            std::fill(out + margin + cols, out + cols + 2 * margin, right);
            return;
        }

        const int k = m_k;
        std::fill(m_sums.begin(), m_sums.end(), 0u);
        if (j < 0 || j >= m_rows) {
            addRow(j < 0 ? 0 : m_height - 1, uint32_t(k));
        } else {
            const int y0 = j * k;
            const int y1 = std::min(y0 + k, m_height);
            for (int y = y0; y < y1; ++y)
                addRow(y, 1);
            if (y0 + k > m_height)
                addRow(m_height - 1, uint32_t(y0 + k - m_height));
        }

        // Column sums of the block row into block means; the last block repeats column W - 1.
        const double area = double(k) * k;
        const uint32_t *sums = m_sums.data();
        for (int i = 0; i < cols; ++i) {
            const int x0 = i * k;
            const int x1 = std::min(x0 + k, m_width);
            uint64_t s[4] = { 0, 0, 0, 0 };
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 4; ++c)
                    s[c] += sums[4 * x + c];
            if (x0 + k > m_width) {
                const uint64_t extra = uint64_t(x0 + k - m_width);
                for (int c = 0; c < 4; ++c)
                    s[c] += extra * sums[4 * (m_width - 1) + c];
            }
            out[margin + i] = f4 { float(double(s[0]) / area), float(double(s[1]) / area),
                float(double(s[2]) / area), float(double(s[3]) / area) };
        }
        const uint32_t *first = sums;
        const uint32_t *last = sums + 4 * (m_width - 1);
        const float inverse = float(1.0 / k);
        const f4 left
            = f4 { float(first[0]), float(first[1]), float(first[2]), float(first[3]) } * inverse;
        const f4 right
            = f4 { float(last[0]), float(last[1]), float(last[2]), float(last[3]) } * inverse;
        std::fill(out, out + margin, left);
        std::fill(out + margin + cols, out + cols + 2 * margin, right);
    }

    // m_sums += weight × row y, channel by channel.
    void addRow(int y, uint32_t weight)
    {
        const uchar *row = m_source.constScanLine(y);
        uint32_t *sums = m_sums.data();
        const int n = 4 * m_width;
        if (weight != 1) {
            for (int i = 0; i < n; ++i)
                sums[i] += weight * row[i];
            return;
        }
        int i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + i));
            const __m128i lo = _mm_unpacklo_epi8(v, zero);
            const __m128i hi = _mm_unpackhi_epi8(v, zero);
            __m128i *s = reinterpret_cast<__m128i *>(sums + i);
            _mm_storeu_si128(
                s + 0, _mm_add_epi32(_mm_loadu_si128(s + 0), _mm_unpacklo_epi16(lo, zero)));
            _mm_storeu_si128(
                s + 1, _mm_add_epi32(_mm_loadu_si128(s + 1), _mm_unpackhi_epi16(lo, zero)));
            _mm_storeu_si128(
                s + 2, _mm_add_epi32(_mm_loadu_si128(s + 2), _mm_unpacklo_epi16(hi, zero)));
            _mm_storeu_si128(
                s + 3, _mm_add_epi32(_mm_loadu_si128(s + 3), _mm_unpackhi_epi16(hi, zero)));
        }
#endif
        for (; i < n; ++i)
            sums[i] += row[i];
    }

    // One row of blocks convolved across: out[n] is grid column n - 1, for n in 0 … cols + 1.
    void horizontal(const f4 *blocks, f4 *out) const
    {
        const int span = m_cols + 2;
        const f4 *centre = blocks + m_margin - 1;
        const f4 w0 = splat(m_weightsF[0]);
        for (int n = 0; n < span; ++n)
            out[n] = w0 * centre[n];
        for (int t = 1; t <= m_radius; ++t) {
            const f4 w = splat(m_weightsF[size_t(t)]);
            const f4 *left = centre - t;
            const f4 *right = centre + t;
            for (int n = 0; n < span; ++n)
                out[n] += w * (left[n] + right[n]);
        }
    }

    // Pixel x of row y is value + fraction × step at its grid column.
    void storeRow(int y, const f4 *value, const f4 *step, const int *column, const float *fraction)
    {
        uchar *row = m_target.scanLine(y);
#if defined(__SSE2__)
        const __m128 half = _mm_set1_ps(0.5f);
        for (int x = 0; x < m_width; ++x) {
            const int i = column[x];
            __m128 v = _mm_add_ps(
                _mm_add_ps(__m128(value[i]), _mm_mul_ps(_mm_set1_ps(fraction[x]), __m128(step[i]))),
                half);
            // Premultiplied colour never exceeds alpha, whatever the rounding.
            v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
            __m128i q = _mm_cvttps_epi32(v);
            q = _mm_packs_epi32(q, q);
            q = _mm_packus_epi16(q, q);
            const int packed = _mm_cvtsi128_si32(q);
            std::memcpy(row + 4 * x, &packed, 4);
        }
#else
        for (int x = 0; x < m_width; ++x) {
            const int i = column[x];
            const f4 v = value[i] + fraction[x] * step[i] + 0.5f;
            const float alpha = std::clamp(v[3], 0.0f, 255.0f);
            for (int c = 0; c < 4; ++c)
                row[4 * x + c] = uchar(std::clamp(v[c], 0.0f, alpha));
        }
#endif
    }

    const QImage &m_source;
    QImage &m_target;
    int m_width;
    int m_height;
    int m_k = 1;
    int m_cols = 0;
    int m_rows = 0;
    int m_radius = 1;
    int m_margin = 2;
    std::vector<double> m_weights;
    std::vector<float> m_weightsF;
    std::vector<uint32_t> m_sums;
};

} // namespace

std::optional<QImage> Effects::gaussian(const QImage &image, double sigma)
{
    const auto source = Surface::toBitmap(image);
    if (!source)
        return std::nullopt;
    if (!(sigma > 0)) {
        QImage same = *source;
        same.setColorSpace(Surface::workingColorSpace(image));
        return same;
    }
    QImage target(source->size(), Surface::format);
    if (target.isNull())
        return std::nullopt;
    target.setColorSpace(Surface::workingColorSpace(image));
    Blur(*source, target, std::min(sigma, maxSigma)).run();
    return target;
}
