#pragma once

#include "document/mark.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <vector>

// Picking up marks that are already drawn: where each kind is hit, its handles, and the mark
// moved or reshaped. Points and lengths are picture pixels; marks stay plain values.
namespace MarkEdit {

// The grips of a selected mark. Boxes and the other rectangle kinds have eight, on the corners
// and edge middles of their rectangle; arrows and lines one at each end; the rest none.
enum class Handle {
    topLeft,
    top,
    topRight,
    right,
    bottomRight,
    bottom,
    bottomLeft,
    left,
    start, // point a of an arrow or line
    end, // point b
};

// The width in pixels of the widest line of `text` drawn at `size` pixels, as the text marks are
// drawn.
using TextWidth = std::function<double(const QString &text, double size)>;

// Baseline to baseline of the lines of a text mark (split at line feeds), in text sizes.
constexpr double lineSpacing = 1.2;

// The size text and step marks are drawn at.
[[nodiscard]] double textSize(const Mark &mark);
[[nodiscard]] double stepRadius(const Mark &mark);

// Whether the drawn shape of `mark` passes within `slack` pixels of `p`: the stroke of arrows,
// lines, pen strokes, boxes and ellipses (their inside is not theirs), the area of highlights,
// redactions, blurs, pixelations, texts and steps, and the border of a spotlight's clear window.
[[nodiscard]] bool hits(const Mark &mark, QPointF p, double slack, const TextWidth &textWidth);

// The index of the topmost mark of `marks` (the last drawn) that `p` hits; nothing when none.
[[nodiscard]] std::optional<size_t> topmost(
    const std::vector<Mark> &marks, QPointF p, double slack, const TextWidth &textWidth);

// The rectangle that holds what `mark` draws (an over-estimate by the stroke), for outlines and
// for skipping marks outside the part of the picture being drawn. Spotlights darken all of the
// picture: theirs is infinite.
[[nodiscard]] QRectF bounds(const Mark &mark, const TextWidth &textWidth);

[[nodiscard]] std::vector<std::pair<Handle, QPointF>> handles(const Mark &mark);

// `mark` moved by `delta`, with `delta` first shortened so that the points of the mark stay
// inside a picture of `picture` size.
[[nodiscard]] Mark moved(const Mark &mark, QPointF delta, QSizeF picture);

// `mark` with its `handle` dragged to `to` (clamped into the picture). A rectangle that turns
// over comes out standardised. Kinds without that handle come back unchanged.
[[nodiscard]] Mark resized(const Mark &mark, Handle handle, QPointF to, QSizeF picture);

} // namespace MarkEdit
