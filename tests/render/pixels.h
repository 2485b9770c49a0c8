#pragma once

#include "document/mark.h"
#include "render/surface.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QUuid>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>

// Raw premultiplied channels of one pixel of a Surface::format bitmap.
struct Px
{
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Px &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const Px &p)
{
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

inline Px pixelAt(const QImage &image, int x, int y)
{
    const uchar *p = image.constScanLine(y) + 4 * x;
    return { p[0], p[1], p[2], p[3] };
}

inline void setPixel(QImage &image, int x, int y, Px p)
{
    uchar *q = image.scanLine(y) + 4 * x;
    q[0] = uchar(p.r);
    q[1] = uchar(p.g);
    q[2] = uchar(p.b);
    q[3] = uchar(p.a);
}

inline int maxDifference(Px p, Px q)
{
    return std::max(
        { std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a) });
}

// Same size and pixel bytes, whatever the formats' labels and colour spaces say.
inline bool samePixels(const QImage &p, const QImage &q)
{
    if (p.size() != q.size() || p.depth() != q.depth())
        return false;
    for (int y = 0; y < p.height(); ++y)
        if (std::memcmp(p.constScanLine(y), q.constScanLine(y), size_t(p.width()) * p.depth() / 8))
            return false;
    return true;
}

inline bool samePixels(const std::optional<QImage> &p, const QImage &q)
{
    return p && samePixels(*p, q);
}

// A bitmap of `w` × `h` whose pixel (x, y) is `f(x, y)`.
inline QImage bitmapOf(int w, int h, const std::function<Px(int, int)> &f)
{
    QImage image(w, h, Surface::format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setPixel(image, x, y, f(x, y));
    return image;
}

inline QImage filled(int w, int h, Px p)
{
    return bitmapOf(w, h, [p](int, int) { return p; });
}

// A premultiplied pixel that varies wildly from pixel to pixel, the same for the same seed.
inline Px noise(int x, int y, int seed = 0)
{
    uint32_t v = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(seed) * 83492791u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    const int a = int(v & 0xFF);
    return { int((v >> 8) & 0xFF) * a / 255, int((v >> 16) & 0xFF) * a / 255,
        int((v >> 24) & 0xFF) * a / 255, a };
}

inline Mark makeMark(Tool tool, QPointF a, QPointF b, const QString &hex = QStringLiteral("FF2D2D"),
    double width = 6)
{
    Mark mark;
    mark.id = QUuid::createUuid();
    mark.tool = tool;
    mark.a = a;
    mark.b = b;
    mark.colorHex = hex;
    mark.width = width;
    return mark;
}

// The bounding box of the pixels for which `ink` holds; empty when there are none.
inline QRect inkBox(const QImage &image, const std::function<bool(Px)> &ink)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ink(pixelAt(image, x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Runs `paint` on a painter over `image`.
inline void paintOn(QImage &image, const std::function<void(QPainter &)> &paint)
{
    QPainter painter(&image);
    paint(painter);
}
