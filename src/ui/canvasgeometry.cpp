#include "ui/canvasgeometry.h"

#include <algorithm>
#include <cmath>

QRectF CanvasGeometry::Fit::toView(const QRectF &r) const
{
    return QRectF(
        rect.x() + r.x() * scale, rect.y() + r.y() * scale, r.width() * scale, r.height() * scale);
}

CanvasGeometry::Fit CanvasGeometry::fit(QSizeF picture, QSizeF view)
{
    // Written as negations so that a side that is not a number counts as not positive.
    if (!(picture.width() > 0) || !(picture.height() > 0) || !(view.width() > 0)
        || !(view.height() > 0))
        return {};
    const double scale = std::min(view.width() / picture.width(), view.height() / picture.height());
    const double w = picture.width() * scale;
    const double h = picture.height() * scale;
    return { QRectF((view.width() - w) * 0.5, (view.height() - h) * 0.5, w, h), scale };
}

namespace {

double clamp(double value, double far)
{
    if (!(value > 0)) // negative, zero or not a number
        return 0;
    return value > far ? far : value;
}

} // namespace

QPointF CanvasGeometry::toPicture(QPointF v, const Fit &fit, QSizeF picture)
{
    const QPointF p = (v - fit.rect.topLeft()) / fit.scale;
    return QPointF(clamp(p.x(), picture.width()), clamp(p.y(), picture.height()));
}
