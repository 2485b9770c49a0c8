#pragma once

#include <QColor>
#include <QColorSpace>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;

// The drawing surface every renderer shares: bitmaps, and the few drawing operations on a QPainter
// that Qt does not offer in the form the renderers need (shadows, gradients that stop at their
// ends, the text of marks). Coordinates are the painter's user space; for bitmaps made here that
// is picture pixels, origin top-left, y down. Safe to use from any thread.
namespace Surface {

// Bitmaps are 8 bits per channel, RGBA in memory, alpha premultiplied and last.
inline constexpr QImage::Format format = QImage::Format_RGBA8888_Premultiplied;

// The colour space of bitmaps made for `source`: its own when it has a valid RGB colour space,
// otherwise sRGB. Pixel values are never colour-converted between the two.
[[nodiscard]] QColorSpace workingColorSpace(const QImage &source);

// A transparent bitmap of `size` pixels labelled with `space`; nothing when the size is empty or
// the memory cannot be had.
[[nodiscard]] std::optional<QImage> makeBitmap(QSize size, const QColorSpace &space);

// The pixel values of `picture` in `format`, for reading: the picture itself when it already is in
// that format, else a converted copy; its colour-space label is left as it was (bitmaps made
// from it take workingColorSpace(picture)). Nothing for a null picture or when the memory cannot
// be had.
[[nodiscard]] std::optional<QImage> toBitmap(const QImage &picture);

// A pen of `width` user units with round caps and joins. A width that is not a positive finite
// number gives the thinnest line the device can show; widths above 32000 act as 32000.
[[nodiscard]] QPen roundPen(const QColor &color, double width);

// The rectangle with corners rounded by `radius` user units; the radius is clamped to half the
// shorter side, and 0 (or less) gives square corners.
[[nodiscard]] QPainterPath roundedRect(const QRectF &rect, double radius);

// Fills `path` with `rule`, whatever rule the path carries.
void fill(QPainter &painter, QPainterPath path, const QBrush &brush, Qt::FillRule rule);

// The bounding box of the painter's clip in user space; the whole device when nothing clips.
// Empty when the user space cannot be mapped back (a transform that scales to zero).
[[nodiscard]] QRectF clipBoundingBox(const QPainter &painter);

// A shadow cast by a filled shape. `offset` and `blur` are device pixels, y down, and ignore the
// painter's transform; `blur` is the blur radius, twice the Gaussian's standard deviation.
struct Shadow
{
    QPointF offset;
    double blur = 0;
    QColor color;
};

// Fills `path` (its own fill rule) with `brush` over the shadow the filled shape casts. The shadow
// is the shape's coverage, blurred and tinted with the shadow colour, under the painter's clip.
void fillWithShadow(
    QPainter &painter, const QPainterPath &path, const QBrush &brush, const Shadow &shadow);

// Fills the clip box with a linear gradient from `start` (first colour) to `end` (last colour),
// the colours spaced evenly along the way. Nothing is painted beyond either end, and nothing at
// all for no colours or when start and end coincide.
void drawLinearGradient(QPainter &painter, const QList<QColor> &colors, QPointF start, QPointF end);

enum class Interpolation {
    none, // nearest pixel: blocks stay crisp
    high, // smooth
};

// Draws all of `picture` stretched into `target` (user units).
void drawPicture(
    QPainter &painter, const QImage &picture, const QRectF &target, Interpolation interpolation);

// Text is set in one bold sans face: "Liberation Sans" bold, or else the system's bold
// sans-serif. Sizes are in user units (1 unit = 1 pixel at scale 1) and may be fractional.

// Text is split into lines at line feeds; each line's baseline lies `lineSpacing` sizes below
// the one before, its left end under the first line's.
constexpr double lineSpacing = 1.2;

// The typographic width of the widest line of `text` in the bold face at `size` units.
[[nodiscard]] double textWidth(const QString &text, double size);

// The glyph outlines of the lines of `text` in the bold face at `size` units, the first line's
// baseline starting at `baseline` (its left end), with the non-zero fill rule.
[[nodiscard]] QPainterPath textPath(const QString &text, QPointF baseline, double size);

enum class TextOutline {
    none,
    white, // an opaque white stroke 3 % of the size wide, centred on the glyph edges
};

// Draws the lines of `text` in the bold face at `size` units, the first line's baseline starting
// at `baseline`: glyphs filled with `fill`, then outlined when asked. The painter's state is left
// unchanged.
void drawText(QPainter &painter, const QString &text, QPointF baseline, double size,
    const QColor &fill, TextOutline outline);

} // namespace Surface
