#include "render/jpegreader.h"

#include "render/largeimage.h"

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

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
// with weights summing to 256 (zero weights where it covers fewer). Eight-bit weights keep every
// sum of a channel within 16 bits, so that both passes below run on 16-bit lanes.
struct Taps
{
    int taps = 1;
    std::vector<int> first;
    std::vector<int> count; // source pixels covered, at most taps
    std::vector<uint16_t> weights; // taps per target pixel
};

constexpr uint32_t unit = 256;

Taps tapsFor(int from, int to)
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
        uint16_t *w = t.weights.data() + size_t(i) * size_t(t.taps);
        uint32_t sum = 0;
        for (int k = s; k < std::max(e, s + 1); ++k) {
            const double cover = std::min(b, double(k + 1)) - std::max(a, double(k));
            w[k - s] = uint16_t(std::lround(std::max(0.0, cover) / (b - a) * unit));
            sum += w[k - s];
        }
        // Rounding slack goes to the largest tap so that flat areas stay exactly flat.
        uint16_t *largest = std::max_element(w, w + t.taps);
        *largest = uint16_t(int(*largest) + int(unit) - int(sum));
    }
    return t;
}

// Down: the weighted mean of `count` source rows (BGRX bytes), `bytes` long, into `out`.
void reduceDown(
    const uint8_t *const *rows, const uint16_t *w, int count, size_t bytes, uint8_t *out)
{
    if (count == 1) {
        std::memcpy(out, rows[0], bytes);
        return;
    }
    if (count == 2) {
        const uint8_t *a = rows[0];
        const uint8_t *b = rows[1];
        const uint16_t wa = w[0], wb = w[1];
        // Sixteen-bit sums (at most 255 x 256 + 128) so that this runs on 16-bit lanes.
        for (size_t i = 0; i < bytes; ++i)
            out[i] = uint8_t(uint16_t(uint16_t(a[i] * wa) + uint16_t(b[i] * wb) + 128) >> 8);
        return;
    }
    if (count == 3) {
        const uint8_t *a = rows[0];
        const uint8_t *b = rows[1];
        const uint8_t *d = rows[2];
        const uint16_t wa = w[0], wb = w[1], wd = w[2];
        for (size_t i = 0; i < bytes; ++i)
            out[i] = uint8_t(
                uint16_t(uint16_t(a[i] * wa) + uint16_t(b[i] * wb) + uint16_t(d[i] * wd) + 128)
                >> 8);
        return;
    }
    for (size_t i = 0; i < bytes; ++i) {
        uint32_t sum = 128;
        for (int k = 0; k < count; ++k)
            sum += rows[k][i] * uint32_t(w[k]);
        out[i] = uint8_t(sum >> 8);
    }
}

// Across, for at most four taps: each target pixel's weights as two vectors, (w0 x4, w1 x4) and
// (w2 x4, w3 x4), for the four source pixels from its first one.
struct AcrossWeights
{
    std::vector<uint16_t> lanes; // 16 per target pixel
};

AcrossWeights acrossWeights(const Taps &across)
{
    AcrossWeights a;
    const size_t n = across.first.size();
    a.lanes.assign(n * 16, 0);
    for (size_t x = 0; x < n; ++x) {
        for (int k = 0; k < across.taps && k < 4; ++k) {
            const uint16_t w = across.weights[x * size_t(across.taps) + size_t(k)];
            for (int c = 0; c < 4; ++c)
                a.lanes[x * 16 + size_t(k) * 4 + size_t(c)] = w;
        }
    }
    return a;
}

// One row (BGRX, followed by at least four pixels of padding) reduced across into `out`, opaque.
void reduceAcross(
    const uint8_t *in, const Taps &across, const AcrossWeights &vectors, int tw, uint32_t *out)
{
    int x = 0;
#ifdef __SSE2__
    if (across.taps <= 4) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i half = _mm_set1_epi16(128);
        const __m128i *w = reinterpret_cast<const __m128i *>(vectors.lanes.data());
        for (; x < tw; ++x) {
            const __m128i px = _mm_loadu_si128(
                reinterpret_cast<const __m128i *>(in + 4 * size_t(across.first[size_t(x)])));
            const __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(px, zero), _mm_loadu_si128(w));
            const __m128i high
                = _mm_mullo_epi16(_mm_unpackhi_epi8(px, zero), _mm_loadu_si128(w + 1));
            w += 2;
            __m128i sum = _mm_add_epi16(low, high);
            sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
            sum = _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
            out[x] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum))) | 0xff000000u;
        }
        return;
    }
#endif
    for (; x < tw; ++x) {
        const uint8_t *p = in + 4 * size_t(across.first[size_t(x)]);
        const uint16_t *w = across.weights.data() + size_t(x) * size_t(across.taps);
        uint32_t c0 = 128, c1 = 128, c2 = 128;
        for (int k = 0; k < across.taps; ++k) {
            c0 += p[4 * k] * uint32_t(w[k]);
            c1 += p[4 * k + 1] * uint32_t(w[k]);
            c2 += p[4 * k + 2] * uint32_t(w[k]);
        }
        out[x] = 0xff000000u | ((c2 >> 8) << 16) | ((c1 >> 8) << 8) | (c0 >> 8);
    }
}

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

// What decodeInto works in, made before the jump point so that a libjpeg error leaves nothing
// behind.
struct Scratch
{
    std::vector<uint8_t> ring; // recent source rows, BGRX, each padded for the reads across
    std::vector<uint8_t> mixed; // one row reduced down, still at the source width
    std::vector<const uint8_t *> rows; // the source rows of one target row
    Taps across, down;
    AcrossWeights vectors;
};

bool decodeInto(Decoder &d, Job &job, Scratch &s)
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
        s.across = tapsFor(sw, tw);
        s.down = tapsFor(sh, th);
        s.vectors = acrossWeights(s.across);
    }
    // Rows are decoded a band at a time into a ring that also keeps the last rows of the band
    // before, which a target row may still need. Each row is followed by zero pixels for the
    // reads across, which take four pixels from a target pixel's first one.
    constexpr int bandRows = 16;
    const int ringRows = bandRows + s.down.taps + 1;
    const size_t rowBytes = size_t(sw) * 4;
    const size_t stride = rowBytes + size_t(std::max(s.across.taps, 4) + 4) * 4;
    s.ring.assign(stride * size_t(ringRows), 0);
    if (!exact)
        s.mixed.assign(stride, 0);
    s.rows.assign(size_t(s.down.taps), nullptr);
    const auto slot = [&](int row) { return s.ring.data() + size_t(row % ringRows) * stride; };
    JSAMPROW pointers[bandRows];
    int target = 0; // the next target row to make
    while (int(info.output_scanline) < sh) {
        const int top = int(info.output_scanline);
        const int want = std::min(bandRows, sh - top);
        for (int i = 0; i < want; ++i)
            pointers[i] = slot(top + i);
        int got = 0;
        while (got < want) {
            const int n = int(jpeg_read_scanlines(&info, pointers + got, JDIMENSION(want - got)));
            if (n == 0)
                return false;
            got += n;
        }
        for (int i = 0; i < got; ++i) {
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
                auto *o = reinterpret_cast<uint32_t *>(job.out->scanLine(top + i));
                const auto *px = reinterpret_cast<const uint32_t *>(in);
                for (int x = 0; x < sw; ++x)
                    o[x] = px[x] | 0xff000000u;
            }
        }
        if (exact)
            continue;
        // Every target row whose source rows have all arrived: down first, then across.
        const int decoded = top + got;
        while (target < th) {
            const int first = s.down.first[size_t(target)];
            const int count = s.down.count[size_t(target)];
            if (first + count > decoded)
                break;
            for (int k = 0; k < count; ++k)
                s.rows[size_t(k)] = slot(first + k);
            reduceDown(s.rows.data(), s.down.weights.data() + size_t(target) * size_t(s.down.taps),
                count, rowBytes, s.mixed.data());
            reduceAcross(s.mixed.data(), s.across, s.vectors, tw,
                reinterpret_cast<uint32_t *>(job.out->scanLine(target)));
            ++target;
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
        QImage out = largeImage(size, QImage::Format_RGB32);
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
        Scratch scratch;
        if (!decodeInto(d, job, scratch))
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
