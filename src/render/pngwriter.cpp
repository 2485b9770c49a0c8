#include "render/pngwriter.h"

#include <QColorSpace>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <vector>

namespace {

// libdeflate's level 6: files within a few percent of zlib's level 6 and ImageMagick's default,
// in about a third of zlib's time on screenshots (bench/render).
constexpr int compressionLevel = 6;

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

inline uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Sum of the filtered bytes taken as signed values: libpng's heuristic for choosing a filter.
inline unsigned cost(const uint8_t *row, int n)
{
    unsigned sum = 0;
    for (int i = 0; i < n; ++i)
        sum += unsigned(std::abs(int(int8_t(row[i]))));
    return sum;
}

// Writes the filter byte and the filtered row to `out` (1 + n bytes), choosing per row the filter
// with the smallest sum, as libpng does by default.
void filterRow(const uint8_t *row, const uint8_t *above, int n, int bpp, uint8_t *out,
    std::vector<uint8_t> &scratch)
{
    uint8_t *cand[5];
    for (int f = 0; f < 5; ++f)
        cand[f] = scratch.data() + size_t(f) * size_t(n);
    for (int i = 0; i < n; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = above ? above[i] : 0;
        const int c = above && i >= bpp ? above[i - bpp] : 0;
        const int x = row[i];
        cand[0][i] = uint8_t(x);
        cand[1][i] = uint8_t(x - a);
        cand[2][i] = uint8_t(x - b);
        cand[3][i] = uint8_t(x - ((a + b) >> 1));
        cand[4][i] = uint8_t(x - paeth(a, b, c));
    }
    int best = 0;
    unsigned bestCost = ~0u;
    for (int f = 0; f < 5; ++f) {
        const unsigned c = cost(cand[f], n);
        if (c < bestCost) {
            bestCost = c;
            best = f;
        }
    }
    out[0] = uint8_t(best);
    std::memcpy(out + 1, cand[best], size_t(n));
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

std::optional<QByteArray> Render::pngBytes(const QImage &image, int dotsPerMetre)
{
    if (image.isNull())
        return std::nullopt;
    try {
        const bool withAlpha = !opaque(image);
        const int w = image.width();
        const int h = image.height();
        const int bpp = withAlpha ? 4 : 3;
        const int n = w * bpp;

        // Rows as 8-bit RGB or RGBA in memory order R, G, B(, A).
        const QImage::Format rowFormat
            = withAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
        std::vector<uint8_t> filtered(size_t(h) * size_t(n + 1));
        std::vector<uint8_t> scratch(size_t(n) * 5);
        std::vector<uint8_t> rows(size_t(n) * 2);
        uint8_t *current = rows.data();
        uint8_t *previous = rows.data() + n;
        const QImage::Format format = image.format();
        const bool fromXrgb = !withAlpha
            && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
                || format == QImage::Format_ARGB32_Premultiplied);
        const bool fromRgbx = !withAlpha
            && (format == QImage::Format_RGBX8888 || format == QImage::Format_RGBA8888
                || format == QImage::Format_RGBA8888_Premultiplied);
        const bool direct = format == rowFormat;
        QImage block; // other formats: converted a few rows at a time
        int blockTop = 0;
        constexpr int blockRows = 64;
        for (int y = 0; y < h; ++y) {
            if (fromXrgb) {
                const auto *p = reinterpret_cast<const quint32 *>(image.constScanLine(y));
                for (int x = 0; x < w; ++x) {
                    current[3 * x] = uint8_t(p[x] >> 16);
                    current[3 * x + 1] = uint8_t(p[x] >> 8);
                    current[3 * x + 2] = uint8_t(p[x]);
                }
            } else if (fromRgbx) {
                const uchar *p = image.constScanLine(y);
                for (int x = 0; x < w; ++x) {
                    current[3 * x] = p[4 * x];
                    current[3 * x + 1] = p[4 * x + 1];
                    current[3 * x + 2] = p[4 * x + 2];
                }
            } else if (direct) {
                std::memcpy(current, image.constScanLine(y), size_t(n));
            } else {
                if (block.isNull() || y >= blockTop + block.height()) {
                    blockTop = y;
                    block = image.copy(0, y, w, std::min(blockRows, h - y))
                                .convertToFormat(rowFormat);
                    if (block.isNull())
                        return std::nullopt;
                }
                std::memcpy(current, block.constScanLine(y - blockTop), size_t(n));
            }
            filterRow(current, y > 0 ? previous : nullptr, n, bpp,
                filtered.data() + size_t(y) * size_t(n + 1), scratch);
            std::swap(current, previous);
        }

        const Compressor compressor(libdeflate_alloc_compressor(compressionLevel));
        if (!compressor)
            return std::nullopt;
        const QByteArray data = zlibStream(compressor.get(), filtered.data(), filtered.size());
        if (data.isEmpty())
            return std::nullopt;
        std::vector<uint8_t>().swap(filtered);

        QByteArray out;
        out.reserve(data.size() + 1024);
        out.append("\x89PNG\r\n\x1a\n", 8);
        QByteArray header;
        putBigEndian32(header, quint32(w));
        putBigEndian32(header, quint32(h));
        header.append(char(8)); // bits per sample
        header.append(char(withAlpha ? 6 : 2)); // RGBA or RGB
        header.append(3, char(0)); // deflate, adaptive filtering, no interlace
        chunk(out, "IHDR", header.constData(), header.size());
        if (image.colorSpace().isValid()) {
            const QByteArray profile = image.colorSpace().iccProfile();
            if (!profile.isEmpty()) {
                QByteArray name = image.colorSpace().description().toLatin1().left(79);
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
