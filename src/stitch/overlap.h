#pragma once

#include "stitch/gray.h"

#include <climits>
#include <optional>
#include <vector>

// Finding where two consecutive screenshots of a scrolled view overlap. The upper picture was
// taken first; the lower one shows the view scrolled further down. A coarse search on small grey
// copies (probes) picks matching row bands; a fine search on full-width grey copies pins the
// shift to the pixel and places the cut in a calm stretch of rows. Pure functions, any thread.
namespace Stitch {

// The search sizes shared by every picture of one join, all derived from the common width W.
struct Sizes
{
    int width = 1; // W: full copies' width, pixels
    int probeWidth = 1; // min(W, 400), pixels
    double ratio = 1; // r = W / probeWidth, at least 1
    double factor = 1; // f = min(r, 2): full rows that one probe row stands for
    int block = 40; // probe rows compared per band: round(40 r / f) clamped to 40 ... 120

    // Probe rows for a picture of `fullHeight` rows at width W: max(1, round(G / f)).
    [[nodiscard]] int probeHeight(int fullHeight) const;
};

// The sizes for common width `width` (pixels, at least 1; smaller values count as 1).
[[nodiscard]] Sizes sizes(int width);

// One row in each picture of a neighbouring pair: `upper` in the picture taken first, `lower` in
// the next one, showing the same screen line. As a seam, the long picture shows the upper
// picture down to, not including, row `upper` and the lower picture from row `lower` on.
struct Seam
{
    int upper = 0;
    int lower = 0;
    bool operator==(const Seam &) const = default;
};

// A probe row is busy when, sampling columns 0, 3, 6, ..., its largest grey value minus its
// smallest is 25 or more.
[[nodiscard]] bool busy(const Gray &probe, int y);

// Start rows (increasing) of up to `limit` textured bands of `block` rows in the top three
// quarters of `probe`, skipping its first twentieth. Empty when none fits.
[[nodiscard]] std::vector<int> candidates(const Gray &probe, int block, int limit);

// The cost of laying rows u ... u + block - 1 of `lower` over rows k ... k + block - 1 of
// `upper` (probes of equal width): over every second row of the band, the mean absolute grey
// difference of every second column (truncated), summed. Summing stops as soon as the running
// sum reaches `limit`; the result is then some value >= limit. Rows must lie inside both probes.
[[nodiscard]] int bandCost(
    const Gray &upper, int k, const Gray &lower, int u, int block, int limit = INT_MAX);

// The coarse match of two probes in probe rows: (row in upper, row in lower) of the first
// candidate band of `lower` that matches one place in `upper` well, unambiguously and at least
// two rows further down. Nothing when the probes differ in width, `lower` has fewer than
// 3 x block rows or `upper` fewer than 2 x block, or no band qualifies.
[[nodiscard]] std::optional<Seam> seam(const Gray &upper, const Gray &lower, int block);

// What the fine search found; see refine().
struct Fine
{
    int shift = 0; // lower row y shows what upper row y + shift shows
    bool seeded = false; // an agreeing row was found; without one, first, last and cut are y0
    int first = 0; // the run of agreeing lower rows around the band: first ... last
    int last = 0;
    int cut = 0; // cut row in the lower picture
};

// The fine search behind refine(), with the shift and the matching run it found.
[[nodiscard]] Fine fineMatch(
    const Gray &upper, const Gray &lower, int i, int j, double f, int block);

// The fine match of two full grey copies of equal width, from the coarse match (i, j) in probe
// rows with vertical factor `f` and the coarse `block`: the cut row in each copy, (cut + shift,
// cut). Rows are compared over the columns that scroll: a scroll bar's width at the right edge
// and columns that look the same at the same place in both copies (a fixed sidebar, blank
// margins) are left out. The shift is the one within 2 ceil(f) + 2 rows of round((i - j) f)
// whose rows differ least on average over the band of lower rows from round(j f), ties going to
// the estimate. Rows agree when they differ by at most a quarter grey level on average. The cut
// lies in the stretch of flat rows (one shade within 10 levels across the whole width) nearest
// the middle of the agreeing rows around the band; a page with a scroll bar, a sidebar, a gutter
// or a framed table has no flat row, and there the nearest stretch of rows that repeat their row
// above is used instead. Without an agreeing row the result is (y0 + shift, y0), y0 = round(j f).
[[nodiscard]] Seam refine(const Gray &upper, const Gray &lower, int i, int j, double f, int block);

// A probe and a full grey copy of one picture, made with the sizes of its join.
struct Copies
{
    Gray probe;
    Gray full;
};

// Both grey copies of `picture` for a join of common width sizes.width: the full copy W wide and
// `fullHeight` rows, the probe probeWidth wide and probeHeight(fullHeight) rows. The pixels of
// `reuse`, copies no longer needed, are written over where they are large enough.
[[nodiscard]] std::optional<Copies> copies(const QImage &picture, const Sizes &sizes,
    int fullHeight, std::optional<Copies> reuse = std::nullopt);

// The seam between two neighbouring pictures of one join, or nothing when they do not overlap.
// First the coarse and fine search above, keeping only a match whose band, and most of the rest
// of the rows the two pictures would share, agree at full size; then, for bands that the probes
// cannot tell apart (near-identical table rows), the full copies decide; last, for overlaps too
// short to hold a band, the content between any fixed bars (a sticky header at the top, a
// footer at the bottom: rows that look the same at the same place in both pictures) is matched
// as a whole. The cut stays clear of those bars, so each shows once in the long picture. Rows
// are first compared exactly; when that places nothing, they are compared as lossy pictures'
// (JPEG, scaled screenshots) must be, within the compression noise and a fraction of a row,
// with the same checks and no allowance for a block of rows that disagrees.
//
// With `narrow`, only overlaps too short for all that are looked for: the content between the
// bars shares just a few lines (Page Down under a sticky header), or a wide picture's overlap
// is shorter than a band. Such a seam needs every shared row to agree, several of them to tell
// lines apart and no other shift to come close; a join asks for it only after the wide search
// found nothing either way. Any thread.
[[nodiscard]] std::optional<Seam> match(
    const Copies &upper, const Copies &lower, const Sizes &sizes, bool narrow = false);

// The seam of two neighbouring pictures that the search could not place, at a `shift` known
// from elsewhere (the step by which the rest of the set scrolled): lower row y shows what upper
// row y + shift shows. Nothing unless every row the two share between fixed bars agrees (exactly,
// or as lossy pictures' rows do), at least one of them changes from the row above, an eighth of
// them hold more than one shade, and the shift fits those rows better than any other within a
// few rows of it. Any thread.
[[nodiscard]] std::optional<Seam> confirm(
    const Copies &upper, const Copies &lower, const Sizes &sizes, int shift);

} // namespace Stitch
