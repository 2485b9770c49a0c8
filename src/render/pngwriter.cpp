#include "render/pngwriter.h"

#include "render/largeimage.h"

#include <QColorSpace>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// libdeflate's level 6: files within a few percent of zlib's level 6 and ImageMagick's default,
// in about a third of zlib's time on screenshots (bench/render).
constexpr int compressionLevel = 6;
// For the clipboard, where a paste waits for the bytes: libdeflate's level 1 takes a fraction of
// level 6's time for files about a fifth larger on screenshots (bench/render).
constexpr int fasterCompressionLevel = 1;

struct CompressorDeleter
{
    void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

void putBigEndian32(QByteArray &out, quint32 v)
{
    const char b[4] = { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
    out.append(b, 4);
}

// Appends one chunk: length, type, data, CRC of type and data.
void chunk(QByteArray &out, const char *type, const char *data, qsizetype size)
{
    putBigEndian32(out, quint32(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    if (size > 0)
        out.append(data, size);
    putBigEndian32(out, libdeflate_crc32(0, out.constData() + start, size_t(out.size() - start)));
}

// The zlib stream of `data` (header, deflate, Adler-32); empty when it cannot be made.
QByteArray zlibStream(libdeflate_compressor *compressor, const uint8_t *data, size_t size)
{
    QByteArray out;
    out.resize(qsizetype(libdeflate_zlib_compress_bound(compressor, size)));
    const size_t written
        = libdeflate_zlib_compress(compressor, data, size, out.data(), size_t(out.size()));
    out.resize(qsizetype(written));
    return out;
}

// The PNG filters' predictions of byte i from its left neighbour a, the byte above b and the one
// above-left c. Written without branches, so that the loops below compile to vector code.
inline int paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

inline unsigned magnitude(int filtered)
{
    const int v = int(int8_t(uint8_t(filtered)));
    return unsigned(v < 0 ? -v : v);
}

void applyFilter(int filter, const uint8_t *x, const uint8_t *above, int n, int bpp, uint8_t *out)
{
    switch (filter) {
    case 0:
        std::memcpy(out, x, size_t(n));
        break;
    case 1:
        for (int i = 0; i < bpp; ++i)
            out[i] = x[i];
        for (int i = bpp; i < n; ++i)
            out[i] = uint8_t(x[i] - x[i - bpp]);
        break;
    case 2:
        for (int i = 0; i < n; ++i)
            out[i] = uint8_t(x[i] - above[i]);
        break;
    case 3:
        for (int i = 0; i < bpp; ++i)
            out[i] = uint8_t(x[i] - (above[i] >> 1));
        for (int i = bpp; i < n; ++i)
            out[i] = uint8_t(x[i] - ((x[i - bpp] + above[i]) >> 1));
        break;
    default:
        for (int i = 0; i < bpp; ++i)
            out[i] = uint8_t(x[i] - above[i]);
        for (int i = bpp; i < n; ++i)
            out[i] = uint8_t(x[i] - paeth(x[i - bpp], above[i], above[i - bpp]));
        break;
    }
}

// Writes the filter byte and the filtered row to `out` (1 + n bytes), choosing per row the filter
// with the smallest sum, as libpng does by default. The five sums are taken in one pass over the
// row (the first pixel has zeros to its left).
void filterRow(const uint8_t *row, const uint8_t *above, int n, int bpp, uint8_t *out)
{
    unsigned sums[5] = { 0, 0, 0, 0, 0 };
    const int first = std::min(bpp, n);
    for (int i = 0; i < first; ++i) {
        const int x = row[i];
        const int b = above[i];
        sums[0] += magnitude(x);
        sums[1] += magnitude(x);
        sums[2] += magnitude(x - b);
        sums[3] += magnitude(x - (b >> 1));
        sums[4] += magnitude(x - b);
    }
    unsigned s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    for (int i = first; i < n; ++i) {
        const int x = row[i];
        const int a = row[i - bpp];
        const int b = above[i];
        const int c = above[i - bpp];
        s0 += magnitude(x);
        s1 += magnitude(x - a);
        s2 += magnitude(x - b);
        s3 += magnitude(x - ((a + b) >> 1));
        s4 += magnitude(x - paeth(a, b, c));
    }
    sums[0] += s0;
    sums[1] += s1;
    sums[2] += s2;
    sums[3] += s3;
    sums[4] += s4;
    int best = 0;
    for (int f = 1; f < 5; ++f) {
        if (sums[f] < sums[best])
            best = f;
    }
    out[0] = uint8_t(best);
    applyFilter(best, row, above, n, bpp, out + 1);
}

// Rows [top, bottom) of the picture as 8-bit RGB or RGBA, filtered, into `filtered` (1 + n bytes
// a row, from row 0). False when memory runs out.
bool filterRows(const QImage &image, bool withAlpha, int top, int bottom, uint8_t *filtered)
{
    const int w = image.width();
    const int bpp = withAlpha ? 4 : 3;
    const int n = w * bpp;
    const QImage::Format rowFormat = withAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    const QImage::Format format = image.format();
    const bool fromXrgb = !withAlpha
        && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
            || format == QImage::Format_ARGB32_Premultiplied);
    const bool fromRgbx = !withAlpha
        && (format == QImage::Format_RGBX8888 || format == QImage::Format_RGBA8888
            || format == QImage::Format_RGBA8888_Premultiplied);
    const bool direct = format == rowFormat;
    std::vector<uint8_t> rows(size_t(n) * 2, 0);
    uint8_t *current = rows.data();
    uint8_t *previous = rows.data() + n; // zeros above the first row
    QImage block; // other formats: converted a few rows at a time
    int blockTop = 0;
    constexpr int blockRows = 64;
    const auto rowAt = [&](int y, uint8_t *out) {
        if (fromXrgb) {
            const auto *p = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                out[3 * x] = uint8_t(p[x] >> 16);
                out[3 * x + 1] = uint8_t(p[x] >> 8);
                out[3 * x + 2] = uint8_t(p[x]);
            }
        } else if (fromRgbx) {
            const uchar *p = image.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                out[3 * x] = p[4 * x];
                out[3 * x + 1] = p[4 * x + 1];
                out[3 * x + 2] = p[4 * x + 2];
            }
        } else if (direct) {
            std::memcpy(out, image.constScanLine(y), size_t(n));
        } else {
            if (block.isNull() || y < blockTop || y >= blockTop + block.height()) {
                blockTop = y;
                block = image.copy(0, y, w, std::min(blockRows, image.height() - y))
                            .convertToFormat(rowFormat);
                if (block.isNull())
                    return false;
            }
            std::memcpy(out, block.constScanLine(y - blockTop), size_t(n));
        }
        return true;
    };
    if (top > 0 && !rowAt(top - 1, previous))
        return false;
    for (int y = top; y < bottom; ++y) {
        if (!rowAt(y, current))
            return false;
        filterRow(current, previous, n, bpp, filtered + size_t(y - top) * size_t(n + 1));
        std::swap(current, previous);
    }
    return true;
}

} // namespace

bool Render::opaque(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return true;
    const int w = image.width();
    switch (image.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        for (int y = 0; y < image.height(); ++y) {
            const auto *p = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            quint32 all = 0xff000000u;
            for (int x = 0; x < w; ++x)
                all &= p[x];
            if ((all & 0xff000000u) != 0xff000000u)
                return false;
        }
        return true;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        for (int y = 0; y < image.height(); ++y) {
            const uchar *p = image.constScanLine(y);
            uchar all = 0xff;
            for (int x = 0; x < w; ++x)
                all &= p[4 * x + 3];
            if (all != 0xff)
                return false;
        }
        return true;
    default:
        return false;
    }
}

Render::PngRows::PngRows(LargeBuffer filtered, QSize size, bool withAlpha, QColorSpace colorSpace)
    : m_filtered(std::move(filtered))
    , m_size(size)
    , m_withAlpha(withAlpha)
    , m_colorSpace(std::move(colorSpace))
{ }

std::shared_ptr<const Render::PngRows> Render::PngRows::make(const QImage &image)
{
    if (image.isNull())
        return nullptr;
    try {
        const bool withAlpha = !opaque(image);
        const int w = image.width();
        const int h = image.height();
        const int n = w * (withAlpha ? 4 : 3);

        // Mapped when large, so that filling it takes few page faults.
        LargeBuffer filtered(size_t(h) * size_t(n + 1));
        if (filtered.isNull())
            return nullptr;
        // The lower half of the rows is filtered on a second thread.
        const int half = h / 2;
        bool lowerDone = true;
        std::thread lower;
        uint8_t *const lowerRows = filtered.data() + size_t(half) * size_t(n + 1);
        try {
            lower = std::thread([&] {
                try {
                    lowerDone = filterRows(image, withAlpha, half, h, lowerRows);
                } catch (const std::bad_alloc &) {
                    lowerDone = false;
                }
            });
        } catch (const std::system_error &) {
            lowerDone = filterRows(image, withAlpha, half, h, lowerRows);
        }
        const bool upperDone = filterRows(image, withAlpha, 0, half, filtered.data());
        if (lower.joinable())
            lower.join();
        if (!upperDone || !lowerDone)
            return nullptr;
        return std::shared_ptr<const PngRows>(
            new PngRows(std::move(filtered), image.size(), withAlpha, image.colorSpace()));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

std::optional<QByteArray> Render::PngRows::bytes(int dotsPerMetre, PngEffort effort) const
{
    try {
        const Compressor compressor(libdeflate_alloc_compressor(
            effort == PngEffort::faster ? fasterCompressionLevel : compressionLevel));
        if (!compressor)
            return std::nullopt;
        const QByteArray data = zlibStream(compressor.get(), m_filtered.data(), m_filtered.size());
        if (data.isEmpty())
            return std::nullopt;

        QByteArray out;
        out.reserve(data.size() + 1024);
        out.append("\x89PNG\r\n\x1a\n", 8);
        QByteArray header;
        putBigEndian32(header, quint32(m_size.width()));
        putBigEndian32(header, quint32(m_size.height()));
        header.append(char(8)); // bits per sample
        header.append(char(m_withAlpha ? 6 : 2)); // RGBA or RGB
        header.append(3, char(0)); // deflate, adaptive filtering, no interlace
        chunk(out, "IHDR", header.constData(), header.size());
        if (m_colorSpace.isValid()) {
            const QByteArray profile = m_colorSpace.iccProfile();
            if (!profile.isEmpty()) {
                QByteArray name = m_colorSpace.description().toLatin1().left(79);
                name.replace('\0', ' ');
                if (name.trimmed().isEmpty())
                    name = "ICC profile";
                QByteArray iccp = name;
                iccp.append(char(0)); // end of the name
                iccp.append(char(0)); // deflate
                iccp += zlibStream(compressor.get(),
                    reinterpret_cast<const uint8_t *>(profile.constData()), size_t(profile.size()));
                chunk(out, "iCCP", iccp.constData(), iccp.size());
            }
        }
        if (dotsPerMetre > 0) {
            QByteArray phys;
            putBigEndian32(phys, quint32(dotsPerMetre));
            putBigEndian32(phys, quint32(dotsPerMetre));
            phys.append(char(1)); // the unit is the metre
            chunk(out, "pHYs", phys.constData(), phys.size());
        }
        // IDAT chunks of at most 1 MiB, as most writers do.
        constexpr qsizetype most = 1 << 20;
        for (qsizetype at = 0; at < data.size(); at += most)
            chunk(out, "IDAT", data.constData() + at, std::min(most, data.size() - at));
        chunk(out, "IEND", nullptr, 0);
        return out;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> Render::pngBytes(const QImage &image, int dotsPerMetre, PngEffort effort)
{
    const std::shared_ptr<const PngRows> rows = PngRows::make(image);
    if (!rows)
        return std::nullopt;
    return rows->bytes(dotsPerMetre, effort);
}

std::optional<QByteArray> Render::withResolution(const QByteArray &png, int dotsPerMetre)
{
    static constexpr char signature[] = "\x89PNG\r\n\x1a\n";
    constexpr qsizetype signatureBytes = 8;
    constexpr qsizetype headerEnd = signatureBytes + 8 + 13 + 4; // signature and the IHDR chunk
    if (dotsPerMetre <= 0 || png.size() < headerEnd
        || std::memcmp(png.constData(), signature, signatureBytes) != 0
        || qFromBigEndian<quint32>(png.constData() + signatureBytes) != 13
        || std::memcmp(png.constData() + signatureBytes + 4, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    QByteArray out;
    out.reserve(png.size() + 21);
    out.append(png.constData(), headerEnd);
    QByteArray phys;
    putBigEndian32(phys, quint32(dotsPerMetre));
    putBigEndian32(phys, quint32(dotsPerMetre));
    phys.append(char(1)); // the unit is the metre
    chunk(out, "pHYs", phys.constData(), phys.size());
    // The chunks up to the image data, each whole, without their pHYs; the rest as it is.
    qsizetype at = headerEnd;
    while (png.size() - at >= 12) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        const char *type = png.constData() + at + 4;
        if (length > quint32(png.size() - at - 12))
            return std::nullopt;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            out.append(png.constData() + at, png.size() - at);
            return out;
        }
        if (std::memcmp(type, "pHYs", 4) != 0)
            out.append(png.constData() + at, qsizetype(length) + 12);
        at += qsizetype(length) + 12;
    }
    return std::nullopt;
}
