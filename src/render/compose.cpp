/*
 * Puts marks on a painter in two separate passes and makes the pixel pieces the first pass needs.
 * The effect pass looks up a piece by mark id and hands a miss to a callback; the overload taking
 * a picture supplies one that builds the piece on the spot without storing it. Making and placing
 * a piece both go through effectArea, so they agree on the rectangle.
 */
#include "render/compose.h"

#include "render/copy.h"
#include "render/draw.h"
#include "render/effects.h"
#include "render/surface.h"

#include <QPainter>

std::optional<QRect> Render::effectArea(const Mark &mark, QSize picture)
{
    if (!Tools::isEffect(mark.tool))
        return std::nullopt;
    const auto area = pixelRect(mark.rect(), picture);
    // Measured after clipping: a mark 10 pixels wide with only 3 columns inside the picture is
    // skipped.
    if (!area || area->width() < 4 || area->height() < 4)
        return std::nullopt;
    return area;
}

std::optional<QImage> Render::makePiece(const QImage &base, const Mark &mark)
{
    const auto area = effectArea(mark, base.size());
    if (!area)
        return std::nullopt;
    const auto cut = copy(base, QRectF(*area));
    if (!cut)
        return std::nullopt;
    return mark.tool == Tool::blur ? Effects::blurred(*cut) : Effects::pixelated(*cut);
}

void Render::drawPiece(QPainter &painter, const QImage &piece, const QRect &area, Tool tool)
{
    Surface::drawPicture(painter, piece, QRectF(area),
        tool == Tool::pixelate ? Surface::Interpolation::none : Surface::Interpolation::high);
}

void Render::drawEffects(QPainter &painter, const std::vector<Mark> &marks, QSize picture,
    const Pieces &pieces, const MissingPiece &missing)
{
    for (const Mark &mark : marks) {
        const auto area = effectArea(mark, picture);
        if (!area)
            continue;
        const auto found = pieces.constFind(mark.id);
        if (found != pieces.constEnd())
            drawPiece(painter, *found, *area, mark.tool);
        else if (missing)
            missing(painter, mark, *area);
    }
}

void Render::drawEffects(
    QPainter &painter, const std::vector<Mark> &marks, const QImage &base, const Pieces &pieces)
{
    drawEffects(painter, marks, base.size(), pieces,
        [&base](QPainter &p, const Mark &mark, const QRect &area) {
            // Cut from the base, not from what is already painted, so overlapping effects do not
            // compound.
            if (const auto piece = makePiece(base, mark))
                drawPiece(p, *piece, area, mark.tool);
        });
}

void Render::drawMarks(QPainter &painter, const std::vector<Mark> &marks)
{
    for (const Mark &mark : marks) {
        // Crop is no effect, yet it paints nothing either; flatten applies it.
        if (Tools::isEffect(mark.tool) || mark.tool == Tool::crop)
            continue;
        draw(mark, painter);
    }
}
