/*
 * Works out how far a picture must shrink to stay within a pixel budget and a side limit, and
 * makes the shrunken copy. editingScale derives the factor and lets withinPixels correct it for
 * rounding; scaled rounds sides the same way, with a minimum of one pixel.
 */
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
    // The tightest limit wins: 1000 x 40000 has exactly 40 million pixels, so its side decides
    // with 30000 / 40000 = 0.75.
    const double factor
        = std::min({ std::sqrt(mostPixels / (width * height)), sideLimit / longer, 1.0 });
    return withinPixels(factor, width, height, mostPixels);
}

double Render::withinPixels(double factor, double width, double height, double maxPixels)
{
    const double longer = std::max(width, height);
    const auto roundedPixels = [&](double f) {
        return double(roundHalfAway(width * f)) * double(roundHalfAway(height * f));
    };
    // For 10000 x 10000 one step is enough, 6324.55 becoming 6324.05 and so 6324. The 64 steps
    // bound the loop.
    for (int step = 0; factor < 1 && longer > 0 && roundedPixels(factor) > maxPixels && step < 64;
         ++step)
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
    // Callers get one of three 32-bit formats.
    if (result.format() != QImage::Format_RGBA8888_Premultiplied
        && result.format() != QImage::Format_ARGB32_Premultiplied
        && result.format() != QImage::Format_RGB32)
        result = result.convertToFormat(
            image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    result.setColorSpace(image.colorSpace());
    return result;
}
