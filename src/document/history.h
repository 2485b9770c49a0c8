#pragma once

#include "document/editstate.h"

#include <QSizeF>

#include <vector>

// The current edit state with the states to undo to and redo to. A plain value: the editor
// changes a copy and stores it back.
struct History
{
    static constexpr size_t limit = 300; // most states kept in past (and past + future)

    EditState state;
    std::vector<EditState> past; // oldest first; the last is what undo returns to
    std::vector<EditState> future; // the most recently undone last

    // Applies the tool's rules (minimum sizes, step numbering, the crop rule) against a picture of
    // `imageSize` pixels (0 x 0 when there is none) and records the result as one step. A mark
    // that fails its rule changes nothing, redo states included.
    void add(const Mark &mark, QSizeF imageSize);
    void undo();
    void redo();
    // Records the empty state as one step (nothing when already empty).
    void clear();
    // Records `next` as one undoable step unless it equals the current state.
    void record(EditState next);

    bool operator==(const History &) const = default;
};

// Whether `mark` meets its tool's rule for being kept (minimum size, visible text, two pen
// points); crops never are.
[[nodiscard]] bool markKept(const Mark &mark);

// The number the next step mark of `state` gets: 1 + the highest step number present, 1 for none.
[[nodiscard]] qint64 nextStepNumber(const EditState &state);

// The crop that a crop drag from a to b gives on a picture of `imageSize`: standardised, rounded
// outwards to whole pixels, clipped to the picture; nothing when under 4 x 4 pixels.
[[nodiscard]] std::optional<QRectF> cropRect(QPointF a, QPointF b, QSizeF imageSize);
