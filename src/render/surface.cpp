/*
 * Implements the shared bitmap, fill, shadow, gradient, picture and text operations on a QPainter,
 * keeping no state between calls. Text follows one route: textPath builds outlines with the
 * reference font and scales them, drawText paints them, and textWidth measures with the same font,
 * so widths and outlines agree. A shadow is painted as a mask from makeBitmap, blurred by
 * Effects::gaussian and drawn before the shape itself. Where a function changes the painter's
 * hints or transform, it does so between save and restore.
 */
#include "render/surface.h"

#include "render/effects.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {

// Glyph outlines and advances are taken at this pixel size, unhinted, and scaled to the size
// asked for: QFont sizes in pixels are whole numbers, mark sizes are not.
constexpr double referenceSize = 1000;
// QPen refuses wider lines.
constexpr double maxPenWidth = 32000;

QFont referenceFont()
{
    QFont font;
    font.setFamilies({ QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
        QStringLiteral("Helvetica"), QStringLiteral("Arial") });
    font.setStyleHint(QFont::SansSerif, QFont::PreferOutline);
    font.setWeight(QFont::Bold);
    font.setStyle(QFont::StyleNormal);
    // Unhinted advances and outlines stay proportional, so measuring at 1000 pixels and scaling
    // down gives the same layout at each size.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(int(referenceSize));
    return font;
}

bool finite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

QColorSpace Surface::workingColorSpace(const QImage &source)
{
    // Qt 6.4 colour spaces are RGB whenever they are valid.
    const QColorSpace own = source.colorSpace();
    return own.isValid() ? own : QColorSpace(QColorSpace::SRgb);
}

std::optional<QImage> Surface::makeBitmap(QSize size, const QColorSpace &space)
{
    if (size.isEmpty())
        return std::nullopt;
    QImage bitmap(size, format);
    if (bitmap.isNull())
        return std::nullopt;
    // A new QImage holds uninitialised memory, so this clearing is what makes unpainted pixels
    // transparent.
    bitmap.fill(Qt::transparent);
    bitmap.setColorSpace(space.isValid() ? space : QColorSpace(QColorSpace::SRgb));
    return bitmap;
}

std::optional<QImage> Surface::toBitmap(const QImage &picture)
{
    if (picture.isNull())
        return std::nullopt;
    // QImage shares its data implicitly, so no pixels are copied here.
    if (picture.format() == format)
        return picture;
    QImage bitmap = picture.convertToFormat(format);
    if (bitmap.isNull())
        return std::nullopt;
    return bitmap;
}

QPen Surface::roundPen(const QColor &color, double width)
{
    QPen pen(color);
    // Width 0 makes a cosmetic pen, one device pixel wide whatever the painter's scale.
    pen.setWidthF(std::isfinite(width) && width > 0 ? std::min(width, maxPenWidth) : 0);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QPainterPath Surface::roundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    const QRectF r = rect.normalized();
    // Normalizing first keeps this limit from going negative, which std::clamp does not allow. A
    // 100 x 40 rectangle with radius 50 gets 20.
    const double limit = std::min(r.width(), r.height()) / 2;
    const double rho = std::isfinite(radius) ? std::clamp(radius, 0.0, limit) : 0.0;
    if (rho > 0)
        path.addRoundedRect(r, rho, rho);
    else
        path.addRect(r);
    return path;
}

void Surface::fill(QPainter &painter, QPainterPath path, const QBrush &brush, Qt::FillRule rule)
{
    // The path is taken by value, so the caller's own path keeps its rule.
    path.setFillRule(rule);
    painter.fillPath(path, brush);
}

QRectF Surface::clipBoundingBox(const QPainter &painter)
{
    if (painter.hasClipping())
        return painter.clipBoundingRect();
    const QPaintDevice *device = painter.device();
    if (!device)
        return {};
    bool invertible = false;
    const QTransform back = painter.combinedTransform().inverted(&invertible);
    if (!invertible)
        return {};
    // At scale 2 an 800 x 600 device gives 400 x 300 user units. Under a rotation the result is
    // the box around the turned device, larger than what is visible.
    return back.mapRect(QRectF(0, 0, device->width(), device->height()));
}

void Surface::fillWithShadow(
    QPainter &painter, const QPainterPath &path, const QBrush &brush, const Shadow &shadow)
{
    const QPaintDevice *device = painter.device();
    const double sigma = std::isfinite(shadow.blur) ? std::max(shadow.blur, 0.0) / 2 : 0.0;
    const QPointF offset = finite(shadow.offset) ? shadow.offset : QPointF();
    if (device && shadow.color.alpha() > 0 && !path.isEmpty()) {
        // Only the shape's coverage within reach of the device matters: beyond four sigma the
        // blur adds less than a grey level.
        const QTransform toDevice = painter.combinedTransform();
        // A blur of 12 gives sigma 6 and a reach of 26 pixels; the extra 2 leave room for
        // antialiased edges.
        const double reach = std::ceil(4 * sigma) + 2;
        // The mask is made at the shape's own place and moved by the offset only when drawn, so
        // the visible part is found by moving the device the other way. A shape just above the top
        // edge can still cast a shadow into view.
        const QRectF onDevice = QRectF(0, 0, device->width(), device->height())
                                    .translated(-offset)
                                    .adjusted(-reach, -reach, reach, reach);
        const QRectF shape
            = toDevice.map(path).boundingRect().adjusted(-reach, -reach, reach, reach);
        // Whole-pixel bounds, rounded outwards, keep the mask aligned with the device's pixel
        // grid.
        const QRect area = shape.intersected(onDevice).toAlignedRect();
        if (!area.isEmpty()) {
            if (auto mask = makeBitmap(area.size(), QColorSpace(QColorSpace::SRgb))) {
                {
                    // The inner block ends this painter before the mask is read for blurring.
                    QPainter maskPainter(&*mask);
                    maskPainter.setRenderHint(QPainter::Antialiasing, true);
                    // Qt applies the left transform first: user space to device, then device to
                    // mask.
                    maskPainter.setTransform(
                        toDevice * QTransform::fromTranslate(-area.x(), -area.y()));
                    // Painting the coverage in the shadow colour tints it and applies its alpha in
                    // one go. The brush's own transparency does not lighten the shadow.
                    maskPainter.fillPath(path, shadow.color);
                }
                if (auto blurred = Effects::gaussian(*mask, sigma)) {
                    painter.save();
                    // The area and offset are in device pixels, so the user transform must not
                    // apply to them; the clip stays in force.
                    painter.resetTransform();
                    painter.drawImage(QPointF(area.topLeft()) + offset, *blurred);
                    painter.restore();
                }
            }
        }
    }
    // Also reached when the mask or its blur could not be made: the shape is then drawn without a
    // shadow.
    painter.fillPath(path, brush);
}

void Surface::drawLinearGradient(
    QPainter &painter, const QList<QColor> &colors, QPointF start, QPointF end)
{
    if (colors.isEmpty() || !finite(start) || !finite(end) || start == end)
        return;
    const QRectF box = clipBoundingBox(painter);
    if (box.isEmpty())
        return;
    QLinearGradient gradient(start, end);
    // A single colour is handled apart because the even spacing below divides by the number of
    // colours less one. Three colours land at 0, 0.5 and 1.
    if (colors.size() == 1) {
        gradient.setColorAt(0, colors.front());
        gradient.setColorAt(1, colors.front());
    } else {
        for (qsizetype i = 0; i < colors.size(); ++i)
            gradient.setColorAt(double(i) / double(colors.size() - 1), colors[i]);
    }
    // The band between the lines through start and end across the axis, long enough to cross
    // the whole box.
    const QPointF axis = end - start;
    const double length = std::hypot(axis.x(), axis.y());
    // The length is not zero here, since coinciding ends have already returned.
    const QPointF across = QPointF(-axis.y(), axis.x()) / length;
    const QRectF reach = box.united(QRectF(start, end).normalized());
    // No point of the box lies farther from the axis than the diagonal of the box and axis
    // together. A joint area of 300 x 400 gives 501.
    const double half = std::hypot(reach.width(), reach.height()) + 1;
    QPainterPath band;
    band.moveTo(start + across * half);
    band.lineTo(end + across * half);
    band.lineTo(end - across * half);
    band.lineTo(start - across * half);
    band.closeSubpath();
    QPainterPath boxPath;
    boxPath.addRect(box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A gradient brush continues its end colours past both ends by default; cutting the box down
    // to the band is what stops it there.
    painter.fillPath(boxPath.intersected(band), gradient);
    painter.restore();
}

void Surface::drawPicture(
    QPainter &painter, const QImage &picture, const QRectF &target, Interpolation interpolation)
{
    if (picture.isNull() || target.isEmpty())
        return;
    painter.save();
    // Set both ways, so a hint the caller left on cannot smooth a picture meant to stay crisp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, interpolation == Interpolation::high);
    painter.drawImage(target, picture, QRectF(picture.rect()));
    painter.restore();
}

double Surface::textWidth(const QString &text, double size)
{
    if (text.isEmpty() || !std::isfinite(size) || size <= 0)
        return 0;
    const QFontMetricsF metrics(referenceFont());
    double widest = 0;
    for (const QStringView line : QStringView(text).split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line.toString()));
    // An advance of 2500 at the reference size becomes 35 units at size 14.
    return widest * size / referenceSize;
}

QPainterPath Surface::textPath(const QString &text, QPointF baseline, double size)
{
    QPainterPath path;
    if (text.isEmpty() || !std::isfinite(size) || size <= 0 || !finite(baseline))
        return path;
    const QFont font = referenceFont();
    double y = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        if (!line.isEmpty())
            path.addText(QPointF(0, y), font, line.toString());
        // Empty lines advance too: in three lines with a blank middle one, the last sits 2400
        // down, or 48 units at size 20.
        y += lineSpacing * referenceSize;
    }
    const double scale = size / referenceSize;
    // Scaling comes before the move, so the baseline is taken in user units, unscaled.
    path = QTransform(scale, 0, 0, scale, baseline.x(), baseline.y()).map(path);
    // With the default odd-even rule, overlapping glyph outlines would leave holes.
    path.setFillRule(Qt::WindingFill);
    return path;
}

void Surface::drawText(QPainter &painter, const QString &text, QPointF baseline, double size,
    const QColor &fill, TextOutline outline)
{
    const QPainterPath path = textPath(text, baseline, size);
    if (path.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, fill);
    // Stroked after the fill, so the inner half of the line covers the glyph's edge: at size 100
    // it is 3 wide, 1.5 of it inside.
    if (outline == TextOutline::white)
        painter.strokePath(path, roundPen(Qt::white, 0.03 * size));
    painter.restore();
}
