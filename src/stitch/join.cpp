#include "stitch/join.h"

#include "render/scale.h"
#include "render/surface.h"
#include "stitch/overlap.h"
#include "stitch/plan.h"

#include <QColorSpace>
#include <QPainter>

#include <cmath>

namespace Stitch {

namespace {

// Whole pixels: the same rounding as the drawing code's.
int roundHalfAway(double v)
{
    return int(Render::roundHalfAway(v));
}

} // namespace

std::optional<Result> joinReport(
    int count, int maxHeight, qint64 maxPixels, const PictureLoader &image)
{
    if (!image)
        return std::nullopt;

    // First pass: measure and match each picture against the last one that loaded. Only the
    // previous picture's grey copies are kept.
    std::vector<int> used; // loader numbers of the pictures that take part
    std::vector<int> heights; // their heights at the common width
    std::vector<std::optional<Seam>> seams;
    std::optional<Copies> previous;
    Sizes size;
    QColorSpace space;
    for (int k = 0; k < count; ++k) {
        std::optional<Copies> current;
        int height = 0;
        {
            const std::optional<QImage> picture = image(k);
            if (!picture || picture->isNull() || picture->width() < 1 || picture->height() < 1)
                continue;
            if (used.empty()) {
                size = sizes(picture->width());
                space = Surface::workingColorSpace(*picture);
            }
            height = std::max(
                1, roundHalfAway(double(picture->height()) * size.width / picture->width()));
            current = copies(*picture, size, height);
        }
        if (!used.empty())
            seams.push_back(previous && current ? match(*previous, *current, size) : std::nullopt);
        used.push_back(k);
        heights.push_back(height);
        previous = std::move(current);
    }
    previous.reset();
    if (used.empty() || size.width < 1)
        return std::nullopt;

    const std::vector<Piece> pieces = plan(heights, seams);
    qint64 total = 0;
    for (const Piece &p : pieces)
        total += p.to - p.from;
    if (total <= 0)
        return std::nullopt;

    const double width = size.width;
    const double pixels = double(std::max<qint64>(maxPixels, 1));
    const double rows = double(std::max(maxHeight, 1));
    const double scale
        = std::min({ std::sqrt(pixels / (width * double(total))), rows / double(total), 1.0 });
    const int outWidth = std::max(1, roundHalfAway(scale * width));
    const int outHeight = std::max(1, roundHalfAway(scale * double(total)));
    QImage out(outWidth, outHeight, QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull())
        return std::nullopt;
    out.setColorSpace(space);
    out.fill(Qt::transparent);

    // Second pass: draw each strip. Strip edges are rounded to whole output rows once, so that
    // neighbouring strips meet without a gap or an overlap even when the picture is shrunk.
    const double sy = outHeight / double(total);
    {
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        qint64 y = 0;
        for (const Piece &p : pieces) {
            const int h = p.to - p.from;
            const int top = roundHalfAway(double(y) * sy);
            const int bottom = roundHalfAway(double(y + h) * sy);
            y += h;
            if (bottom <= top)
                continue;
            std::optional<QImage> picture = image(used[size_t(p.index)]);
            if (!picture || picture->isNull())
                continue;
            if (picture->colorSpace().isValid() && picture->colorSpace() != space)
                picture->convertToColorSpace(space);
            const double g = heights[size_t(p.index)];
            const QRectF target(0, (double(y - h) - p.from) * sy, outWidth, g * sy);
            painter.save();
            painter.setClipRect(QRect(0, top, outWidth, bottom - top));
            painter.drawImage(target, *picture);
            painter.restore();
        }
    }

    Result result;
    result.image = std::move(out);
    result.count = int(used.size());
    result.unmatched = int(std::count(seams.begin(), seams.end(), std::nullopt));
    result.shrunk = scale < 1;
    return result;
}

QString summary(const Result &result)
{
    const int n = result.count;
    const int m = result.unmatched;
    if (n <= 1)
        return QStringLiteral("Choose two or more screenshots to join them.");
    QString text = QStringLiteral("Joined %1 screenshots.").arg(n);
    if (m > 0)
        text += QStringLiteral(" %1 of %2 screenshots did not overlap the one before, so %3 placed "
                               "one under another.")
                    .arg(m)
                    .arg(n)
                    .arg(m == 1 ? QStringLiteral("it was") : QStringLiteral("they were"));
    if (result.shrunk)
        text += QStringLiteral(" The long picture was made smaller to keep it within the size "
                               "limit.");
    return text;
}

} // namespace Stitch
