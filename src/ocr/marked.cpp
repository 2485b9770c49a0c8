/*
 * Recognition and mark text meet here in one list of normalised boxes. The base is flattened with
 * only its crop and hiding marks and then recognised, so other marks never reach the recogniser.
 * Text and step marks then add their own strings, converted from base pixels to the recogniser's
 * bottom-left coordinates. Only after that is the list joined, so both kinds of line are ordered
 * together.
 */
#include "ocr/marked.h"

#include "document/markedit.h"
#include "ocr/ocr.h"
#include "render/flatten.h"
#include "render/surface.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace OCR {
namespace {

bool hides(Tool tool)
{
    return tool == Tool::redact || tool == Tool::blur || tool == Tool::pixelate;
}

// Where each line of a text or step mark's text stands, in picture pixels (top-left origin),
// with that line's text; the same sizes as the drawing uses.
std::vector<std::pair<QRectF, QString>> textLines(const Mark &mark)
{
    // A NaN, infinite or negative width counts as 0, so the minimum sizes below apply.
    const double width = std::isfinite(mark.width) && mark.width > 0 ? mark.width : 0.0;
    if (mark.tool == Tool::step) {
        // Width 4 gives 12, raised to 14; width 6 gives 18.
        const double radius = std::max(3 * width, 14.0);
        return { { QRectF(mark.a - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)),
            QString::number(mark.number) } };
    }
    std::vector<std::pair<QRectF, QString>> lines;
    if (mark.tool != Tool::text)
        return lines;
    const double size = std::max(5 * width, 14.0);
    const QStringList texts = mark.text.split(u'\n');
    // Blank lines keep their index, so the lines after them stay at the right height; the caller
    // skips the empty text.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QPointF at = mark.a + QPointF(0, double(i) * MarkEdit::lineSpacing * size);
        lines.emplace_back(
            QRectF(at, QSizeF(Surface::textWidth(texts[i], size), size)), texts[i].simplified());
    }
    return lines;
}

} // namespace

std::optional<QString> markedText(
    const QImage &base, const EditState &state, const Render::Pieces &pieces)
{
    if (base.isNull())
        return std::nullopt;
    EditState hiding;
    hiding.crop = state.crop;
    std::copy_if(state.marks.begin(), state.marks.end(), std::back_inserter(hiding.marks),
        [](const Mark &m) { return hides(m.tool); });
    const auto picture = Render::flatten(base, hiding, pieces, true);
    if (!picture)
        return std::nullopt;
    auto lines = observations(*picture);
    if (!lines)
        return std::nullopt;

    // The picture's area within the base: the crop when flatten applied it.
    const QRectF whole(QPointF(0, 0), QSizeF(base.size()));
    QRectF area = whole;
    if (state.crop && picture->size() != base.size())
        area = state.crop->toAlignedRect().intersected(whole.toAlignedRect());
    // Without an area there is nothing to divide by below, so only the recognised lines are
    // returned.
    if (area.isEmpty())
        return joined(std::move(*lines), QSizeF(picture->size()));

    for (size_t k = 0; k < state.marks.size(); ++k) {
        const Mark &mark = state.marks[k];
        for (const auto &[box, text] : textLines(mark)) {
            if (text.isEmpty())
                continue;
            // The centre decides, so a line cut by the crop's edge counts whole or not at all.
            if (!area.contains(box.center()))
                continue; // cropped away
            // A redaction drawn later over the line hides it.
            const bool covered = std::any_of(
                state.marks.begin() + qsizetype(k) + 1, state.marks.end(), [&](const Mark &m) {
                    return m.tool == Tool::redact && m.rect().contains(box.center());
                });
            if (covered)
                continue;
            // Relative to the crop, then flipped: in an area 100 high, a box from 10 to 30 gets
            // bottom edge 1 - 30/100 = 0.7 and height 0.2.
            const QRectF inArea = box.translated(-area.topLeft());
            const double w = area.width();
            const double h = area.height();
            lines->push_back({ QRectF(inArea.left() / w, 1 - inArea.bottom() / h,
                                   inArea.width() / w, inArea.height() / h),
                text });
        }
    }
    return joined(std::move(*lines), QSizeF(picture->size()));
}

} // namespace OCR
