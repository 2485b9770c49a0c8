#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

// Pictures kept floating above every other window, so that a screenshot stays in view while the
// user works elsewhere. Each pin opens one small panel in the top-right corner of the primary
// screen; panels never take the keyboard focus, keep their aspect ratio when resized and are
// freed when closed. Main thread only.
namespace Pinner {

// Opens one more panel showing `image`; `scale` is pixels per point (below 1 counts as 1).
void pin(const QImage &image, double scale);

// The panels still open, oldest first.
[[nodiscard]] QList<QWidget *> panels();

// The panel size in points for a picture of `pixels` at `scale` on a screen whose visible area
// is `visible`: its natural size, shrunk to fit 40 % of the visible width and 50 % of the
// visible height, and never smaller than 120 x 80.
[[nodiscard]] QSizeF panelSize(QSizeF pixels, double scale, const QRectF &visible);
// The panel's content rectangle: 40 points in from the right and top edges of `visible`.
[[nodiscard]] QRectF panelFrame(QSizeF size, const QRectF &visible);

} // namespace Pinner
