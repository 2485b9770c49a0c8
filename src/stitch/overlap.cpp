#include "stitch/overlap.h"

#include "render/scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Stitch {

namespace {

// Whole pixels: the same rounding as the drawing code's.
int roundHalfAway(double v)
{
    return int(Render::roundHalfAway(v));
}

bool valid(const Gray &g)
{
    return g.width > 0 && g.height > 0 && g.pixels.size() == size_t(g.width) * size_t(g.height);
}

// Sum of absolute differences of n bytes.
std::uint32_t sad(const std::uint8_t *a, const std::uint8_t *b, int n)
{
    std::uint32_t sum = 0;
    int i = 0;
#ifdef __SSE2__
    __m128i acc = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(va, vb));
    }
    sum = std::uint32_t(_mm_cvtsi128_si32(acc))
        + std::uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
#endif
    for (; i < n; ++i)
        sum += std::uint32_t(std::abs(int(a[i]) - int(b[i])));
    return sum;
}

// Largest absolute difference between two rows of n bytes.
int largestDifference(const std::uint8_t *a, const std::uint8_t *b, int n)
{
    int most = 0;
    int i = 0;
#ifdef __SSE2__
    __m128i acc = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        acc = _mm_max_epu8(acc, _mm_or_si128(_mm_subs_epu8(va, vb), _mm_subs_epu8(vb, va)));
    }
    alignas(16) std::uint8_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), acc);
    most = *std::max_element(lanes, lanes + 16);
#endif
    for (; i < n; ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// Largest minus smallest of n bytes.
int spread(const std::uint8_t *p, int n)
{
    if (n < 1)
        return 0;
    const auto [lo, hi] = std::minmax_element(p, p + n);
    return int(*hi) - int(*lo);
}

// ---- Coarse search on probes ----

// The even columns of a probe, packed, so that band costs compare contiguous bytes.
Gray evenColumns(const Gray &g)
{
    Gray out { (g.width + 1) / 2, g.height, {} };
    out.pixels.resize(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < g.height; ++y) {
        const std::uint8_t *in = g.row(y);
        std::uint8_t *o = out.pixels.data() + size_t(y) * size_t(out.width);
        for (int x = 0; x < out.width; ++x)
            o[x] = in[2 * size_t(x)];
    }
    return out;
}

// bandCost() on packed even columns.
int packedCost(const Gray &upper, int k, const Gray &lower, int u, int block, int limit)
{
    const int columns = upper.width;
    int sum = 0;
    for (int r = 0; r < block; r += 2) {
        sum += int(sad(upper.row(k + r), lower.row(u + r), columns)) / columns;
        if (sum >= limit)
            return sum;
    }
    return sum;
}

enum class Verdict { Poor, Backwards, Ambiguous, Unique };

// How one candidate band of the lower probe fared against every position of the upper one.
struct Band
{
    int u = 0;
    int k = -1; // best position in the upper probe
    int cost = INT_MAX;
    Verdict verdict = Verdict::Poor;
};

class CoarseSearch
{
public:
    CoarseSearch(const Gray &upper, const Gray &lower, int block)
        : m_upper(evenColumns(upper))
        , m_lower(evenColumns(lower))
        , m_block(block)
        , m_n((block + 1) / 2)
        , m_margin(block < 12 ? 3 : block / 4)
        , m_lastK(upper.height - block)
    { }

    // The best position for the band at lower row u, and whether it is good, further down
    // and unique.
    Band judge(int u) const
    {
        Band band { u };
        for (int k = 0; k <= m_lastK; ++k) {
            const int cost = packedCost(m_upper, k, m_lower, u, m_block, band.cost);
            if (cost < band.cost) {
                band.cost = cost;
                band.k = k;
            }
        }
        if (band.k < 0 || band.cost > 5 * m_n)
            return band;
        if (band.k < u + 2) {
            band.verdict = Verdict::Backwards;
            return band;
        }
        // Unique when no position outside the margin comes within 3 n of the best.
        const int threshold = band.cost + 3 * m_n;
        band.verdict = Verdict::Unique;
        for (int k = 0; k <= m_lastK; ++k) {
            if (std::abs(k - band.k) > m_margin
                && packedCost(m_upper, k, m_lower, u, m_block, threshold) < threshold) {
                band.verdict = Verdict::Ambiguous;
                break;
            }
        }
        return band;
    }

    // The positions that made `band` ambiguous, cheapest first, at most one within the margin
    // of another and none within the margin of the best: up to `limit` of them.
    std::vector<int> rivals(const Band &band, size_t limit) const
    {
        const int threshold = band.cost + 3 * m_n;
        std::vector<std::pair<int, int>> close; // (cost, k)
        for (int k = 0; k <= m_lastK; ++k) {
            if (std::abs(k - band.k) <= m_margin)
                continue;
            const int cost = packedCost(m_upper, k, m_lower, band.u, m_block, threshold);
            if (cost < threshold)
                close.emplace_back(cost, k);
        }
        std::sort(close.begin(), close.end());
        std::vector<int> picked { band.k };
        for (const auto &entry : close) {
            const int k = entry.second;
            if (picked.size() > limit)
                break;
            if (std::none_of(picked.begin(), picked.end(),
                    [&](int p) { return std::abs(p - k) <= m_margin; }))
                picked.push_back(k);
        }
        picked.erase(picked.begin());
        return picked;
    }

private:
    Gray m_upper;
    Gray m_lower;
    int m_block;
    int m_n;
    int m_margin;
    int m_lastK;
};

// ---- Row comparisons on full copies ----

// The columns a scroll bar may occupy at the right edge: its thumb moves with the scrolling,
// so it is never compared.
int edgeColumns(int width)
{
    return std::min(width / 8, std::max(32, width / 40));
}

// Two full copies of equal width compared row against row: lower row y against upper row
// y + s. Only columns that can tell a scroll apart are compared. Columns that show the same at
// the same place in both pictures are left out: a sidebar or a message list's channel panel
// stays put while the rest scrolls, and would make every row disagree; blank margins and frame
// lines look the same at any shift anyway.
//
// With a `tolerance` (grey levels), rows are compared as a lossy picture's must be: JPEG
// compression moves each pixel by a few levels, more next to sharp edges, and a scaled picture
// that scrolled by a fraction of a pixel shows each edge between two rows of the other picture.
// A pixel then counts only by how far it lies outside the range of the three upper pixels above,
// at and below its partner, widened by the tolerance; text that differs still differs by far
// more.
class Comparison
{
public:
    Comparison(const Gray &upper, const Gray &lower, int tolerance = 0)
        : m_upper(upper)
        , m_lower(lower)
        , m_tolerance(std::clamp(tolerance, 0, 255))
    {
        const int width = lower.width - edgeColumns(lower.width);
        const int rows = std::min(upper.height, lower.height);
        // How often each column differs at the same place, on every second row.
        std::vector<int> differing(size_t(std::max(width, 0)), 0);
        int sampled = 0;
        for (int y = 0; y < rows; y += 2, ++sampled) {
            const std::uint8_t *a = upper.row(y);
            const std::uint8_t *b = lower.row(y);
            for (int x = 0; x < width; ++x)
                differing[size_t(x)] += std::abs(int(a[x]) - int(b[x])) > 8 ? 1 : 0;
        }
        std::vector<bool> moving(size_t(std::max(width, 0)));
        int count = 0;
        for (int x = 0; x < width; ++x) {
            moving[size_t(x)] = differing[size_t(x)] * 50 > sampled;
            count += moving[size_t(x)] ? 1 : 0;
        }
        // Too few columns left (identical pictures, a scroll of nothing): compare them all.
        if (count < std::max(16, width / 50))
            std::fill(moving.begin(), moving.end(), true);
        for (int x = 0; x < width;) {
            if (!moving[size_t(x)]) {
                ++x;
                continue;
            }
            const int begin = x;
            while (x < width && moving[size_t(x)])
                ++x;
            m_ranges.emplace_back(begin, x);
            m_columns += x - begin;
        }
    }

    const Gray &upper() const { return m_upper; }
    const Gray &lower() const { return m_lower; }
    qint64 columns() const { return m_columns; }
    int tolerance() const { return m_tolerance; }

    // Lower row y has a partner, upper row y + s.
    bool inside(int y, int s) const
    {
        return y >= 0 && y < m_lower.height && y + s >= 0 && y + s < m_upper.height;
    }

    // Sum of absolute differences of lower row y and upper row y + s.
    qint64 difference(int y, int s) const
    {
        const std::uint8_t *a = m_lower.row(y);
        const std::uint8_t *b = m_upper.row(y + s);
        qint64 sum = 0;
        for (const auto &[begin, end] : m_ranges)
            sum += sad(a + begin, b + begin, end - begin);
        return sum;
    }

    // The rows agree: they differ by at most a quarter grey level on average (counting only
    // what lies beyond the tolerance, when there is one). A mean truncated to whole grey levels
    // would hide a word's difference in a wide row.
    bool agrees(int y, int s) const
    {
        if (!inside(y, s))
            return false;
        const qint64 d = m_tolerance > 0 ? excess(y, s) : difference(y, s);
        return d * 4 <= m_columns;
    }

    // Lower row y differs from the row above it by more than 10 grey levels (plus the
    // tolerance) somewhere.
    bool changes(int y) const
    {
        if (y < 1 || y >= m_lower.height)
            return false;
        const std::uint8_t *a = m_lower.row(y);
        const std::uint8_t *b = m_lower.row(y - 1);
        for (const auto &[begin, end] : m_ranges)
            if (largestDifference(a + begin, b + begin, end - begin) > 10 + m_tolerance)
                return true;
        return false;
    }

    // Sum over the compared columns of how far each pixel of lower row y lies outside the range
    // of upper rows y + s - 1 ... y + s + 1 (those that exist), less the tolerance. `eitherWay`
    // takes the upper pixel's distance from the range of lower rows y - 1 ... y + 1 instead
    // where that is smaller: after scaling, a line one row thin may fall on one row in one
    // picture and be spread over two in the other.
    qint64 excess(int y, int s, bool eitherWay = true) const
    {
        const int u = y + s;
        const std::uint8_t *a0 = m_lower.row(std::max(y - 1, 0));
        const std::uint8_t *a1 = m_lower.row(y);
        const std::uint8_t *a2 = m_lower.row(std::min(y + 1, m_lower.height - 1));
        const std::uint8_t *b0 = m_upper.row(std::max(u - 1, 0));
        const std::uint8_t *b1 = m_upper.row(u);
        const std::uint8_t *b2 = m_upper.row(std::min(u + 1, m_upper.height - 1));
        const auto t = std::uint8_t(m_tolerance);
        qint64 sum = 0;
        for (const auto &[begin, end] : m_ranges) {
            int x = begin;
#ifdef __SSE2__
            const __m128i vt = _mm_set1_epi8(char(t));
            const __m128i zero = _mm_setzero_si128();
            __m128i acc = _mm_setzero_si128();
            // How far v lies outside [lo, hi].
            const auto outside = [](__m128i v, __m128i lo, __m128i hi) {
                return _mm_or_si128(_mm_subs_epu8(v, hi), _mm_subs_epu8(lo, v));
            };
            for (; x + 16 <= end; x += 16) {
                const auto load = [x](const std::uint8_t *p) {
                    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + x));
                };
                const __m128i p0 = load(a0), p1 = load(a1), p2 = load(a2);
                const __m128i q0 = load(b0), q1 = load(b1), q2 = load(b2);
                const __m128i lowerOut = outside(p1, _mm_min_epu8(_mm_min_epu8(q0, q1), q2),
                    _mm_max_epu8(_mm_max_epu8(q0, q1), q2));
                const __m128i upperOut = outside(q1, _mm_min_epu8(_mm_min_epu8(p0, p1), p2),
                    _mm_max_epu8(_mm_max_epu8(p0, p1), p2));
                const __m128i over
                    = _mm_subs_epu8(eitherWay ? _mm_min_epu8(lowerOut, upperOut) : lowerOut, vt);
                acc = _mm_add_epi64(acc, _mm_sad_epu8(over, zero));
            }
            sum += qint64(_mm_cvtsi128_si32(acc))
                + qint64(_mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
#endif
            const auto beyond = [](int v, int p, int q, int r) {
                return std::max({ v - std::max({ p, q, r }), std::min({ p, q, r }) - v, 0 });
            };
            for (; x < end; ++x) {
                const int lowerOut = beyond(a1[x], b0[x], b1[x], b2[x]);
                const int upperOut = beyond(b1[x], a0[x], a1[x], a2[x]);
                sum += std::max((eitherWay ? std::min(lowerOut, upperOut) : lowerOut) - t, 0);
            }
        }
        return sum;
    }

private:
    const Gray &m_upper;
    const Gray &m_lower;
    int m_tolerance = 0;
    std::vector<std::pair<int, int>> m_ranges; // compared columns, [begin, end)
    qint64 m_columns = 0;
};

// How far lower rows first ... end - 1 agree with the upper rows at shift s. Only rows that
// change from the row above tell content apart: blank rows, the rows of a frame or a gutter
// running down the page and the inside of a coloured box repeat their row above and prove
// nothing.
struct Agreement
{
    int rows = 0;
    int disagreeing = 0;
    int blocks = 0; // runs of consecutive disagreeing rows
    int tellingAgree = 0; // rows that change from the row above and agree
    int tellingDisagree = 0;
};

std::optional<Agreement> agreement(const Comparison &c, int first, int end, int s)
{
    if (end <= first || !c.inside(first, s) || !c.inside(end - 1, s))
        return std::nullopt;
    Agreement a;
    a.rows = end - first;
    bool previousDisagreed = false;
    for (int y = first; y < end; ++y) {
        const bool agrees = c.agrees(y, s);
        if (!agrees) {
            ++a.disagreeing;
            if (!previousDisagreed)
                ++a.blocks;
        }
        previousDisagreed = !agrees;
        if (c.changes(y))
            ++(agrees ? a.tellingAgree : a.tellingDisagree);
    }
    return a;
}

// Whether lower rows first ... end - 1 show what the upper rows at shift s show: at least
// `telling` telling rows agree, and the rest disagree only in a few scattered rows (a blinking
// caret: one in ten rows, one in ten telling rows) or in one block of up to a third of the rows
// (a list row highlighted under the pointer in one picture only) while most telling rows agree.
// Unrelated content, even near-identical table rows, disagrees on most telling rows.
bool alike(const Comparison &c, int first, int end, int s, int telling)
{
    const std::optional<Agreement> a = agreement(c, first, end, s);
    if (!a)
        return false;
    const bool scattered = a->disagreeing * 10 <= a->rows
        && a->tellingDisagree * 10 <= a->tellingAgree + a->tellingDisagree;
    // Lossy rows agree within the noise or not at all: a block of rows that disagrees there is
    // more likely a row of a table that only looks like its neighbour.
    const bool oneBlock = c.tolerance() == 0 && a->blocks == 1 && a->disagreeing * 3 <= a->rows
        && a->tellingDisagree <= a->tellingAgree;
    return a->tellingAgree >= std::max(telling, 1) && (scattered || oneBlock);
}

// The mean difference per row of lower rows first ... end - 1 against the upper rows at s.
// Summing stops once the mean is sure to exceed `above`; the result is then some value above it.
double rowDifference(const Comparison &c, int first, int end, int s,
    double above = std::numeric_limits<double>::infinity())
{
    const double rows = std::max(end - first, 1);
    const double most = above * rows;
    qint64 sum = 0;
    for (int y = first; y < end; ++y) {
        sum += c.difference(y, s);
        if (double(sum) > most)
            break;
    }
    return double(sum) / rows;
}

// The mean per row of what lower rows first ... end - 1 differ from the upper rows at s beyond
// the comparison's tolerance, measured one way only: it ranks places, and the stricter measure
// keeps places that only look alike further apart.
double rowExcess(const Comparison &c, int first, int end, int s)
{
    qint64 sum = 0;
    for (int y = first; y < end; ++y)
        sum += c.excess(y, s, false);
    return double(sum) / std::max(end - first, 1);
}

// ---- Fine search ----

// The shift in s0 - radius ... s0 + radius whose rows differ least on average over lower rows
// y0 ... y1 - 1 that have a partner, ties to the shift nearer s0, then the earlier one.
// Shifts leaving fewer than minRows rows are skipped; nothing when all are. The difference is
// the plain sum over the compared columns: a row cost truncated to whole grey levels reads 0
// for a row of a soft gradient or one whose only difference is a word in a wide picture, so a
// shift off by a row or two would tie with the right one.
std::optional<int> bestShift(const Comparison &c, int y0, int y1, int s0, int radius, int minRows)
{
    bool found = false;
    int best = s0;
    qint64 bestSum = 0;
    qint64 bestRows = 1;
    for (int s = s0 - radius; s <= s0 + radius; ++s) {
        const int from = std::max(y0, -s);
        const int to = std::min(y1, c.upper().height - s);
        const int rows = to - from;
        if (rows < minRows || rows <= 0)
            continue;
        qint64 sum = 0;
        bool abandoned = false;
        for (int y = from; y < to; ++y) {
            sum += c.difference(y, s);
            // Compares the means sum / rows and bestSum / bestRows in whole numbers.
            if (found && sum * bestRows > bestSum * rows) {
                abandoned = true;
                break;
            }
        }
        if (abandoned)
            continue;
        const qint64 mean = sum * bestRows;
        const qint64 bestMean = bestSum * rows;
        if (!found || mean < bestMean
            || (mean == bestMean && std::abs(s - s0) < std::abs(best - s0))) {
            found = true;
            best = s;
            bestSum = sum;
            bestRows = rows;
        }
    }
    return found ? std::optional<int>(best) : std::nullopt;
}

struct Run
{
    int first = 0;
    int last = 0;
};

// The agreeing rows at shift s around the first agreeing row of y0 ... y1 - 1; nothing when no
// row there agrees.
std::optional<Run> runAround(const Comparison &c, int s, int y0, int y1)
{
    for (int y = y0; y < y1; ++y) {
        if (!c.agrees(y, s))
            continue;
        Run run { y, y };
        while (c.agrees(run.first - 1, s))
            --run.first;
        while (c.agrees(run.last + 1, s))
            ++run.last;
        return run;
    }
    return std::nullopt;
}

// The centre of the stretch of rows passing `calm` nearest mid (the first on ties), if any.
// With `above`, each stretch also takes in the row above its first row.
template <typename Calm> std::optional<int> calmCentre(int a, int b, int mid, bool above, Calm calm)
{
    std::optional<int> cut;
    int bestDistance = INT_MAX;
    for (int y = a; y <= b;) {
        if (!calm(y)) {
            ++y;
            continue;
        }
        const int first = y;
        while (y + 1 <= b && calm(y + 1))
            ++y;
        const int centre = (first - (above ? 1 : 0) + y + 1) / 2;
        if (std::abs(centre - mid) < bestDistance) {
            bestDistance = std::abs(centre - mid);
            cut = centre;
        }
        ++y;
    }
    return cut;
}

// Where to cut within the agreeing rows a ... b of the lower picture: the centre of the
// stretch of flat rows (one shade, within 10 grey levels) nearest the middle. A page with a
// scroll bar, a sidebar, a line-number gutter or a framed table has no flat row at all; there
// a row that repeats the row above in the compared columns lies between two lines of text just
// as well, so such stretches are used, counting the row above as part of them. Only without
// either is the cut the middle row itself.
int cutRow(const Comparison &c, int a, int b)
{
    const Gray &lower = c.lower();
    const int mid = (a + b) / 2;
    const int flatness = 10 + c.tolerance();
    if (const std::optional<int> flat = calmCentre(
            a, b, mid, false, [&](int y) { return spread(lower.row(y), lower.width) <= flatness; }))
        return *flat;
    if (const std::optional<int> steady
        = calmCentre(a + 1, b, mid, true, [&](int y) { return !c.changes(y); }))
        return *steady;
    return mid;
}

} // namespace

int Sizes::probeHeight(int fullHeight) const
{
    return std::max(1, roundHalfAway(fullHeight / factor));
}

Sizes sizes(int width)
{
    Sizes s;
    s.width = std::max(width, 1);
    s.probeWidth = std::min(s.width, 400);
    s.ratio = double(s.width) / s.probeWidth;
    s.factor = std::min(s.ratio, 2.0);
    s.block = std::clamp(roundHalfAway(40 * s.ratio / s.factor), 40, 120);
    return s;
}

bool busy(const Gray &probe, int y)
{
    if (!valid(probe) || y < 0 || y >= probe.height)
        return false;
    const std::uint8_t *row = probe.row(y);
    int lo = 255, hi = 0;
    for (int x = 0; x < probe.width; x += 3) {
        lo = std::min(lo, int(row[x]));
        hi = std::max(hi, int(row[x]));
    }
    return hi - lo >= 25;
}

std::vector<int> candidates(const Gray &probe, int block, int limit)
{
    std::vector<int> out;
    if (!valid(probe) || block < 1)
        return out;
    const int height = probe.height;
    const int start = height / 20;
    const int last = (3 * height) / 4 - block;
    if (last < start)
        return out;
    std::vector<int> busyRows(size_t(height) + 1, 0); // prefix counts of busy rows
    for (int y = 0; y < height; ++y)
        busyRows[size_t(y) + 1] = busyRows[size_t(y)] + (busy(probe, y) ? 1 : 0);
    for (int s = start; s <= last && int(out.size()) < limit;) {
        const int count = busyRows[size_t(s) + size_t(block)] - busyRows[size_t(s)];
        if (count < block / 5) {
            s += 4;
        } else {
            out.push_back(s);
            s += std::max(block / 2, 1);
        }
    }
    return out;
}

int bandCost(const Gray &upper, int k, const Gray &lower, int u, int block, int limit)
{
    if (!valid(upper) || !valid(lower) || upper.width != lower.width || block < 1 || k < 0 || u < 0
        || k + block > upper.height || u + block > lower.height)
        return limit;
    return packedCost(evenColumns(upper), k, evenColumns(lower), u, block, limit);
}

std::optional<Seam> seam(const Gray &upper, const Gray &lower, int block)
{
    if (!valid(upper) || !valid(lower) || block < 1 || upper.width != lower.width
        || lower.height < 3 * block || upper.height < 2 * block)
        return std::nullopt;
    const std::vector<int> bands = candidates(lower, block, 10);
    if (bands.empty())
        return std::nullopt;
    const CoarseSearch search(upper, lower, block);
    for (const int u : bands) {
        const Band band = search.judge(u);
        if (band.verdict == Verdict::Unique)
            return Seam { band.k, u };
    }
    return std::nullopt;
}

namespace {

Fine fineMatch(const Comparison &c, int i, int j, double f, int block)
{
    const int hl = c.lower().height;
    const int y0 = std::clamp(roundHalfAway(j * f), 0, std::max(hl - 1, 0));
    const int s0 = roundHalfAway((i - j) * f);
    Fine fine { s0, false, y0, y0, y0 };
    const int m = std::max(roundHalfAway(block * f), 8);
    const int y1 = std::min(y0 + m, hl);
    const int radius = 2 * int(std::ceil(f)) + 2;
    const std::optional<int> shift = bestShift(c, y0, y1, s0, radius, m / 2);
    if (!shift)
        return fine;
    fine.shift = *shift;
    const std::optional<Run> run = runAround(c, *shift, y0, y1);
    if (!run)
        return fine;
    fine.seeded = true;
    fine.first = run->first;
    fine.last = run->last;
    fine.cut = cutRow(c, run->first, run->last);
    return fine;
}

} // namespace

Fine fineMatch(const Gray &upper, const Gray &lower, int i, int j, double f, int block)
{
    if (!valid(upper) || !valid(lower) || upper.width != lower.width) {
        const int y0 = std::clamp(roundHalfAway(j * f), 0, std::max(lower.height - 1, 0));
        return Fine { roundHalfAway((i - j) * f), false, y0, y0, y0 };
    }
    return fineMatch(Comparison(upper, lower), i, j, f, block);
}

Seam refine(const Gray &upper, const Gray &lower, int i, int j, double f, int block)
{
    const Fine fine = fineMatch(upper, lower, i, j, f, block);
    return { fine.cut + fine.shift, fine.cut };
}

std::optional<Copies> copies(
    const QImage &picture, const Sizes &sizes, int fullHeight, std::optional<Copies> reuse)
{
    std::optional<Gray> full = gray(picture, sizes.width, fullHeight,
        reuse ? std::move(reuse->full.pixels) : std::vector<std::uint8_t>());
    if (!full)
        return std::nullopt;
    // Area averaging is linear, so shrinking the grey copy equals shrinking the picture first.
    std::optional<Gray> probe = shrunk(*full, sizes.probeWidth, sizes.probeHeight(fullHeight),
        reuse ? std::move(reuse->probe.pixels) : std::vector<std::uint8_t>());
    if (!probe)
        return std::nullopt;
    return Copies { std::move(*probe), std::move(*full) };
}

namespace {

// Rows first ... end - 1 of a full copy.
struct Rows
{
    int first = 0;
    int end = 0;
};

// The rows of the lower full copy that a coarse band starting at probe row j covers.
Rows bandRows(int j, double f, int block, int height)
{
    const int first = std::clamp(roundHalfAway(j * f), 0, std::max(height - 1, 0));
    return { first, std::min(first + std::max(roundHalfAway(block * f), 8), height) };
}

// A place the probes found for the lower picture's rows: `position` in the search's own terms
// and the full-size shift it stands for.
struct Option
{
    int position = 0;
    int shift = 0;
};

// Among places the probes cannot tell apart, the one the full copies single out: each is tried
// at shifts within `radius` of its own, comparing the lower rows rowsAt(shift) that have a
// partner (at least minRows of them), and the one whose rows differ least wins if every other
// differs clearly more. Gives the winner with its exact shift, or nothing.
template <typename RowsAt>
std::optional<Option> singledOut(
    const Comparison &c, const std::vector<Option> &options, int radius, int minRows, RowsAt rowsAt)
{
    std::vector<std::pair<double, Option>> scores;
    for (const Option &option : options) {
        std::optional<std::pair<double, Option>> best;
        for (int s = option.shift - radius; s <= option.shift + radius; ++s) {
            const Rows rows = rowsAt(s);
            const int first = std::max(rows.first, -s);
            const int end = std::min(rows.end, c.upper().height - s);
            if (end - first < std::max(minRows, 1))
                continue;
            const double d = rowDifference(
                c, first, end, s, best ? best->first : std::numeric_limits<double>::infinity());
            if (!best || d < best->first)
                best = std::pair { d, Option { option.position, s } };
        }
        if (!best)
            continue;
        // Lossy rows are told apart by what lies beyond the compression noise; the plain
        // difference still pins the shift to the row.
        if (c.tolerance() > 0) {
            const Rows rows = rowsAt(best->second.shift);
            const int s = best->second.shift;
            best->first = rowExcess(
                c, std::max(rows.first, -s), std::min(rows.end, c.upper().height - s), s);
        }
        scores.push_back(*best);
    }
    if (scores.empty())
        return std::nullopt;
    std::sort(scores.begin(), scores.end(),
        [](const auto &a, const auto &b) { return a.first < b.first; });
    if (scores.size() > 1) {
        const double margin = std::max(scores[0].first / 2, c.columns() / 16.0);
        if (scores[1].first - scores[0].first < margin)
            return std::nullopt;
    }
    return scores[0].second;
}

// Rows at the top (or, with `fromBottom`, the bottom) that show the same thing in both
// pictures at the same place: a title bar or a message field that stays put while the rest
// scrolls. Alike means within 8 grey levels in every column but the right edge. At most a
// third of the shorter picture.
int fixedRows(const Gray &upper, const Gray &lower, bool fromBottom, int tolerance = 0)
{
    const int most = std::min(upper.height, lower.height) / 3;
    const int columns = lower.width - edgeColumns(lower.width);
    int rows = 0;
    while (rows < most) {
        const int yu = fromBottom ? upper.height - 1 - rows : rows;
        const int yl = fromBottom ? lower.height - 1 - rows : rows;
        if (largestDifference(upper.row(yu), lower.row(yl), columns) > 8 + tolerance)
            break;
        ++rows;
    }
    return rows;
}

// The `rows` fixed rows at the top (or, with `fromBottom`, the bottom) of `g` without the
// plain rows that follow the bar's edge: blank page under a sticky header looks the same at the
// same place in both pictures too, yet scrolls, and in a short overlap it is most of what the
// pictures share.
int barEdge(const Gray &g, int rows, bool fromBottom, int tolerance = 0)
{
    const int columns = g.width - edgeColumns(g.width);
    const auto row = [&](int i) { return g.row(fromBottom ? g.height - 1 - i : i); };
    while (rows >= 2 && largestDifference(row(rows - 1), row(rows - 2), columns) <= 8 + tolerance)
        --rows;
    return rows;
}

// The seam once the overlap is known: the cut in the calm stretch nearest the middle of the
// rows around first ... end - 1 that match at shift s. The long picture shows the upper picture
// down to the cut and the lower one from there on, so the cut stays below the `top` rows that
// stay put at the top of the lower picture and above the `bottom` rows that stay put at the
// bottom of the upper one: a sticky header or footer shows once, not in the middle of the page.
//
// In lossy pictures the edge of a bar is blurred: JPEG codes blocks of up to 16 rows, and a
// block that holds both the bar's last rows and the page below differs from one picture to the
// next, so the rows that stay put seem to end up to a block early. There the cut keeps a
// block's distance from the bars.
struct CutRange
{
    int lo = 0; // lowest and highest cut rows in the lower picture
    int hi = 0;
};

CutRange cutRange(const Comparison &c, int s, int top, int bottom)
{
    const int blur = c.tolerance() > 0 ? 16 : 0;
    const int lo = top > 0 ? top + blur : 0;
    const int hi = c.upper().height - (bottom > 0 ? bottom + blur : 0) - s;
    return { lo, std::min(c.lower().height - 1, hi) };
}

std::optional<Seam> cutAt(const Comparison &c, int s, int first, int end, int top, int bottom)
{
    const auto [lo, hi] = cutRange(c, s, top, bottom);
    std::optional<Run> run = runAround(c, s, std::max(first, lo), std::min(end, hi + 1));
    if (!run)
        return std::nullopt;
    run->first = std::max(run->first, lo);
    run->last = std::min(run->last, hi);
    const int cut = cutRow(c, run->first, run->last);
    return Seam { cut + s, cut };
}

// Rows left out at the top and bottom of both pictures, in probe rows and full rows.
struct Bars
{
    int top = 0;
    int bottom = 0;
    int topFull = 0;
    int bottomFull = 0;
    bool operator==(const Bars &) const = default;
};

// The overlap of two pictures that share too few rows for a band: the content under the fixed
// bar at the top of the lower picture is matched, as a whole, against the bottom of the upper
// picture's content above the fixed bar there.
//
// With `narrow`, overlaps too short for that are taken too (Page Down under a sticky header
// leaves only a few lines of the page in common), but only on stronger evidence: every shared
// row agrees, at least four of them change from the row above, and no other shift comes close.
std::optional<Seam> tailMatch(const Copies &upper, const Copies &lower, const Comparison &c,
    const Sizes &sizes, const Bars &bars, bool narrow = false)
{
    const Gray &pu = upper.probe;
    const Gray &pl = lower.probe;
    const int block = sizes.block;
    const double f = sizes.factor;
    const int top = bars.top;
    const int bottom = bars.bottom;
    // The shared rows must hold more than a repeated line (a time stamp under each message, a
    // closing brace): half a band, and a sixteenth of the picture.
    // A narrow overlap still holds a line of text or more: a thirty-second of the picture.
    const int minRows = narrow ? std::max({ pu.height / 32, block / 8, 8 })
                               : std::max({ block / 2, pu.height / 16, 8 });
    const int minBusy = narrow ? 2 : std::max(block / 10, 4);
    std::vector<int> busyRows(size_t(pl.height) + 1, 0);
    for (int y = 0; y < pl.height; ++y)
        busyRows[size_t(y) + 1] = busyRows[size_t(y)] + (busy(pl, y) ? 1 : 0);

    // Probe pass: a short list of shifts d whose shared rows differ least. Text edges fall
    // between probe rows differently in the two pictures unless the shift is a whole number of
    // probe rows, so even the right shift may differ by many grey levels here; the full copies
    // decide.
    const qint64 cap = 40;
    std::vector<std::pair<double, int>> close; // (mean difference, d)
    for (int d = 2; d <= pu.height - bottom - top - minRows; ++d) {
        const int end = std::min(pl.height - bottom, pu.height - bottom - d);
        const int rows = end - top;
        if (rows < minRows || busyRows[size_t(end)] - busyRows[size_t(top)] < minBusy)
            continue;
        const qint64 limit = cap * rows * pu.width;
        qint64 sum = 0;
        for (int y = top; y < end && sum <= limit; ++y)
            sum += sad(pl.row(y), pu.row(y + d), pu.width);
        if (sum <= limit)
            close.emplace_back(double(sum) / (double(rows) * pu.width), d);
    }
    std::sort(close.begin(), close.end());
    const int margin = block < 12 ? 3 : block / 4;
    std::vector<Option> options;
    for (const auto &entry : close) {
        const int d = entry.second;
        if (options.size() >= 8)
            break;
        if (std::none_of(options.begin(), options.end(),
                [&](const Option &o) { return std::abs(o.position - d) <= margin; }))
            options.push_back({ d, roundHalfAway(d * f) });
    }
    if (options.empty())
        return std::nullopt;

    // Full-size pass: the shift whose shared rows differ clearly least, checked row by row.
    const Gray &fu = upper.full;
    const Gray &fl = lower.full;
    const int topFull = bars.topFull;
    const int bottomFull = bars.bottomFull;
    const int minFull = roundHalfAway(minRows * f);
    auto shared = [&](int s) {
        return Rows { topFull, std::min(fl.height - bottomFull, fu.height - bottomFull - s) };
    };
    const int radius = 2 * int(std::ceil(f)) + 2;
    const std::optional<Option> winner = singledOut(c, options, radius, minFull, shared);
    if (!winner || winner->shift < 2)
        return std::nullopt;
    const int s = winner->shift;
    const Rows rows = shared(s);
    if (rows.end - rows.first < minFull
        || !alike(c, rows.first, rows.end, s, roundHalfAway(minBusy * f)))
        return std::nullopt;
    if (narrow) {
        // Every row agrees, but for those a lossy picture blurs into a bar's edge, and several
        // of them tell lines apart.
        const int blur = c.tolerance() > 0 ? 16 : 0;
        const int first = rows.first + (topFull > 0 ? blur : 0);
        const int end = rows.end - (bottomFull > 0 ? blur : 0);
        const std::optional<Agreement> all = agreement(c, rows.first, rows.end, s);
        const std::optional<Agreement> inner = agreement(c, first, end, s);
        if (!all || !inner || inner->disagreeing > 0 || all->tellingAgree < 4)
            return std::nullopt;
    }
    return cutAt(c, s, rows.first, rows.end, topFull, bottomFull);
}

// Whether all the rows the two pictures share at shift s, leaving out fixed bars, agree as
// a true scroll's do. A band can match elsewhere on its own: a chat message's avatar, name and
// time repeat, and so do a table's header row or a code listing's closing braces. The rest of
// the overlap then shows different things. Two in three of its telling rows must agree, and two
// in three of all its rows, leaving room for a highlighted row or a floating button. Compared as
// lossy pictures' rows, within the noise, nine in ten: there a page whose sections repeat with
// other numbers blurs into a look-alike one repeat away, a few rows off the true scroll.
bool overlapAgrees(const Comparison &c, int s, Rows band, int top, int bottom)
{
    const int first = std::min(std::max({ top, -s, 0 }), band.first);
    const int end
        = std::max(std::min(c.lower().height - bottom, c.upper().height - bottom - s), band.end);
    const std::optional<Agreement> a = agreement(c, first, end, s);
    const int part = c.tolerance() > 0 ? 10 : 3;
    return a && a->tellingDisagree * part <= a->tellingAgree + a->tellingDisagree
        && a->disagreeing * part <= a->rows;
}

} // namespace

namespace {

// How far apart two lossy copies of the same row may lie, pixel by pixel: JPEG at quality 75
// moves a pixel next to a sharp edge by up to about this much.
constexpr int lossyTolerance = 24;

// The coarse verdicts on the lower picture's candidate bands, each worked out once and shared by
// the lossless and the lossy search.
class Verdicts
{
public:
    Verdicts(const Gray &upper, const Gray &lower, int block)
        : m_search(upper, lower, block)
        , m_bands(candidates(lower, block, 10))
    { }

    const CoarseSearch &search() const { return m_search; }
    size_t size() const { return m_bands.size(); }

    const Band &at(size_t i)
    {
        if (m_judged.size() <= i)
            m_judged.resize(i + 1);
        if (!m_judged[i])
            m_judged[i] = m_search.judge(m_bands[i]);
        return *m_judged[i];
    }

private:
    CoarseSearch m_search;
    std::vector<int> m_bands;
    std::vector<std::optional<Band>> m_judged;
};

// match() with rows compared at one tolerance (0: exactly, as lossless pictures are).
std::optional<Seam> matchAt(const Copies &upper, const Copies &lower, const Sizes &sizes,
    Verdicts *verdicts, int tolerance, bool narrow)
{
    const Gray &pu = upper.probe;
    const Gray &pl = lower.probe;
    const Gray &fu = upper.full;
    const Gray &fl = lower.full;
    const int block = sizes.block;
    const double f = sizes.factor;
    const int radius = 2 * int(std::ceil(f)) + 2;
    // As many telling rows as a candidate band needs busy probe rows, at full size.
    const int bandBusy = block / 5;
    const int textured = roundHalfAway(bandBusy * f);

    const Comparison full(fu, fl, tolerance);
    const int top = fixedRows(fu, fl, false, tolerance);
    const int bottom = fixedRows(fu, fl, true, tolerance);
    if (verdicts && !narrow) {
        std::vector<Band> ambiguous;
        // The coarse and fine search as they stand, keeping only a match whose band really
        // shows the same rows at full size.
        for (size_t i = 0; i < verdicts->size(); ++i) {
            const Band band = verdicts->at(i);
            const int u = band.u;
            if (band.verdict == Verdict::Ambiguous)
                ambiguous.push_back(band);
            if (band.verdict != Verdict::Unique)
                continue;
            const Fine fine = fineMatch(full, band.k, u, f, block);
            const Rows rows = bandRows(u, f, block, fl.height);
            const int first = std::max(rows.first, -fine.shift);
            const int end = std::min(rows.end, fu.height - fine.shift);
            if (fine.seeded && end - first >= (rows.end - rows.first) / 2
                && alike(full, first, end, fine.shift, textured)
                && overlapAgrees(full, fine.shift, { first, end }, top, bottom)) {
                const CutRange range = cutRange(full, fine.shift, top, bottom);
                if (fine.cut >= range.lo && fine.cut <= range.hi)
                    return Seam { fine.cut + fine.shift, fine.cut };
                if (const std::optional<Seam> seam
                    = cutAt(full, fine.shift, first, end, top, bottom))
                    return seam;
            }
        }
        // Bands of near-identical rows: the probes blur the few pixels that tell the rows
        // apart, so the full copies decide between the positions that came close.
        for (const Band &band : ambiguous) {
            std::vector<Option> options { { band.k, roundHalfAway((band.k - band.u) * f) } };
            for (const int k : verdicts->search().rivals(band, 31))
                options.push_back({ k, roundHalfAway((k - band.u) * f) });
            const Rows rows = bandRows(band.u, f, block, fl.height);
            const int minRows = (rows.end - rows.first) / 2;
            const std::optional<Option> winner
                = singledOut(full, options, radius, minRows, [&](int) { return rows; });
            if (!winner || winner->position < band.u + 2)
                continue;
            const int s = winner->shift;
            const int first = std::max(rows.first, -s);
            const int end = std::min(rows.end, fu.height - s);
            if (end - first < minRows || !alike(full, first, end, s, textured)
                || !overlapAgrees(full, s, { first, end }, top, bottom))
                continue;
            if (const std::optional<Seam> seam = cutAt(full, s, first, end, top, bottom))
                return seam;
        }
    }
    // Rows that look the same at the same place in both pictures are usually a bar that stays
    // put; but a list of rows of equal height scrolled by whole rows looks like that too, so
    // without a match the pictures are compared once more in full.
    const Bars bars { fixedRows(pu, pl, false, tolerance), fixedRows(pu, pl, true, tolerance), top,
        bottom };
    if (const std::optional<Seam> seam = tailMatch(upper, lower, full, sizes, bars, narrow))
        return seam;
    if (bars.top + bars.bottom + bars.topFull + bars.bottomFull == 0)
        return std::nullopt;
    if (narrow) {
        // The bars without the plain rows after their edges, in case those are page.
        const Bars edges { barEdge(pl, bars.top, false, tolerance),
            barEdge(pu, bars.bottom, true, tolerance), barEdge(fl, top, false, tolerance),
            barEdge(fu, bottom, true, tolerance) };
        if (!(edges == bars)) {
            if (const std::optional<Seam> seam
                = tailMatch(upper, lower, full, sizes, edges, narrow))
                return seam;
        }
    }
    return tailMatch(upper, lower, full, sizes, Bars {}, narrow);
}

} // namespace

std::optional<Seam> match(const Copies &upper, const Copies &lower, const Sizes &sizes, bool narrow)
{
    const Gray &pu = upper.probe;
    const Gray &pl = lower.probe;
    if (!valid(pu) || !valid(pl) || !valid(upper.full) || !valid(lower.full) || pu.width != pl.width
        || upper.full.width != lower.full.width)
        return std::nullopt;
    std::optional<Verdicts> verdicts;
    if (!narrow && pl.height >= 3 * sizes.block && pu.height >= 2 * sizes.block)
        verdicts.emplace(pu, pl, sizes.block);
    Verdicts *coarse = verdicts ? &*verdicts : nullptr;
    // Lossless pictures match row for row; only when that finds nothing are the rows compared
    // as lossy ones (JPEG, scaled pictures), with the same checks on the rows that agree.
    if (const std::optional<Seam> seam = matchAt(upper, lower, sizes, coarse, 0, narrow))
        return seam;
    return matchAt(upper, lower, sizes, coarse, lossyTolerance, narrow);
}

namespace {

// confirm() with rows compared at one tolerance.
std::optional<Seam> confirmAt(const Gray &fu, const Gray &fl, int s, int radius, int tolerance)
{
    const Comparison c(fu, fl, tolerance);
    const int top = fixedRows(fu, fl, false, tolerance);
    const int bottom = fixedRows(fu, fl, true, tolerance);
    const int first = top;
    const int end = std::min(fl.height - bottom, fu.height - bottom - s);
    // A lossy picture blurs the rows next to a bar's edge (see cutRange).
    const int blur = tolerance > 0 ? 16 : 0;
    const int innerFirst = first + (top > 0 ? blur : 0);
    const int innerEnd = end - (bottom > 0 ? blur : 0);
    const int minRows = std::max(8, fl.height / 32);
    if (innerEnd - innerFirst < minRows)
        return std::nullopt;
    const std::optional<Agreement> inner = agreement(c, innerFirst, innerEnd, s);
    if (!inner || inner->disagreeing > 0 || inner->tellingAgree < 1)
        return std::nullopt;
    // Enough of the shared rows hold more than one shade: a blank or single-coloured stretch
    // agrees at any shift.
    const int flatness = 10 + tolerance;
    int content = 0;
    for (int y = innerFirst; y < innerEnd; ++y)
        content += spread(fl.row(y), fl.width - edgeColumns(fl.width)) > flatness ? 1 : 0;
    if (content < std::max(8, (innerEnd - innerFirst) / 8))
        return std::nullopt;
    // The rows pin the shift: it differs least of all those near it, and strictly less than a
    // row either way.
    const std::optional<int> best = bestShift(c, innerFirst, innerEnd, s, radius, minRows);
    if (!best || *best != s)
        return std::nullopt;
    const double here = rowDifference(c, innerFirst, innerEnd, s);
    for (const int d : { -1, 1 }) {
        const int from = std::max(innerFirst, -(s + d));
        const int to = std::min(innerEnd, fu.height - (s + d));
        if (to > from && rowDifference(c, from, to, s + d) <= here)
            return std::nullopt;
    }
    return cutAt(c, s, first, end, top, bottom);
}

} // namespace

std::optional<Seam> confirm(const Copies &upper, const Copies &lower, const Sizes &sizes, int shift)
{
    const Gray &fu = upper.full;
    const Gray &fl = lower.full;
    if (!valid(fu) || !valid(fl) || fu.width != fl.width || shift < 2 || shift >= fu.height)
        return std::nullopt;
    const int radius = 2 * int(std::ceil(sizes.factor)) + 2;
    if (const std::optional<Seam> seam = confirmAt(fu, fl, shift, radius, 0))
        return seam;
    return confirmAt(fu, fl, shift, radius, lossyTolerance);
}

} // namespace Stitch
