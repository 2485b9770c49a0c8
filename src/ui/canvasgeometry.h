#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>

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
    // The picture position under view point `v`, not clamped.
    [[nodiscard]] QPointF fromView(QPointF v) const { return (v - rect.topLeft()) / scale; }
};

// The picture of `picture` pixels scaled up or down to fit a canvas of `view` points, centred
// and letterboxed on the sides with room to spare. An empty rectangle at the origin and scale 1
// when any side is not positive.
[[nodiscard]] Fit fit(QSizeF picture, QSizeF view);

// The picture position under view point `v`, clamped into the picture: a negative coordinate or
// one that is not a number becomes 0, one past the far edge becomes that edge.
[[nodiscard]] QPointF toPicture(QPointF v, const Fit &fit, QSizeF picture);

// Zoom is measured in device pixels per picture pixel: at 1 (100 %) each picture pixel is one
// pixel of the screen, whatever the screen's scale.
inline constexpr double minZoom = 0.25;
inline constexpr double maxZoom = 8;
inline constexpr std::array<double, 13> zoomSteps
    = { 0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 1, 1.25, 1.5, 2, 3, 4, 6, 8 };

// The next step from `zoom` towards larger (`direction` > 0) or smaller pictures; a zoom between
// two steps goes to the nearer step in that direction. Stays within minZoom and maxZoom.
[[nodiscard]] double stepZoom(double zoom, int direction);

// The zoom that fits `content` (picture pixels) into `view` (device pixels): the whole of it,
// but never above 100 % so that a small capture is not blown up soft. A page much taller than
// the view (one that fitting whole would leave narrower than half the view) fits its width
// instead, leaving `bar` device pixels for a vertical scroll bar. 0 when a side is not positive.
[[nodiscard]] double fitZoom(QSizeF content, QSizeF view, double bar);

// Where `content` (a rectangle in picture pixels, holding the picture and any decoration) lies
// at `scale` view points per pixel in a viewport of `view` points scrolled by `scroll` points:
// centred on each axis where it is smaller than the viewport, else moved by the scroll, which
// is clamped to the content first. `rect` of the result is the picture's own rectangle
// (0, 0, `picture`) in view space.
[[nodiscard]] Fit place(
    const QRectF &content, QSizeF picture, QSizeF view, double scale, QPointF scroll);

// `scroll` held within 0 and the part of `content` at `scale` that does not fit in `view`.
[[nodiscard]] QPointF clampScroll(QSizeF content, QSizeF view, double scale, QPointF scroll);

} // namespace CanvasGeometry
