#include "capture/geometry.h"

namespace Geometry {

std::optional<std::size_t> mostOverlapped(const QRectF &rect, std::span<const QRectF> rects)
{
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const QRectF common = rects[i].normalized().intersected(rect.normalized());
        if (common.isNull() || !(common.width() > 0) || !(common.height() > 0))
            continue;
        const double area = common.width() * common.height();
        if (!best || area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

} // namespace Geometry
