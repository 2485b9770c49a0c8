/*
 * Turns a rectangle in picture coordinates into whole pixels and cuts those out as a bitmap of its
 * own. The cut goes through pixelRect first, so QImage is asked only for a non-empty area inside
 * the image.
 */
#include "render/copy.h"

#include "render/surface.h"

#include <algorithm>
#include <cmath>

std::optional<QRect> Render::pixelRect(const QRectF &rect, QSize size)
{
    const QRectF r = rect.normalized();
    const double left = r.left();
    const double top = r.top();
    const double right = r.right();
    const double bottom = r.bottom();
    // Infinite input can end up here too: a left edge of minus infinity plus an infinite width is
    // not a number.
    if (std::isnan(left) || std::isnan(top) || std::isnan(right) || std::isnan(bottom))
        return std::nullopt;
    if (!(right > left) || !(bottom > top))
        return std::nullopt;
    // Clamping before rounding keeps huge or infinite coordinates within int.
    const double x0 = std::floor(std::clamp(left, 0.0, double(size.width())));
    const double y0 = std::floor(std::clamp(top, 0.0, double(size.height())));
    const double x1 = std::ceil(std::clamp(right, 0.0, double(size.width())));
    const double y1 = std::ceil(std::clamp(bottom, 0.0, double(size.height())));
    // A rectangle beyond an edge collapses: 120 to 130 on a picture 100 wide clamps to 100 and
    // 100.
    if (x1 <= x0 || y1 <= y0)
        return std::nullopt;
    return QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

std::optional<QImage> Render::copy(const QImage &image, const QRectF &cropping)
{
    const auto area = pixelRect(cropping, image.size());
    if (!area)
        return std::nullopt;
    QImage cut = image.copy(*area);
    if (cut.isNull())
        return std::nullopt;
    if (cut.format() != Surface::format) {
        cut = std::move(cut).convertToFormat(Surface::format);
        if (cut.isNull())
            return std::nullopt;
    }
    // This only labels the pixels; no values are converted.
    cut.setColorSpace(Surface::workingColorSpace(image));
    // Pictures are measured in pixels; a device pixel ratio would make painters draw it scaled.
    cut.setDevicePixelRatio(1);
    return cut;
}
