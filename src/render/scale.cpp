#include "render/scale.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>

double Render::editingScale(double width, double height)
{
    const double shorter = std::min(width, height);
    const double longer = std::max(width, height);
    if (!(shorter > 0))
        return 1;
    constexpr double mostPixels = 40'000'000.0;
    const double sideLimit = longer / shorter >= 3 ? 30000 : 8192;
    double factor = std::min({ std::sqrt(mostPixels / (width * height)), sideLimit / longer, 1.0 });
    // Both sides are rounded half away when the picture is shrunk, which can land a few hundred
    // pixels over the limit (10000 x 10000 would become 6325 x 6325): step down half a pixel of
    // the longer side at a time until the rounded size is within it.
    const auto roundedPixels = [&](double f) {
        return double(roundHalfAway(width * f)) * double(roundHalfAway(height * f));
    };
    for (int step = 0; factor < 1 && roundedPixels(factor) > mostPixels && step < 64; ++step)
        factor -= 0.5 / longer;
    return factor;
}

std::optional<QImage> Render::scaled(const QImage &image, double factor)
{
    if (!(factor > 0 && factor < 1))
        return image;
    const int w = int(std::max(1LL, roundHalfAway(image.width() * factor)));
    const int h = int(std::max(1LL, roundHalfAway(image.height() * factor)));
    // Area-averaging reduction keeps fine text legible where a single bilinear pass aliases.
    QImage result = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (result.isNull())
        return std::nullopt;
    if (result.format() != QImage::Format_RGBA8888_Premultiplied
        && result.format() != QImage::Format_ARGB32_Premultiplied
        && result.format() != QImage::Format_RGB32)
        result = result.convertToFormat(
            image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    result.setColorSpace(image.colorSpace());
    return result;
}
