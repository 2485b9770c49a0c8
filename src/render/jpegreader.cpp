#include "render/jpegreader.h"

#include <QColorSpace>
#include <QTransform>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <new>
#include <vector>

namespace {

// The same limit as the other readers': libjpeg may not hold more than this at once (whole
// coefficient arrays of a progressive file, for instance).
constexpr long memoryLimit = 512L * 1024 * 1024;
constexpr double inchesPerMetre = 39.37007874015748;

struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(info->err)->jump, 1);
}

void onMessage(j_common_ptr, int)
{ } // warnings about damaged data: read what can be read

quint16 read16(const uchar *p, bool little)
{
    return little ? quint16(p[0] | (p[1] << 8)) : quint16((p[0] << 8) | p[1]);
}

quint32 read32(const uchar *p, bool little)
{
    return little
        ? quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24)
        : (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The Exif orientation (1 to 8) in a saved APP1 marker; 1 when there is none.
int exifOrientation(const jpeg_decompress_struct &info)
{
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 14
            || std::memcmp(m->data, "Exif\0\0", 6) != 0)
            continue;
        const uchar *tiff = m->data + 6;
        const size_t size = m->data_length - 6;
        const bool little = tiff[0] == 'I' && tiff[1] == 'I';
        if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
            return 1;
        const quint32 ifd = read32(tiff + 4, little);
        if (ifd > size || size - ifd < 2)
            return 1;
        const int entries = read16(tiff + ifd, little);
        for (int i = 0; i < entries; ++i) {
            const size_t at = ifd + 2 + size_t(i) * 12;
            if (at + 12 > size)
                return 1;
            if (read16(tiff + at, little) == 0x0112) {
                const int value = read16(tiff + at + 8, little);
                return value >= 1 && value <= 8 ? value : 1;
            }
        }
        return 1;
    }
    return 1;
}

// The picture turned upright as Qt's reader turns it: mirror or flip first, then a quarter turn.
QImage upright(const QImage &image, int orientation)
{
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.mirrored(false, true).transformed(QTransform().rotate(90));
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

// Area-averaging weights of one axis: for each target pixel, `taps` source pixels from first[i]
// with weights summing to `unit` (zero weights where it covers fewer).
struct Taps
{
    int taps = 1;
    std::vector<int> first;
    std::vector<int> count; // source pixels covered, at most taps
    std::vector<uint32_t> weights; // taps per target pixel
};

Taps tapsFor(int from, int to, uint32_t unit)
{
    Taps t;
    const double step = double(from) / to;
    t.taps = int(std::ceil(step)) + 1;
    t.first.resize(size_t(to));
    t.count.resize(size_t(to));
    t.weights.assign(size_t(to) * size_t(t.taps), 0);
    for (int i = 0; i < to; ++i) {
        const double a = i * step;
        const double b = std::min(double(from), (i + 1) * step);
        const int s = int(a);
        const int e = std::min({ from, int(std::ceil(b - 1e-9)), s + t.taps });
        t.first[size_t(i)] = s;
        t.count[size_t(i)] = std::max(e, s + 1) - s;
        uint32_t *w = t.weights.data() + size_t(i) * size_t(t.taps);
        uint32_t sum = 0;
        for (int k = s; k < std::max(e, s + 1); ++k) {
            const double cover = std::min(b, double(k + 1)) - std::max(a, double(k));
            w[k - s] = uint32_t(std::lround(std::max(0.0, cover) / (b - a) * unit));
            sum += w[k - s];
        }
        // Rounding slack goes to the largest tap so that flat areas stay exactly flat.
        *std::max_element(w, w + t.taps) += unit - sum;
    }
    return t;
}

// One source row (BGRX, padded with `taps` zero pixels) reduced across to the target width: three
// channels per pixel, values times 256.
template <int T> void reduceAcross(const uint8_t *in, const Taps &across, int tw, uint32_t *line)
{
    for (int x = 0; x < tw; ++x) {
        const uint8_t *p = in + 4 * across.first[size_t(x)];
        const uint32_t *w = across.weights.data() + size_t(x) * T;
        uint32_t c0 = 0, c1 = 0, c2 = 0;
        for (int k = 0; k < T; ++k) {
            c0 += p[4 * k] * w[k];
            c1 += p[4 * k + 1] * w[k];
            c2 += p[4 * k + 2] * w[k];
        }
        line[3 * x] = c0 >> 8;
        line[3 * x + 1] = c1 >> 8;
        line[3 * x + 2] = c2 >> 8;
    }
}

void reduceAcross(const uint8_t *in, const Taps &across, int tw, uint32_t *line)
{
    switch (across.taps) {
    case 2:
        return reduceAcross<2>(in, across, tw, line);
    case 3:
        return reduceAcross<3>(in, across, tw, line);
    default:
        for (int x = 0; x < tw; ++x) {
            const uint8_t *p = in + 4 * across.first[size_t(x)];
            const uint32_t *w = across.weights.data() + size_t(x) * size_t(across.taps);
            uint32_t c0 = 0, c1 = 0, c2 = 0;
            for (int k = 0; k < across.taps; ++k) {
                c0 += p[4 * k] * w[k];
                c1 += p[4 * k + 1] * w[k];
                c2 += p[4 * k + 2] * w[k];
            }
            line[3 * x] = c0 >> 8;
            line[3 * x + 1] = c1 >> 8;
            line[3 * x + 2] = c2 >> 8;
        }
    }
}

// Weights down are 15-bit, so that a row times its weight stays within 32 bits.
constexpr uint32_t unitAcross = 65536;
constexpr uint32_t unitDown = 32768;

struct Decoder
{
    jpeg_decompress_struct info {};
    ErrorManager errors {};
    bool created = false;
    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

// The libjpeg calls, apart from any C++ object with a destructor between setjmp and longjmp.
// Fills `out` (already sized) and returns true, or returns false on any libjpeg error.
struct Job
{
    const QByteArray *bytes = nullptr;
    QSize target; // before orientation
    QImage *out = nullptr;
    int orientation = 1;
    QByteArray icc;
    int densityUnit = 0;
    int xDensity = 0;
    int yDensity = 0;
};

bool decodeInto(Decoder &d, Job &job, std::vector<uint8_t> &rows, std::vector<uint32_t> &acc,
    std::vector<uint32_t> &line, Taps &across, Taps &down)
{
    jpeg_decompress_struct &info = d.info;
    if (setjmp(d.errors.jump))
        return false;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(job.bytes->constData()),
        static_cast<unsigned long>(job.bytes->size()));
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xffff);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    const int w = int(info.image_width);
    const int h = int(info.image_height);
    const int tw = job.target.width();
    const int th = job.target.height();
    if (tw < 1 || th < 1 || tw > w || th > h)
        return false;

    job.orientation = exifOrientation(info);
    JOCTET *profile = nullptr;
    unsigned int profileLength = 0;
    if (jpeg_read_icc_profile(&info, &profile, &profileLength) && profile) {
        job.icc = QByteArray(reinterpret_cast<const char *>(profile), int(profileLength));
        std::free(profile);
    }
    job.densityUnit = info.density_unit;
    job.xDensity = info.X_density;
    job.yDensity = info.Y_density;

    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    // The smallest n/8 scale whose picture is at least the target on both sides.
    for (int n = 1; n <= 8; ++n) {
        info.scale_num = unsigned(n);
        info.scale_denom = 8;
        jpeg_calc_output_dimensions(&info);
        if (int(info.output_width) >= tw && int(info.output_height) >= th)
            break;
    }
    jpeg_start_decompress(&info);
    const int sw = int(info.output_width);
    const int sh = int(info.output_height);
    if (info.output_components != 4)
        return false;

    const bool exact = sw == tw && sh == th;
    if (!exact) {
        across = tapsFor(sw, tw, unitAcross);
        down = tapsFor(sh, th, unitDown);
        acc.assign(size_t(tw) * 3, 0);
        line.assign(size_t(tw) * 3, 0);
    }
    constexpr int bandRows = 16;
    // Each row is followed by zero pixels for the last taps across.
    const size_t stride = (size_t(sw) + size_t(across.taps) + 1) * 4;
    rows.assign(stride * bandRows, 0);
    JSAMPROW pointers[bandRows];
    int target = 0; // the next target row to finish
    int source = 0;
    while (int(info.output_scanline) < sh) {
        const int want = std::min(bandRows, sh - int(info.output_scanline));
        for (int i = 0; i < want; ++i)
            pointers[i] = rows.data() + size_t(i) * stride;
        int got = 0;
        while (got < want) {
            const int n = int(jpeg_read_scanlines(&info, pointers + got, JDIMENSION(want - got)));
            if (n == 0)
                return false;
            got += n;
        }
        for (int i = 0; i < got; ++i, ++source) {
            uint8_t *in = pointers[i];
            if (cmyk) {
                // As Qt's reader: Adobe writes inverted CMYK; each channel times K.
                for (int x = 0; x < sw; ++x) {
                    uint8_t *p = in + 4 * x;
                    const int k = p[3];
                    const uint8_t r = uint8_t(k * p[0] / 255), g = uint8_t(k * p[1] / 255),
                                  b = uint8_t(k * p[2] / 255);
                    p[0] = b;
                    p[1] = g;
                    p[2] = r;
                    p[3] = 0xff;
                }
            }
            if (exact) {
                auto *o = reinterpret_cast<uint32_t *>(job.out->scanLine(source));
                const auto *px = reinterpret_cast<const uint32_t *>(in);
                for (int x = 0; x < sw; ++x)
                    o[x] = px[x] | 0xff000000u;
                continue;
            }
            reduceAcross(in, across, tw, line.data());
            // Down: this source row's share of every target row it covers (one, or two at the
            // border between them).
            while (target < th) {
                const int first = down.first[size_t(target)];
                if (source < first)
                    break;
                const uint32_t wt
                    = down.weights[size_t(target) * size_t(down.taps) + size_t(source - first)];
                const uint32_t *l = line.data();
                uint32_t *a = acc.data();
                for (size_t k = 0, n = size_t(tw) * 3; k < n; ++k)
                    a[k] += (l[k] * wt) >> 15;
                const bool last = source >= first + down.count[size_t(target)] - 1;
                if (!last)
                    break;
                // The target row is complete.
                auto *o = reinterpret_cast<uint32_t *>(job.out->scanLine(target));
                for (int x = 0; x < tw; ++x) {
                    const auto v = [&](int c) {
                        return std::min<uint32_t>(255, (acc[size_t(x) * 3 + size_t(c)] + 128) >> 8);
                    };
                    o[x] = 0xff000000u | (v(2) << 16) | (v(1) << 8) | v(0);
                }
                std::fill(acc.begin(), acc.end(), 0);
                ++target;
                // The same source row may begin the next target row too.
            }
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

bool Render::looksLikeJpeg(const QByteArray &bytes)
{
    return bytes.size() > 3 && uchar(bytes[0]) == 0xff && uchar(bytes[1]) == 0xd8
        && uchar(bytes[2]) == 0xff;
}

std::optional<QImage> Render::readJpeg(const QByteArray &bytes, QSize size)
{
    if (!looksLikeJpeg(bytes) || size.isEmpty())
        return std::nullopt;
    try {
        QImage out(size, QImage::Format_RGB32);
        if (out.isNull())
            return std::nullopt;
        Decoder d;
        d.info.err = jpeg_std_error(&d.errors.pub);
        d.errors.pub.error_exit = onError;
        d.errors.pub.emit_message = onMessage;
        jpeg_create_decompress(&d.info);
        d.created = true;
        d.info.mem->max_memory_to_use = memoryLimit;
        Job job;
        job.bytes = &bytes;
        job.target = size;
        job.out = &out;
        std::vector<uint8_t> rows;
        std::vector<uint32_t> acc, line;
        Taps across, down;
        if (!decodeInto(d, job, rows, acc, line, across, down))
            return std::nullopt;

        if (job.densityUnit == 1 || job.densityUnit == 2) {
            const double perMetre = job.densityUnit == 1 ? inchesPerMetre : 100;
            out.setDotsPerMeterX(int(job.xDensity * perMetre));
            out.setDotsPerMeterY(int(job.yDensity * perMetre));
        }
        if (!job.icc.isEmpty()) {
            const QColorSpace space = QColorSpace::fromIccProfile(job.icc);
            if (space.isValid())
                out.setColorSpace(space);
        }
        if (job.orientation != 1) {
            QImage turned = upright(out, job.orientation);
            if (turned.isNull())
                return std::nullopt;
            if (job.orientation >= 5) {
                turned.setDotsPerMeterX(out.dotsPerMeterY());
                turned.setDotsPerMeterY(out.dotsPerMeterX());
            }
            out = std::move(turned);
        }
        return out;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}
