#include "stitch/join.h"

#include "render/largeimage.h"
#include "render/scale.h"
#include "render/surface.h"
#include "stitch/overlap.h"
#include "stitch/plan.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

namespace Stitch {

namespace {

// Whole pixels: the same rounding as the drawing code's.
int roundHalfAway(double v)
{
    return int(Render::roundHalfAway(v));
}

// The grey copies of pictures that the search could not place against a neighbour may take this
// much memory, kept until the whole set has been searched.
constexpr size_t keptBytes = size_t(96) << 20;

size_t bytes(const Copies &c)
{
    return c.full.pixels.size() + c.probe.pixels.size();
}

// The step by which a set scrolled: the shift (rows) that most of the seams found show, when at
// least two show it.
std::optional<int> commonStep(const std::vector<std::optional<Seam>> &seams)
{
    std::vector<int> shifts;
    for (const std::optional<Seam> &seam : seams)
        if (seam)
            shifts.push_back(seam->upper - seam->lower);
    std::sort(shifts.begin(), shifts.end());
    int best = 0;
    int bestCount = 0;
    for (size_t i = 0; i < shifts.size();) {
        size_t j = i;
        while (j < shifts.size() && shifts[j] == shifts[i])
            ++j;
        if (int(j - i) > bestCount) {
            bestCount = int(j - i);
            best = shifts[i];
        }
        i = j;
    }
    if (bestCount < 2 || 2 * size_t(bestCount) <= shifts.size())
        return std::nullopt;
    return best;
}

} // namespace

std::optional<Result> joinReport(
    int count, int maxHeight, qint64 maxPixels, const PictureLoader &image, const NextPicture &next)
{
    if (!image)
        return std::nullopt;
    const auto tell = [&next](int k) {
        if (next)
            next(k);
    };

    // First pass: measure and match each picture against the last one that loaded. Only the
    // previous picture's grey copies are kept.
    std::vector<int> used; // loader numbers of the pictures that take part
    std::vector<int> heights; // their heights at the common width
    std::vector<std::optional<Seam>> seams; // seams[k]: picture k + 1 continues picture k
    std::vector<std::optional<Seam>> upSeams; // upSeams[k]: picture k continues picture k + 1
    int repeated = 0; // pictures left out as the same as the one before
    std::optional<Copies> previous;
    std::optional<Copies> spare; // copies no longer needed, whose memory the next ones take over
    // Pairs that neither way of searching could place, with their pictures' grey copies (by
    // position in `used`), to be looked at once more when the set's step is known.
    std::vector<size_t> unplaced;
    std::map<size_t, Copies> kept;
    size_t keptSize = 0;
    Sizes size;
    QColorSpace space;
    for (int k = 0; k < count; ++k) {
        std::optional<Copies> current;
        int height = 0;
        {
            const std::optional<QImage> picture = image(k);
            // The drawing starts again from the first picture used: this one, unless one was.
            tell(k + 1 < count ? k + 1 : (used.empty() ? k : used.front()));
            if (!picture || picture->isNull() || picture->width() < 1 || picture->height() < 1)
                continue;
            if (used.empty()) {
                size = sizes(picture->width());
                space = Surface::workingColorSpace(*picture);
            }
            height = std::max(
                1, roundHalfAway(double(picture->height()) * size.width / picture->width()));
            // A picture far narrower than the first would be taller at the common width than
            // the whole long picture may be: it is stacked, never searched, so that its grey
            // copies and the search stay in proportion to its own pixels.
            if (height <= maxHeight)
                current = copies(*picture, size, height, std::move(spare));
        }
        // The same screenshot again (a key pressed twice) adds nothing: it is left out and
        // counted.
        if (previous && current && current->full == previous->full) {
            ++repeated;
            spare = std::move(current);
            continue;
        }
        if (!used.empty()) {
            // The view scrolled down (this picture continues the previous one) or, when it
            // does not, up (this picture shows what lies above the previous one).
            std::optional<Seam> down;
            std::optional<Seam> up;
            if (previous && current) {
                down = match(*previous, *current, size);
                if (!down)
                    up = match(*current, *previous, size);
                // A short overlap only when no clear one was found this way. Content that
                // repeats further up the page (the same lines with other numbers) can look like
                // a scroll the other way; which way the set went is decided by most pairs.
                if (!down)
                    down = match(*previous, *current, size, true);
                if (!down && !up)
                    up = match(*current, *previous, size, true);
            }
            // Kept while the budget allows, both pictures or neither.
            if (previous && current && !down && !up) {
                const size_t pair = used.size() - 1;
                const size_t more = (kept.count(pair) ? 0 : bytes(*previous)) + bytes(*current);
                if (keptSize + more <= keptBytes) {
                    kept.try_emplace(pair, *previous);
                    kept.try_emplace(pair + 1, *current);
                    keptSize += more;
                    unplaced.push_back(pair);
                }
            }
            seams.push_back(down);
            upSeams.push_back(up);
        }
        used.push_back(k);
        heights.push_back(height);
        spare = std::move(previous);
        previous = std::move(current);
    }
    previous.reset();
    spare.reset();
    if (used.empty() || size.width < 1)
        return std::nullopt;

    // Screenshots taken while scrolling up are joined bottom first: the long picture always
    // reads from the top of the page down. A set goes the way most of its pairs go; a pair that
    // went the other way is stacked like one that does not overlap.
    const auto found = [](const std::vector<std::optional<Seam>> &list) {
        return std::count_if(list.begin(), list.end(), [](const auto &s) { return s.has_value(); });
    };
    const bool upwards = found(upSeams) > found(seams);
    // A pair whose shared rows say too little to be placed on their own (a table's last line
    // and a plain box) is placed at the step by which the rest of the set scrolled, when its rows
    // agree there and nowhere near it.
    if (const std::optional<int> step = commonStep(upwards ? upSeams : seams)) {
        for (const size_t pair : unplaced) {
            const Copies &first = kept.at(pair);
            const Copies &second = kept.at(pair + 1);
            if (upwards)
                upSeams[pair] = confirm(second, first, size, *step);
            else
                seams[pair] = confirm(first, second, size, *step);
        }
    }
    kept.clear();
    if (upwards) {
        std::reverse(used.begin(), used.end());
        std::reverse(heights.begin(), heights.end());
        std::reverse(upSeams.begin(), upSeams.end());
        seams = std::move(upSeams);
    }

    const std::vector<Piece> pieces = plan(heights, seams);
    // No picture of the first pass is held any more: the memory of those the loader gave can go
    // to the first one drawn rather than lie beside the long picture.
    tell(pieces.empty() ? -1 : used[size_t(pieces.front().index)]);
    qint64 total = 0;
    for (const Piece &p : pieces)
        total += p.to - p.from;
    if (total <= 0)
        return std::nullopt;

    const double width = size.width;
    const double pixels = double(std::max<qint64>(maxPixels, 1));
    const double rows = double(std::max(maxHeight, 1));
    // Within the limit after both sides are rounded, or the long picture would be shrunk once
    // more, whole, for the editor.
    const double scale = Render::withinPixels(
        std::min({ std::sqrt(pixels / (width * double(total))), rows / double(total), 1.0 }), width,
        double(total), pixels);
    const int outWidth = std::max(1, roundHalfAway(scale * width));
    const int outHeight = std::max(1, roundHalfAway(scale * double(total)));
    // Transparent from the start, so that a strip left undrawn stays so.
    QImage out
        = Render::largeImage(QSize(outWidth, outHeight), QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull())
        return std::nullopt;
    out.setColorSpace(space);

    // Second pass: draw each strip. Strip edges are rounded to whole output rows once, so that
    // neighbouring strips meet without a gap or an overlap even when the picture is shrunk.
    const double sy = outHeight / double(total);
    {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        qint64 y = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Piece &p = pieces[i];
            const int h = p.to - p.from;
            const int top = roundHalfAway(double(y) * sy);
            const int bottom = roundHalfAway(double(y + h) * sy);
            y += h;
            if (bottom <= top)
                continue;
            std::optional<QImage> picture = image(used[size_t(p.index)]);
            tell(i + 1 < pieces.size() ? used[size_t(pieces[i + 1].index)] : -1);
            if (!picture || picture->isNull())
                continue;
            if (picture->colorSpace().isValid() && picture->colorSpace() != space)
                picture->convertToColorSpace(space);
            const double g = heights[size_t(p.index)];
            const QRectF target(0, (double(y - h) - p.from) * sy, outWidth, g * sy);
            painter.save();
            painter.setClipRect(QRect(0, top, outWidth, bottom - top));
            painter.drawImage(target, *picture);
            painter.restore();
        }
    }

    Result result;
    result.image = std::move(out);
    result.count = int(used.size());
    result.unmatched = int(std::count(seams.begin(), seams.end(), std::nullopt));
    result.shrunk = scale < 1;
    result.repeated = repeated;
    return result;
}

QString summary(const Result &result)
{
    const int n = result.count;
    const int m = result.unmatched;
    const int r = result.repeated;
    QStringList sentences;
    if (n <= 1)
        sentences << QCoreApplication::translate(
            "Stitch", "Choose two or more screenshots to join them.");
    else
        sentences << QCoreApplication::translate("Stitch", "Joined %n screenshots.", nullptr, n);
    if (r > 0)
        sentences << QCoreApplication::translate("Stitch",
            "%n screenshots were the same as the one before, so they were left out.", nullptr, r);
    if (n > 1 && m > 0)
        sentences << QCoreApplication::translate("Stitch",
            "%n of %1 screenshots did not overlap the one before, so they were placed one under "
            "another.",
            nullptr, m)
                         .arg(n);
    if (n > 1 && result.shrunk)
        sentences << QCoreApplication::translate(
            "Stitch", "The long picture was made smaller to keep it within the size limit.");
    return sentences.join(u' ');
}

} // namespace Stitch
