#pragma once

#include "document/mark.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

// Laying the marks of an edit state onto a picture, in two passes over the list: first the blur
// and pixelate pieces, in list order, then every other mark, in list order. Effects therefore
// always sit under the other marks, and a later piece covers an earlier one. The painter's user
// space is picture pixels, origin top-left, y down.
namespace Render {

// Finished effect pieces by mark id. A piece covers its mark's effectArea and is drawn stretched
// into it, so a piece of another size still lands in place.
using Pieces = QHash<QUuid, QImage>;

// The pixels a blur or pixelate mark covers on a picture of `picture` size: its rectangle
// rounded outwards to whole pixels and clipped to the picture. Nothing when that is empty or
// under 4 pixels wide or high, and for every other tool; such marks are skipped.
[[nodiscard]] std::optional<QRect> effectArea(const Mark &mark, QSize picture);

// The piece of a blur or pixelate mark: its effectArea cut out of the unmarked `base` picture,
// blurred or pixelated. Nothing when the mark is skipped, is of another tool, or the effect fails.
[[nodiscard]] std::optional<QImage> makePiece(const QImage &base, const Mark &mark);

// Draws `piece` stretched into `area`: crisp blocks for pixelate, smooth for blur.
void drawPiece(QPainter &painter, const QImage &piece, const QRect &area, Tool tool);

// What the effect pass does for a mark that is not skipped but has no piece in the map.
using MissingPiece = std::function<void(QPainter &painter, const Mark &mark, const QRect &area)>;

// The effect pass on a picture of `picture` size: each blur or pixelate mark that is not skipped
// gets its piece from `pieces`, or `missing` when there is none (a null function draws nothing).
void drawEffects(QPainter &painter, const std::vector<Mark> &marks, QSize picture,
    const Pieces &pieces, const MissingPiece &missing);

// The effect pass over the unmarked `base` picture: missing pieces are made at once; a piece that
// cannot be made leaves its mark out.
void drawEffects(
    QPainter &painter, const std::vector<Mark> &marks, const QImage &base, const Pieces &pieces);

// The mark pass: every mark but blur, pixelate and crop, drawn with Render::draw.
void drawMarks(QPainter &painter, const std::vector<Mark> &marks);

} // namespace Render
