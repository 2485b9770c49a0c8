/*
 * Paints an edit state's marks over the shown picture in two passes, so that blurred and pixelated
 * areas lie beneath all other marks. Both passes turn picture pixels into canvas points, and each
 * paints the draft last, on top of the finished marks of its own kind.
 */
#include "ui/marksoverlay.h"

#include "render/draw.h"
#include "render/surface.h"

#include <QPainter>

const QColor MarksOverlay::pending = QColor::fromRgbF(0, 0.36f, 0.85f);

namespace {

// Both passes divide by the picture's width and height, so they check this first.
bool drawable(QSize imageSize)
{
    return imageSize.width() > 0 && imageSize.height() > 0;
}

} // namespace

std::vector<Mark> MarksOverlay::list() const
{
    std::vector<Mark> result = marks;
    if (draft && draft->tool != Tool::crop)
        result.push_back(*draft);
    return result;
}

void MarksOverlay::draw(QPainter &painter, QSizeF canvas) const
{
    drawEffects(painter, canvas);
    drawMarks(painter, canvas);
}

void MarksOverlay::drawEffects(QPainter &painter, QSizeF canvas) const
{
    if (!drawable(imageSize))
        return;
    // A 2000 x 1000 picture on a 1000 x 500 canvas gives 0.5 both ways, so an area 100 pixels wide
    // at x = 200 covers 50 points from x = 100. Only the rectangle is scaled, not the painter, so
    // the placeholder's outline keeps its width at every zoom.
    const double sx = canvas.width() / imageSize.width();
    const double sy = canvas.height() / imageSize.height();
    const auto draw = [&](const Mark &mark) {
        const auto area = Render::effectArea(mark, imageSize);
        if (!area)
            return;
        const QRectF onCanvas(
            area->x() * sx, area->y() * sy, area->width() * sx, area->height() * sy);
        const auto piece = pieces.constFind(mark.id);
        // A piece stored under the draft's id is passed over, since the area may have changed
        // since it was made.
        if ((draft && draft->id == mark.id) || piece == pieces.constEnd())
            drawPlaceholder(painter, onCanvas);
        else
            Surface::drawPicture(painter, *piece, onCanvas,
                mark.tool == Tool::pixelate ? Surface::Interpolation::none
                                            : Surface::Interpolation::high);
    };
    for (const Mark &mark : marks)
        draw(mark);
    if (draft && draft->tool != Tool::crop)
        draw(*draft);
}

void MarksOverlay::drawMarks(QPainter &painter, QSizeF canvas) const
{
    if (!drawable(imageSize))
        return;
    painter.save();
    painter.scale(canvas.width() / imageSize.width(), canvas.height() / imageSize.height());
    Render::drawMarks(painter, marks);
    // An effect used as the draft has already been painted by drawEffects().
    if (draft && draft->tool != Tool::crop && !Tools::isEffect(draft->tool))
        Render::draw(*draft, painter);
    painter.restore();
}

void MarksOverlay::drawPlaceholder(QPainter &painter, const QRectF &area)
{
    constexpr double lineWidth = 1.5;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor fill = pending;
    fill.setAlphaF(0.35f);
    painter.fillRect(area, fill);
    QPen pen(pending, lineWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt measures dashes in line widths: 5 on, 3 off in user units.
    pen.setDashPattern({ 5 / lineWidth, 3 / lineWidth });
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);
    painter.restore();
}
