#pragma once

#include <QImage>
#include <QSize>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Render {

// Shrinks a picture that arrives a few rows at a time into `out` by area averaging, holding only
// the source rows a target row still needs: the full-size picture is never kept. Source rows are
// 32-bit pixels in QImage's Format_RGB32 / Format_ARGB32_Premultiplied memory order (B, G, R, A);
// `out` is a picture of the target size in one of those formats. With `opaque`, every pixel made
// has alpha 255 whatever the source's fourth byte; without it the source must be premultiplied.
// When the sizes are equal the rows are written straight into `out`. One thread at a time.
class BandShrinker
{
public:
    // Rows a reader may write past the last `arrived` before it must call it again.
    static constexpr int bandRows = 16;

    // With `bands` above 1 the rows given by row() reach that many bands past the last
    // `arrived` instead of one, so that a writer on another thread may fill the next band while
    // `arrived` makes the target rows of the one before.
    BandShrinker(QSize source, QImage &out, bool opaque, int bands = 1);

    // Where source row `y` goes (4 x source width bytes, followed by room the shrinker uses).
    // Rows are written top to bottom, at most bandRows (times `bands`) past the last `arrived`.
    [[nodiscard]] std::uint8_t *row(int y);
    // Source rows above `decoded` are all in place: makes every target row they complete.
    void arrived(int decoded);
    // Whether the rows go straight into `out` (the sizes are equal).
    [[nodiscard]] bool exact() const { return m_exact; }
    // Target rows made so far; the rest of `out` is untouched.
    [[nodiscard]] int made() const { return m_target; }
    // Bytes of memory held besides `out`.
    [[nodiscard]] std::size_t scratchBytes() const;

    // Area-averaging weights of one axis: for each target pixel, `taps` source pixels from
    // first[i], with weights summing to 256 (zero weights where it covers fewer).
    struct Taps
    {
        int taps = 1;
        std::vector<int> first;
        std::vector<int> count; // source pixels covered, at most taps
        std::vector<std::uint16_t> weights; // taps per target pixel
    };

private:
    QImage &m_out;
    QSize m_source;
    bool m_opaque;
    bool m_exact;
    Taps m_across, m_down;
    std::vector<std::uint16_t> m_lanes; // across weights as SSE vectors, 16 per target pixel
    std::vector<std::uint8_t> m_ring; // recent source rows, each padded for the reads across
    std::vector<std::uint8_t> m_mixed; // one row reduced down, still at the source width
    std::vector<const std::uint8_t *> m_rows;
    std::size_t m_stride = 0;
    int m_ringRows = 0;
    int m_target = 0;
    int m_done = 0; // source rows handled (exact size: made opaque)
};

// What a reader that decodes in bands gives back.
struct BandRead
{
    std::optional<QImage> image; // nothing when the bytes could not be read this way
    bool cutShort = false; // the data ended early: rows past the end are filled, not read
    bool tooLarge = false; // refused because decoding needs more than the memory allowed
    bool stopped = false; // given up because the caller asked to stop
    std::size_t workBytes = 0; // memory the reader held besides the picture, at most
};

// `image` (any format, with its colour table) shrunk to `size` by area averaging, a band of rows
// converted at a time: the only full-size memory is `image` itself. Format_RGB32 when the
// picture has no alpha channel, else Format_ARGB32_Premultiplied; the colour space and
// resolution are kept. A null picture when memory runs out.
[[nodiscard]] QImage shrinkInBands(const QImage &image, QSize size);

} // namespace Render
