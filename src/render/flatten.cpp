/*
 * Produces the final bitmap of an edited picture. The marks are baked into a copy of the base, the
 * crop is cut from that, and the result is set on a padded backdrop. Marks are drawn before
 * cropping, so they keep full picture coordinates and need no offset.
 */
#include "render/flatten.h"

#include "render/copy.h"
#include "render/draw.h"
#include "render/scale.h"
#include "render/surface.h"

#include <QPainter>

#include <algorithm>

std::optional<QImage> Render::flatten(
    const QImage &base, const EditState &state, const Pieces &pieces, bool applyCrop)
{
    auto bitmap = Surface::makeBitmap(base.size(), Surface::workingColorSpace(base));
    if (!bitmap)
        return std::nullopt;
    QImage result = *bitmap;
    {
        // The inner scope ends painting before the result is cropped or returned.
        QPainter painter(&result);
        // Source mode replaces the pixels, alpha included, instead of blending; the marks then
        // need SourceOver back.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, base);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::Antialiasing);
        drawEffects(painter, state.marks, base, pieces);
        drawMarks(painter, state.marks);
    }
    // When the crop leaves no pixels, the whole picture is returned.
    if (applyCrop && state.crop) {
        if (auto cropped = copy(result, *state.crop))
            return cropped;
    }
    return result;
}

std::optional<QImage> Render::beautify(const QImage &image, const Backdrop &backdrop)
{
    if (!backdrop.enabled)
        return image;
    const double w = image.width();
    const double h = image.height();
    // Rounded so that the picture lands on whole pixels: 1000 by 600 with padding 0.08 gives 80
    // and a bitmap of 1160 by 760.
    const double pad = double(roundHalfAway(std::max(w, h) * backdrop.padding));
    auto bitmap = Surface::makeBitmap(
        QSize(int(w + 2 * pad), int(h + 2 * pad)), QColorSpace(QColorSpace::SRgb));
    if (!bitmap)
        return std::nullopt;
    QImage result = *bitmap;
    const QRectF whole(0, 0, result.width(), result.height());

    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QList<QColor> colors;
    for (const QString &hex : backdrop.colors())
        colors << Render::color(hex, 1);
    // A gradient needs two colours; one fills plainly, none gives white.
    if (colors.size() >= 2)
        Surface::drawLinearGradient(painter, colors, whole.topLeft(), whole.bottomRight());
    else
        painter.fillRect(whole, colors.isEmpty() ? QColor(Qt::white) : colors.first());

    const QRectF frameRect(pad, pad, w, h);
    const QPainterPath frame = Surface::roundedRect(frameRect, std::min(w, h) * backdrop.corner);
    // Drawn before the clip is set, which would cut off the shadow outside the frame. A pad of 80
    // gives an offset of 9.6 and a blur of 36.
    if (backdrop.shadow) {
        const Surface::Shadow shadow { QPointF(0, std::max(0.12 * pad, 4.0)),
            std::max(0.45 * pad, 8.0), QColor::fromRgbF(0, 0, 0, 0.35f) };
        Surface::fillWithShadow(painter, frame, Qt::white, shadow);
    }
    painter.setClipPath(frame);
    painter.drawImage(frameRect, image);
    painter.end();
    return result;
}

std::optional<QImage> Render::finished(
    const QImage &base, const EditState &state, const Pieces &pieces, const Backdrop &backdrop)
{
    // Cropped first, so padding and corners follow the cropped size.
    const auto flat = flatten(base, state, pieces, true);
    if (!flat)
        return std::nullopt;
    return beautify(*flat, backdrop);
}
