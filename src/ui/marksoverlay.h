#pragma once

#include "document/mark.h"
#include "render/compose.h"

#include <QColor>
#include <QSize>
#include <QSizeF>

#include <optional>
#include <vector>

class QPainter;

// The marks of the current edit state and the mark being dragged out, drawn over the shown
// picture. The painter's user space is the canvas area the picture fills (points, top-left
// origin, y down); `canvas` is that area's size, onto which the picture's `imageSize` pixels are
// stretched. Blur and pixelate never compute an effect here: they show their finished piece,
// or a dashed placeholder while the piece is being made or the mark is being dragged.
struct MarksOverlay
{
    std::vector<Mark> marks; // the current edit state's marks, in order
    std::optional<Mark> draft; // the mark being dragged out
    Render::Pieces pieces; // finished blur and pixelate pieces by mark id
    QSize imageSize; // the picture, in pixels

    // The placeholder colour.
    static const QColor pending;

    // Both passes: the effect pass, then every other mark. Nothing for an empty picture size.
    void draw(QPainter &painter, QSizeF canvas) const;
    // Blur and pixelate: pieces stretched over their areas, or the placeholder.
    void drawEffects(QPainter &painter, QSizeF canvas) const;
    // Every mark but blur, pixelate and crop, with line widths and text scaled with the picture.
    void drawMarks(QPainter &painter, QSizeF canvas) const;

    // The marks drawn: `marks`, then the draft unless it is a crop (the canvas shows crops).
    [[nodiscard]] std::vector<Mark> list() const;

    // The placeholder over `area` (user space): a light fill and a dashed outline 1.5 units wide.
    static void drawPlaceholder(QPainter &painter, const QRectF &area);
};
