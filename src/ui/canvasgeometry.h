#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// Where the picture sits on the editor canvas. View space is points inside the canvas, picture
// space is pixels of the picture; both have a top-left origin with y down.
namespace CanvasGeometry {

struct Fit
{
    QRectF rect; // the area the picture fills, in view space
    double scale = 1; // view points per picture pixel

    // The view point of picture position `p`.
    [[nodiscard]] QPointF toView(QPointF p) const { return rect.topLeft() + p * scale; }
    // The picture rectangle `r` in view space.
    [[nodiscard]] QRectF toView(const QRectF &r) const;
};

// The picture of `picture` pixels scaled up or down to fit a canvas of `view` points, centred
// and letterboxed on the sides with room to spare. An empty rectangle at the origin and scale 1
// when any side is not positive.
[[nodiscard]] Fit fit(QSizeF picture, QSizeF view);

// The picture position under view point `v`, clamped into the picture: a negative coordinate or
// one that is not a number becomes 0, one past the far edge becomes that edge.
[[nodiscard]] QPointF toPicture(QPointF v, const Fit &fit, QSizeF picture);

} // namespace CanvasGeometry
