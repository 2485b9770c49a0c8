// Gaussian blur with repeating edges at a cost per pixel that does not depend on sigma.
//
// Wide blurs run on a coarser grid. Grid points lie k pixels apart (k = 1 for narrow blurs); each
// takes the pixels within k of it with tent weights (linear splatting, which keeps the mass and
// the centre of every feature where it was). The grid is convolved with a sampled Gaussian of
// sigma' grid units, and every pixel is interpolated linearly between its two grid points on each
// axis. The tent, the Gaussian and the interpolation add their variances, so sigma' is chosen
// for the three to make sigma² (the interpolation adds f (1 - f) grid units² at fraction f, taken
// on average). k grows with sigma so that sigma' stays near 3 to 6 grid units: the kernel keeps a
// bounded number of taps, and the blurred grid is smooth enough for the interpolation to be
// within a grey level of the exact blur.
//
// Repeating edges: the picture is thought of as extended without end by repeating its border
// pixels. Grid points near or beyond an edge take the repeated pixels like any other (folded onto
// the border pixel), so no clamping happens on the grid itself.
//
// The grid is made a row at a time and forgotten once the kernel has passed, so besides the
// output the memory in use is a few rows of the grid.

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
// The grid coarsens once sigma reaches twice this.
constexpr double gridSigma = 3;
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

// One axis of the picture, pixels 0 … n - 1, and its grid points k pixels apart: grid point g
// sits at pixel g k + (k - 1) / 2.
class Axis
{
public:
    struct Tap
    {
        int pixel;
        float weight;
    };

    // Taps are made for the grid points first … last.
    Axis(int n, int k, int first, int last)
        : m_n(n)
        , m_k(k)
        , m_first(first)
    {
        m_start.reserve(size_t(last - first) + 2);
        for (int g = first; g <= last; ++g) {
            m_start.push_back(m_taps.size());
            addTaps(g);
        }
        m_start.push_back(m_taps.size());
        cell.resize(size_t(n));
        fraction.resize(size_t(n));
        for (int x = 0; x < n; ++x) {
            const double t = (x - (k - 1) / 2.0) / k;
            const double i = std::floor(t);
            cell[size_t(x)] = int(i) + 1;
            fraction[size_t(x)] = float(t - i);
        }
    }

    const Tap *begin(int g) const { return m_taps.data() + m_start[size_t(g - m_first)]; }
    const Tap *end(int g) const { return m_taps.data() + m_start[size_t(g - m_first) + 1]; }

    // The variance, in pixels², of a grid point's tent.
    static double tentVariance(int k)
    {
        const double c = (k - 1) / 2.0;
        double sum = 0, moment = 0;
        for (int u = int(std::floor(c - k)) + 1; u < c + k; ++u) {
            const double w = 1 - std::abs(u - c) / k;
            sum += w;
            moment += w * (u - c) * (u - c);
        }
        return moment / sum;
    }

    // The mean of f (1 - f) over the fractions at which pixels fall between grid points.
    static double interpolationVariance(int k)
    {
        double sum = 0;
        for (int x = 0; x < k; ++x) {
            const double t = (x - (k - 1) / 2.0) / k;
            const double f = t - std::floor(t);
            sum += f * (1 - f);
        }
        return sum / k;
    }

    // For pixel x: the grid point at or before it (from -1, stored plus 1), and how far on
    // towards the next one.
    std::vector<int> cell;
    std::vector<float> fraction;

private:
    // The tent weights 1 - |u - c| / k of the pixels u = a … b, all within k of c.
    double tentSum(double c, int64_t a, int64_t b) const
    {
        double sum = 0;
        const int64_t split = int64_t(std::floor(c));
        const auto series = [&](int64_t lo, int64_t hi) {
            if (lo <= hi) {
                const double wLo = 1 - std::abs(double(lo) - c) / m_k;
                const double wHi = 1 - std::abs(double(hi) - c) / m_k;
                sum += double(hi - lo + 1) * (wLo + wHi) / 2;
            }
        };
        series(a, std::min(b, split));
        series(std::max(a, split + 1), b);
        return sum;
    }

    void addTaps(int g)
    {
        const double c = double(g) * m_k + (m_k - 1) / 2.0;
        const int64_t lo = int64_t(std::floor(c - m_k)) + 1;
        const int64_t hi = int64_t(std::ceil(c + m_k)) - 1;
        const size_t first = m_taps.size();
        // Pixels before the start and after the end are the border pixels repeated.
        const double before = tentSum(c, lo, std::min<int64_t>(hi, -1));
        const double after = tentSum(c, std::max<int64_t>(lo, m_n), hi);
        double total = before + after;
        if (before > 0)
            m_taps.push_back({ 0, float(before) });
        for (int64_t u = std::max<int64_t>(lo, 0); u <= std::min<int64_t>(hi, m_n - 1); ++u) {
            const double w = 1 - std::abs(double(u) - c) / m_k;
            total += w;
            m_taps.push_back({ int(u), float(w) });
        }
        if (after > 0)
            m_taps.push_back({ m_n - 1, float(after) });
        for (size_t i = first; i < m_taps.size(); ++i)
            m_taps[i].weight = float(m_taps[i].weight / total);
    }

    int m_n;
    int m_k;
    int m_first;
    std::vector<size_t> m_start;
    std::vector<Tap> m_taps;
};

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
        const double gridVariance = (sigma * sigma - Axis::tentVariance(m_k)) / (k * k)
            - Axis::interpolationVariance(m_k);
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
            w = float(w / total);
    }

    void run()
    {
        // Grid columns -margin … cols + margin - 1 feed the horizontal pass; grid rows -2 and
        // rows + 1 stand for every row beyond them, which only see the repeated border rows.
        const Axis across(m_width, m_k, -m_margin, m_cols + m_margin - 1);
        const Axis down(m_height, m_k, -2, m_rows + 1);
        const int span = m_cols + 2; // grid columns -1 … cols after the horizontal pass
        std::vector<f4> line(static_cast<size_t>(m_width));
        std::vector<f4> points(static_cast<size_t>(m_cols) + 2 * size_t(m_margin));
        const auto gridRow = [&](int j, f4 *out) {
            splatDown(down, j, line.data());
            f4 *point = points.data();
            for (int g = -m_margin; g < m_cols + m_margin; ++g, ++point) {
                f4 sum = splat(0);
                for (const Axis::Tap *t = across.begin(g); t != across.end(g); ++t)
                    sum += t->weight * line[size_t(t->pixel)];
                *point = sum;
            }
            horizontal(points.data(), out);
        };

        std::vector<f4> top(static_cast<size_t>(span)), bottom(static_cast<size_t>(span));
        gridRow(-2, top.data());
        gridRow(m_rows + 1, bottom.data());
        // Rows -1 … rows are made in order into a ring holding the last 2 radius + 1.
        const int live = m_rows + 2;
        const int ringRows = std::min(2 * m_radius + 1, live);
        std::vector<f4> ring(size_t(ringRows) * size_t(span));
        int made = -1; // the next row of the ring to make
        const auto rowT = [&](int j) -> const f4 * {
            if (j < -1)
                return top.data();
            if (j > m_rows)
                return bottom.data();
            return ring.data() + size_t((j + 1) % ringRows) * size_t(span);
        };
        const auto verticalRow = [&](int r, f4 *out) {
            for (; made <= m_rows && made <= r + m_radius; ++made)
                gridRow(made, ring.data() + size_t((made + 1) % ringRows) * size_t(span));
            const f4 *centre = rowT(r);
            const f4 w0 = splat(m_weights[0]);
            for (int i = 0; i < span; ++i)
                out[i] = w0 * centre[i];
            for (int t = 1; t <= m_radius; ++t) {
                const f4 *up = rowT(r - t);
                const f4 *below = rowT(r + t);
                const f4 w = splat(m_weights[size_t(t)]);
                for (int i = 0; i < span; ++i)
                    out[i] += w * (up[i] + below[i]);
            }
        };

        std::vector<f4> upper(static_cast<size_t>(span)), lower(static_cast<size_t>(span)),
            value(static_cast<size_t>(span)), step(static_cast<size_t>(span));
        int upperRow = -1;
        verticalRow(-1, upper.data());
        verticalRow(0, lower.data());
        for (int y = 0; y < m_height; ++y) {
            const int j = down.cell[size_t(y)] - 1;
            const float f = down.fraction[size_t(y)];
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
            storeRow(y, value.data(), step.data(), across.cell.data(), across.fraction.data());
        }
    }

private:
    // The pixel rows that grid row j takes, weighted, into out[0 … width).
    void splatDown(const Axis &down, int j, f4 *out) const
    {
        const int n = m_width;
        std::fill(out, out + n, splat(0));
        for (const Axis::Tap *t = down.begin(j); t != down.end(j); ++t) {
            const uchar *row = m_source.constScanLine(t->pixel);
            const float w = t->weight;
            int x = 0;
#if defined(__SSE2__)
            const __m128i zero = _mm_setzero_si128();
            const __m128 wv = _mm_set1_ps(w);
            for (; x + 4 <= n; x += 4) {
                const __m128i v
                    = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + 4 * ptrdiff_t(x)));
                const __m128i lo = _mm_unpacklo_epi8(v, zero);
                const __m128i hi = _mm_unpackhi_epi8(v, zero);
                const __m128i px[4] = { _mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                    _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero) };
                for (int i = 0; i < 4; ++i)
                    out[x + i] = f4(
                        _mm_add_ps(__m128(out[x + i]), _mm_mul_ps(wv, _mm_cvtepi32_ps(px[i]))));
            }
#endif
            for (; x < n; ++x)
                out[x] += w * load(row + 4 * ptrdiff_t(x));
        }
    }

    // One grid row convolved across: out[n] is grid column n - 1, for n in 0 … cols + 1.
    void horizontal(const f4 *points, f4 *out) const
    {
        const int span = m_cols + 2;
        const f4 *centre = points + m_margin - 1;
        const f4 w0 = splat(m_weights[0]);
        for (int n = 0; n < span; ++n)
            out[n] = w0 * centre[n];
        for (int t = 1; t <= m_radius; ++t) {
            const f4 w = splat(m_weights[size_t(t)]);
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
            std::memcpy(row + 4 * ptrdiff_t(x), &packed, 4);
        }
#else
        for (int x = 0; x < m_width; ++x) {
            const int i = column[x];
            const f4 v = value[i] + fraction[x] * step[i] + 0.5f;
            const float alpha = std::clamp(v[3], 0.0f, 255.0f);
            for (int c = 0; c < 4; ++c)
                row[4 * ptrdiff_t(x) + c] = uchar(std::clamp(v[c], 0.0f, alpha));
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
    std::vector<float> m_weights;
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
