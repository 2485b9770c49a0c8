#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace Stitch {

// What a join produced.
struct Result
{
    QImage image; // the long picture: RGBA8888 premultiplied in the first picture's RGB colour
                  // space (sRGB when it has none)
    int count = 0; // pictures that loaded and were used
    int unmatched = 0; // of those after the first, how many did not overlap the one before
    bool shrunk = false; // scaled down to stay within the size limits
    int repeated = 0; // pictures left out because they showed exactly what the one before did
};

// Gives picture number k (0 ... count - 1, in the order taken), or nothing when it cannot be
// loaded. Called twice per picture and from the calling thread only.
using PictureLoader = std::function<std::optional<QImage>(int)>;

// Told, after each picture the join was given, which one it will ask for next (-1: none), and
// again once it no longer holds any picture it was given before drawing: a loader may read the
// next picture ahead into the memory of those it gave before.
using NextPicture = std::function<void(int)>;

// Joins `count` screenshots, taken in order while scrolling, into one long picture at most
// `maxHeight` rows and `maxPixels` pixels. A screenshot that shows exactly what the one before
// shows (a shortcut pressed twice; compared on the grey copies the search makes anyway) is left
// out and counted in `repeated`, not in `count`. A pair whose overlap is too short for the usual
// search is looked at more narrowly only when neither direction finds a clear overlap. Screenshots
// taken while scrolling up (each showing what lies above the one before) are joined just as well,
// the top of the page first; a set goes the way most of its overlapping pairs go, and a pair that
// goes the other way is stacked and counted as unmatched. A pair whose shared rows are too plain
// for the search (a blank gap and the edge of a box) is placed at the step by which most of the
// set's pairs scrolled, when its rows agree exactly there and at no shift near it. Every picture is
// scaled to the width of the first one that loads. Pictures are loaded twice (matching, then
// drawing) rather than kept, so only a couple are alive at a time. A picture that fails on the
// second load leaves a transparent strip. Nothing when no picture loads or nothing can be drawn.
// Any thread; slow.
[[nodiscard]] std::optional<Result> joinReport(int count, int maxHeight, qint64 maxPixels,
    const PictureLoader &image, const NextPicture &next = {});

// The sentence(s) that tell the user what a join did.
[[nodiscard]] QString summary(const Result &result);

} // namespace Stitch
