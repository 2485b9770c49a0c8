/*
 * Turns PNG bytes into a QImage along two separate paths. readPng serves 8-bit RGB and RGBA files
 * without interlacing: readChunks collects metadata and compressed pieces, libdeflate inflates
 * them in one call, and unfilter restores each row before it is packed into 32-bit pixels; what it
 * does not handle gives nullopt. readPngInBands lets libpng decode and feeds the rows to a
 * BandShrinker, which builds the result as they come. There decodePng holds the jump point that
 * libpng's errors return to, and PngState carries what must outlive such a jump, so that a file
 * that ends early can still yield its finished rows.
 */
#include "render/pngreader.h"

#include "render/bandshrink.h"
#include "render/codec.h"
#include "render/largeimage.h"

#include <QColorSpace>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <png.h>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// libpng's default limit on a decompressed ancillary chunk (an ICC profile).
constexpr size_t largestProfile = size_t(8) << 20;

quint32 bigEndian32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

struct DecompressorDeleter
{
    void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
};
using Decompressor = std::unique_ptr<libdeflate_decompressor, DecompressorDeleter>;

// What the chunks before the picture data say.
struct Header
{
    int width = 0;
    int height = 0;
    bool alpha = false;
    int dotsPerMetreX = 0;
    int dotsPerMetreY = 0;
    QByteArray profile; // compressed ICC profile, from its zlib header on
    bool srgb = false;
    // Pointers into the caller's bytes, not copies: they hold only as long as that array lives
    // unchanged.
    std::vector<std::pair<const uchar *, size_t>> data; // the IDAT chunks, in order
    size_t dataSize = 0;
};

// Walks the chunks, checking every checksum. False for anything this reader leaves to Qt's.
bool readChunks(const QByteArray &bytes, Header &h)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const size_t size = size_t(bytes.size());
    // Starts after the 8-byte signature, which the caller has checked, so `at` never exceeds
    // `size` and the unsigned subtractions below cannot wrap.
    size_t at = 8;
    bool seenHeader = false;
    bool dataEnded = false;
    while (true) {
        // A chunk takes at least 12 bytes: length, type and checksum, 4 each, around a body that
        // may be empty.
        if (size - at < 12)
            return false; // no IEND
        const quint32 length = bigEndian32(b + at);
        // Compared by subtraction, so that a huge declared length cannot overflow a sum. Once this
        // passes, the body and its checksum lie inside the bytes.
        if (length > quint32(INT_MAX) || size - at - 12 < length)
            return false;
        const uchar *type = b + at + 4;
        const uchar *body = type + 4;
        // The checksum covers the type and the body but not the length field, hence length + 4
        // from `type`.
        if (libdeflate_crc32(0, type, length + 4) != bigEndian32(body + length))
            return false;
        const auto is = [&](const char *name) { return std::memcmp(type, name, 4) == 0; };
        at += 12 + size_t(length);
        if (!seenHeader) {
            // IHDR: 8-bit RGB (2) or RGBA (6), deflate, adaptive filters, no interlacing.
            if (!is("IHDR") || length != 13)
                return false;
            const quint32 w = bigEndian32(body);
            const quint32 hgt = bigEndian32(body + 4);
            // The width limit keeps a row of 4 bytes a pixel within int, which is how unfilter
            // takes its length.
            if (w == 0 || hgt == 0 || w > quint32(INT_MAX) / 8 || hgt > quint32(INT_MAX)
                || body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[10] != 0 || body[11] != 0
                || body[12] != 0)
                return false;
            if (qint64(w) * qint64(hgt) > Render::largestPicturePixels)
                return false;
            h.width = int(w);
            h.height = int(hgt);
            h.alpha = body[9] == 6;
            seenHeader = true;
            continue;
        }
        if (is("IDAT")) {
            // IDAT chunks must follow one another. Any other chunk after the first of them sets
            // dataEnded, and a later IDAT then ends up here.
            if (dataEnded)
                return false; // data split by other chunks
            h.data.emplace_back(body, length);
            h.dataSize += length;
            continue;
        }
        if (!h.data.empty())
            dataEnded = true;
        if (is("IEND"))
            return !h.data.empty();
        if (is("pHYs")) {
            // Unit 1 means per metre; with another unit only the ratio is known, so the resolution
            // stays unset. A pHYs after the picture data is ignored rather than refused.
            if (length == 9 && body[8] == 1 && !dataEnded) {
                h.dotsPerMetreX = int(std::min<quint32>(bigEndian32(body), INT_MAX));
                h.dotsPerMetreY = int(std::min<quint32>(bigEndian32(body + 4), INT_MAX));
            }
        } else if (is("iCCP")) {
            // Name (1 to 79 bytes), its end, method 0, then the zlib stream.
            const auto *end = static_cast<const uchar *>(std::memchr(body, 0, length));
            // Refused after the picture data or beside another colour chunk, so that readPng never
            // has to choose between a profile and sRGB. The size test comes before end[1], which
            // keeps that read inside the body.
            if (dataEnded || h.srgb || !h.profile.isEmpty() || !end || end == body
                || end - body > 79 || size_t(end - body) + 2 > length || end[1] != 0)
                return false;
            h.profile = QByteArray(reinterpret_cast<const char *>(end + 2),
                qsizetype(length) - qsizetype(end + 2 - body));
        } else if (is("sRGB")) {
            if (dataEnded || h.srgb || !h.profile.isEmpty() || length != 1 || body[0] > 3)
                return false;
            h.srgb = true;
        } else if (is("gAMA") || is("cHRM") || is("tRNS") || is("PLTE")) {
            return false; // colour handling this reader does not repeat
        } else if (!(type[0] & 0x20)) {
            // PNG marks a chunk that may be skipped by a lower-case first letter, which is bit
            // 0x20: 't' (0x74) is passed over, 'X' (0x58) ends up here.
            return false; // an unknown critical chunk
        }
    }
}

// The ICC profile as Qt's reader takes it; an invalid space when it cannot be used.
std::optional<QColorSpace> profileSpace(libdeflate_decompressor *d, const QByteArray &compressed)
{
    std::vector<uchar> profile;
    // The inflated size is not known beforehand, so the buffer grows on each try: 64 KiB, 256 KiB,
    // 1 MiB, 4 MiB. The next step, 16 MiB, is above the limit and ends the loop without a profile.
    for (size_t room = size_t(64) << 10; room <= largestProfile; room *= 4) {
        profile.resize(room);
        size_t got = 0;
        const libdeflate_result r = libdeflate_zlib_decompress(
            d, compressed.constData(), size_t(compressed.size()), profile.data(), room, &got);
        if (r == LIBDEFLATE_INSUFFICIENT_SPACE)
            continue;
        // Damaged data does not get better with more room, so only a lack of space leads to
        // another try.
        if (r != LIBDEFLATE_SUCCESS)
            return std::nullopt;
        // The profile must say its own length and be an RGB one, or libpng drops it.
        if (got < 132 || bigEndian32(profile.data()) != got
            || std::memcmp(profile.data() + 16, "RGB ", 4) != 0)
            return std::nullopt;
        const QColorSpace space = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char *>(profile.data()), qsizetype(got)));
        // Qt's reader names a nameless profile after the chunk: left to it.
        if (!space.isValid() || space.description().isEmpty())
            return std::nullopt;
        return space;
    }
    return std::nullopt;
}

// Picks whichever of left (a), above (b) and above-left (c) is nearest to a + b - c; ties go to a,
// then b. The estimate cancels out of the distances: for a = 10, b = 20, c = 12 it is 18, pa = 8,
// pb = 2, pc = 6, and b is taken.
inline int paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Undoes the row's filter in place. `above` is the row before (zeros for the first); both rows
// are followed by at least 4 spare bytes.
bool unfilter(int filter, uint8_t *row, const uint8_t *above, int n, int bpp)
{
    switch (filter) {
    case 0:
        return true;
    case 1:
        // Must run left to right: each byte adds the already restored one a pixel before it. The
        // first pixel has nothing to its left and stays as stored.
        for (int i = bpp; i < n; ++i)
            row[i] = uint8_t(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (int i = 0; i < n; ++i)
            row[i] = uint8_t(row[i] + above[i]);
        return true;
    case 3:
        // The first pixel's left neighbour counts as zero, so the average is half of the byte
        // above.
        for (int i = 0; i < bpp; ++i)
            row[i] = uint8_t(row[i] + (above[i] >> 1));
        // The sum is formed in int, so 255 + 255 halves to 255 instead of wrapping first.
        for (int i = bpp; i < n; ++i)
            row[i] = uint8_t(row[i] + ((row[i - bpp] + above[i]) >> 1));
        return true;
    case 4: {
#ifdef __SSE2__
        // One pixel at a time, its channels side by side in 16-bit lanes.
        const __m128i zero = _mm_setzero_si128();
        // Left and above-left start as zero, which stands for the missing pixel before the row.
        __m128i a = zero;
        __m128i c = zero;
        const auto load = [&](const uint8_t *p) {
            // Reads 4 bytes even when a pixel has 3, which is what the spare bytes after each row
            // are for. The fourth lane is then meaningless, but lanes do not mix and only bpp
            // bytes are written back.
            int v = 0;
            std::memcpy(&v, p, 4);
            return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
        };
        const auto absolute = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
        for (int i = 0; i < n; i += bpp) {
            const __m128i b = load(above + i);
            const __m128i pa = absolute(_mm_sub_epi16(b, c));
            const __m128i pb = absolute(_mm_sub_epi16(a, c));
            const __m128i pc = absolute(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
            // a where pa <= pb and pa <= pc; else b where pb <= pc; else c.
            const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
            const __m128i notB = _mm_cmpgt_epi16(pb, pc);
            const __m128i bc = _mm_or_si128(_mm_and_si128(notB, c), _mm_andnot_si128(notB, b));
            const __m128i predicted
                = _mm_or_si128(_mm_and_si128(notA, bc), _mm_andnot_si128(notA, a));
            // The mask does the modulo 256 that the filter asks for; without it the pack would
            // saturate. 200 + 100 = 300 becomes 44, not 255.
            const __m128i value
                = _mm_and_si128(_mm_add_epi16(load(row + i), predicted), _mm_set1_epi16(0xff));
            const int out = _mm_cvtsi128_si32(_mm_packus_epi16(value, value));
            std::memcpy(row + i, &out, size_t(bpp)); // the spare bytes take no harm
            // The restored pixel is the next one's left, and the one above becomes its above-left.
            a = value;
            c = b;
        }
#else
        // With left and above-left zero the predictor always comes out as the byte above, so the
        // first pixel needs no call of paeth.
        for (int i = 0; i < bpp; ++i)
            row[i] = uint8_t(row[i] + above[i]);
        for (int i = bpp; i < n; ++i)
            row[i] = uint8_t(row[i] + paeth(row[i - bpp], above[i], above[i - bpp]));
#endif
        return true;
    }
    default:
        return false;
    }
}

// libpng's reading state, kept out of the function that sets the jump point so that nothing it
// reads after a jump lives in a register.
struct PngState
{
    const QByteArray *bytes = nullptr;
    size_t at = 0;
    bool cutShort = false;
    QSize target;
    std::size_t memoryLimit = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    QImage out;
    std::optional<Render::BandShrinker> shrinker;
    Render::LargeBuffer whole; // an interlaced picture, read whole before it is shrunk
    std::vector<uint8_t> greyRow; // one row of a grey picture, before it is widened
    // Rows completely ready in the shrinker. After an error this tells readPngInBands how much of
    // the picture can be kept.
    int rowsRead = 0;
    bool alpha = false;
    bool tooLarge = false;
    bool started = false; // rows have begun to arrive
    const std::atomic_bool *stop = nullptr;
    bool stopped = false;
    // Frees libpng's structures on each way out of readPngInBands, early returns and exceptions
    // included. `info` may still be null when its creation failed.
    ~PngState()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void readData(png_structp png, png_bytep out, size_t count)
{
    auto *state = static_cast<PngState *>(png_get_io_ptr(png));
    const size_t left = size_t(state->bytes->size()) - state->at;
    if (count > left) {
        // Set before png_error, which does not return: it jumps back into decodePng. This flag is
        // what tells a short file from a damaged one.
        state->cutShort = true;
        png_error(png, "the file is cut short");
    }
    std::memcpy(out, state->bytes->constData() + state->at, count);
    state->at += count;
}

// libpng requires that its error handler does not return. The jump lands at the setjmp in
// decodePng; the message is dropped.
[[noreturn]] void onPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp)
{ } // ancillary damage: libpng skips the chunk

// Done before rows are averaged, so that colour counts by its opacity: opaque red beside fully
// transparent green gives half-transparent red, with no green in it. The BGR order and trailing
// alpha set in decodePng match QRgb in memory on little-endian machines.
void premultiply(uint8_t *row, int width)
{
    auto *p = reinterpret_cast<QRgb *>(row);
    for (int x = 0; x < width; ++x)
        p[x] = qPremultiply(p[x]);
}

// The colour space as Qt's reader makes it: the ICC profile, else sRGB, else a gamma over the
// sRGB primaries.
QColorSpace pngSpace(png_structp png, png_infop info)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    // A profile that is present decides the matter: even if QColorSpace cannot use it, the invalid
    // space is returned and sRGB or gamma are not tried.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile) {
        QColorSpace space = QColorSpace::fromIccProfile(
            QByteArray(reinterpret_cast<const char *>(profile), qsizetype(length)));
        if (space.isValid() && space.description().isEmpty() && name)
            space.setDescription(QString::fromLatin1(name));
        return space;
    }
    if (png_get_valid(png, info, PNG_INFO_sRGB))
        return QColorSpace(QColorSpace::SRgb);
    double gamma = 0;
    // The chunk holds the encoding exponent, QColorSpace wants the decoding one: 0.45455 becomes
    // about 2.2. The range check keeps the division away from zero.
    if (png_get_gAMA(png, info, &gamma) && gamma > 0 && gamma < 100)
        return QColorSpace(QColorSpace::Primaries::SRgb, float(1 / gamma));
    return {};
}

// Everything between the jump point and libpng's last call. False on any libpng error.
bool decodePng(PngState &s)
{
    // Must come before the other libpng calls here, since an error in any of them jumps to this
    // point. It returns at once and reads no local, as locals changed since setjmp may have lost
    // their values.
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    png_set_read_fn(s.png, &s, readData);
    // No picture over the pixel limit gets this far; libpng's own limits stay above it.
    png_set_user_limits(s.png, 0x7fffffff, 0x7fffffff);
    png_read_info(s.png, s.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
    // The width bound keeps 4 * w within int for the rows below.
    if (qint64(w) * qint64(h) > Render::largestPicturePixels || w > 0x7fffffffu / 4) {
        s.tooLarge = true;
        return false;
    }
    const int tw = s.target.width();
    const int th = s.target.height();
    // The shrinker only reduces, so a target larger than the file on either side is refused.
    if (tw < 1 || th < 1 || tw > int(w) || th > int(h))
        return false;
    // A tRNS chunk counts as alpha too: png_set_expand turns it into a real alpha channel.
    s.alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(s.png, s.info, PNG_INFO_tRNS);
    // Grey rows (scans, bit maps) are widened here in one pass rather than in three by libpng.
    const bool grey = !s.alpha && !(type & PNG_COLOR_MASK_COLOR) && interlace == PNG_INTERLACE_NONE;
    // Palette, low-depth grey and 16-bit samples all become 8-bit channels. The calls below then
    // lead to 4 bytes a pixel in B, G, R, A order, with 0xff as the fourth where the file has no
    // alpha; plain grey stays at one byte.
    png_set_expand(s.png);
    png_set_strip_16(s.png);
    if (!grey) {
        png_set_gray_to_rgb(s.png);
        png_set_bgr(s.png);
        if (!s.alpha)
            png_set_filler(s.png, 0xff, PNG_FILLER_AFTER);
    }
    // Gives 1 for a plain file and 7 for an interlaced one. It has to be asked before
    // png_read_update_info, which fixes the row layout.
    const int passes = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    // The row buffers are sized for exactly this layout; if the transformations gave longer rows,
    // png_read_row would write past their end.
    if (png_get_rowbytes(s.png, s.info) != size_t(w) * (grey ? 1 : 4))
        return false;
    if (grey)
        s.greyRow.resize(size_t(w));

    s.out = Render::largeImage(
        s.target, s.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (s.out.isNull()) {
        s.tooLarge = true;
        return false;
    }
    s.out.setColorSpace(pngSpace(s.png, s.info));
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(s.png, s.info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x > 0 && y > 0
        && x <= 0x7fffffffu && y <= 0x7fffffffu) {
        s.out.setDotsPerMeterX(int(x));
        s.out.setDotsPerMeterY(int(y));
    }
    const QSize source { int(w), int(h) };
    s.shrinker.emplace(source, s.out, !s.alpha);
    s.started = true;
    if (passes == 1) {
        for (int row = 0; row < int(h); ++row) {
            // The shrinker says where each source row goes, so libpng can write straight into its
            // memory.
            uint8_t *line = s.shrinker->row(row);
            if (grey) {
                png_read_row(s.png, s.greyRow.data(), nullptr);
                auto *out = reinterpret_cast<quint32 *>(line);
                // Multiplying spreads the value over the three colours: 0x80 becomes 0x808080, and
                // the OR makes it opaque 0xff808080.
                for (png_uint_32 i = 0; i < w; ++i)
                    out[i] = 0xff000000u | s.greyRow[i] * 0x010101u;
            } else {
                png_read_row(s.png, line, nullptr);
            }
            if (s.alpha)
                premultiply(line, int(w));
            // Counted only once the row is complete, and kept in the state, not in a local, so
            // that it is still right after an error jumps out of png_read_row.
            s.rowsRead = row + 1;
            if (s.rowsRead % Render::BandShrinker::bandRows == 0) {
                s.shrinker->arrived(s.rowsRead);
                if (s.stop && s.stop->load(std::memory_order_relaxed)) {
                    s.stopped = true;
                    return false;
                }
            }
        }
        // Hands over the rows left below the last whole band. When the height is a multiple of
        // bandRows this repeats the count already given.
        s.shrinker->arrived(s.rowsRead);
    } else {
        // Each pass fills in rows all over the picture: it is read whole, then shrunk.
        const size_t wholeBytes = size_t(w) * 4 * size_t(h);
        // At full size the passes can build up in the result itself; only a reduced picture needs
        // the second buffer, which is held to the memory limit.
        if (source != s.target) {
            if (wholeBytes > s.memoryLimit) {
                s.tooLarge = true;
                return false;
            }
            s.whole = Render::LargeBuffer(wholeBytes);
            if (s.whole.isNull()) {
                s.tooLarge = true;
                return false;
            }
        }
        const auto line = [&](int row) {
            return s.whole.isNull() ? s.out.scanLine(row)
                                    : s.whole.data() + size_t(row) * size_t(w) * 4;
        };
        // Every pass has to read all rows into the same memory as before: libpng adds only the
        // pixels of the current pass and leaves the others as they stand.
        for (int pass = 0; pass < passes; ++pass)
            for (int row = 0; row < int(h); ++row)
                png_read_row(s.png, line(row), nullptr);
        for (int top = 0; top < int(h); top += Render::BandShrinker::bandRows) {
            const int rows = std::min(Render::BandShrinker::bandRows, int(h) - top);
            for (int i = 0; i < rows; ++i) {
                uint8_t *to = s.shrinker->row(top + i);
                // The shrinker's row may be the result's own line, which then already holds the
                // pixels.
                if (to != line(top + i))
                    std::memcpy(to, line(top + i), size_t(w) * 4);
                if (s.alpha)
                    premultiply(to, int(w));
            }
            s.shrinker->arrived(top + rows);
        }
        s.rowsRead = int(h);
    }
    // Reads the chunks after the rows, up to IEND. Should the file end in here, the jump returns
    // false, yet a plain file has all its rows counted, so readPngInBands keeps the picture and
    // marks it cut short.
    png_read_end(s.png, nullptr);
    return true;
}

} // namespace

bool Render::looksLikePng(const QByteArray &bytes)
{
    // A match also proves that there are at least 8 bytes, on which readChunks relies.
    return bytes.startsWith("\x89PNG\r\n\x1a\n");
}

// `spare` is a picture whose memory may be reused, and its pixels are overwritten even if reading
// then fails. It has to be moved in: a copy still held by the caller makes isDetached false, and a
// new picture is allocated.
std::optional<QImage> Render::readPng(const QByteArray &bytes, QImage spare)
{
    if (!looksLikePng(bytes))
        return std::nullopt;
    try {
        Header h;
        if (!readChunks(bytes, h))
            return std::nullopt;
        const Decompressor decompressor(libdeflate_alloc_decompressor());
        if (!decompressor)
            return std::nullopt;
        QColorSpace space;
        if (!h.profile.isEmpty()) {
            const auto profile = profileSpace(decompressor.get(), h.profile);
            if (!profile)
                return std::nullopt;
            space = *profile;
        } else if (h.srgb) {
            space = QColorSpace(QColorSpace::SRgb);
        }

        const int w = h.width;
        const int bpp = h.alpha ? 4 : 3;
        const size_t n = size_t(w) * size_t(bpp);
        const size_t rawSize = (n + 1) * size_t(h.height);
        const QImage::Format format = h.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        QImage image;
        if (!h.alpha && spare.width() == w && spare.height() == h.height && spare.format() == format
            && spare.isDetached() && spare.bytesPerLine() == qsizetype(w) * 4
            && spare.textKeys().isEmpty()) {
            image = std::move(spare);
            // What the old picture carried besides its pixels is reset here; text was ruled out
            // above, and the colour space is set below in either case.
            const QImage fresh(1, 1, QImage::Format_RGB32); // the resolution a new one has
            image.setDotsPerMeterX(fresh.dotsPerMeterX());
            image.setDotsPerMeterY(fresh.dotsPerMeterY());
            image.setOffset({});
        } else {
            // Drops the unusable picture first, so that its memory need not be held beside the new
            // one's.
            spare = QImage();
            image = largeImage(QSize(w, h.height), format);
        }
        // Rows are addressed below as y * w * 4 from the first byte, which holds only without
        // padding between them.
        if (image.isNull() || image.bytesPerLine() != qsizetype(w) * 4)
            return std::nullopt;
        image.setColorSpace(space);

        // The compressed stream in one piece.
        QByteArray stream;
        const uchar *in = h.data.front().first;
        size_t inSize = h.data.front().second;
        // libdeflate takes its whole input in one call, so several chunks are joined first; a
        // single one is read where it lies, without a copy.
        if (h.data.size() > 1) {
            stream.resize(qsizetype(h.dataSize));
            size_t at = 0;
            for (const auto &[p, length] : h.data) {
                std::memcpy(stream.data() + at, p, length);
                at += length;
            }
            in = reinterpret_cast<const uchar *>(stream.constData());
            inSize = h.dataSize;
        }

        // RGB rows (1 + 3w bytes) fit in the picture (4w bytes a row): they are inflated into its
        // end, and each row is read out before the picture's own row reaches it. RGBA rows need a
        // buffer of their own.
        uchar *bits = image.bits();
        const size_t pictureSize = size_t(image.sizeInBytes());
        LargeBuffer own;
        uchar *raw = nullptr;
        // For 2 x 2 RGB the picture has 16 bytes and the raw rows 14, so they start at byte 2.
        // Writing row 0 fills bytes 0 to 7, while raw row 1 begins at byte 9 and is still intact.
        // With alpha a raw row is 4w + 1 bytes and this never fits.
        if (rawSize <= pictureSize) {
            raw = bits + (pictureSize - rawSize);
        } else {
            own = LargeBuffer(rawSize);
            if (own.isNull())
                return std::nullopt;
            raw = own.data();
        }
        size_t used = 0;
        size_t made = 0;
        // A stream that inflates to less than the picture needs still counts as a success for this
        // call when it is given `made`, so the size is compared as well.
        if (libdeflate_zlib_decompress_ex(
                decompressor.get(), in, inSize, raw, rawSize, &used, &made)
                != LIBDEFLATE_SUCCESS
            || made != rawSize)
            return std::nullopt;
        // Frees the joined copy early; `in` may point into it and must not be used from here on.
        stream = QByteArray();

        // Two rows with 8 spare bytes each, more than the 4 unfilter needs. The zeros serve as the
        // row above the first.
        std::vector<uint8_t> rows(2 * (n + 8), 0);
        uint8_t *current = rows.data();
        uint8_t *above = rows.data() + n + 8;
        for (int y = 0; y < h.height; ++y) {
            const uchar *source = raw + size_t(y) * (n + 1);
            // The copy comes before the picture's row is written, because that write may cover the
            // raw bytes of this same row.
            std::memcpy(current, source + 1, n);
            // The byte before each row names its filter; a value above 4 gives up on the file.
            if (!unfilter(source[0], current, above, int(n), bpp))
                return std::nullopt;
            auto *out = reinterpret_cast<quint32 *>(bits + size_t(y) * size_t(w) * 4);
            if (h.alpha) {
                for (int x = 0; x < w; ++x) {
                    const uint8_t *p = current + 4 * x;
                    out[x] = (quint32(p[3]) << 24) | (quint32(p[0]) << 16) | (quint32(p[1]) << 8)
                        | p[2];
                }
            } else {
                for (int x = 0; x < w; ++x) {
                    const uint8_t *p = current + 3 * x;
                    out[x] = 0xff000000u | (quint32(p[0]) << 16) | (quint32(p[1]) << 8) | p[2];
                }
            }
            // The next row is predicted from this one's restored bytes in file order, not from the
            // packed pixels, so the buffers trade places instead of being reread from the picture.
            std::swap(current, above);
        }
        if (h.dotsPerMetreX > 0)
            image.setDotsPerMeterX(h.dotsPerMetreX);
        if (h.dotsPerMetreY > 0)
            image.setDotsPerMeterY(h.dotsPerMetreY);
        // Comes last, as the rows were packed with straight alpha, the way PNG stores it.
        if (h.alpha)
            image.convertTo(QImage::Format_ARGB32_Premultiplied);
        return image;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

// Without an image in the result, its flags tell why: tooLarge, cutShort or stopped. None of them
// is set for bytes that are no PNG, an empty size or damaged data.
Render::BandRead Render::readPngInBands(
    const QByteArray &bytes, QSize size, std::size_t memoryLimit, const std::atomic_bool *stop)
{
    BandRead result;
    if (!looksLikePng(bytes) || size.isEmpty())
        return result;
    try {
        PngState s;
        s.bytes = &bytes;
        s.target = size;
        s.memoryLimit = memoryLimit;
        s.stop = stop;
        s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, onPngError, onPngWarning);
        if (!s.png)
            return result;
        s.info = png_create_info_struct(s.png);
        if (!s.info)
            return result;
        const bool read = decodePng(s);
        result.cutShort = s.cutShort;
        result.tooLarge = s.tooLarge;
        result.stopped = s.stopped;
        // A stopped read gives no picture, not even the bands already made.
        if (s.stopped)
            return result;
        if (s.shrinker)
            result.workBytes = s.shrinker->scratchBytes() + s.whole.size() + s.greyRow.size();
        // A file cut short within the rows of a plain file: what was read, the rest left empty.
        const bool partial
            = !read && s.cutShort && s.started && s.rowsRead > 0 && s.whole.isNull() && s.shrinker;
        if (partial) {
            // Passes on the rows read since the last whole band, so that they too reach the result
            // before the rest is filled.
            s.shrinker->arrived(s.rowsRead);
            // The result's memory began as zeros, which with alpha already means transparent.
            // Without alpha the rows not made are set to opaque black, as each pixel's top byte is
            // to be 0xff.
            if (!s.alpha) {
                for (int y = s.shrinker->made(); y < s.out.height(); ++y) {
                    auto *p = reinterpret_cast<quint32 *>(s.out.scanLine(y));
                    std::fill(p, p + s.out.width(), 0xff000000u);
                }
            }
        }
        if (read || partial)
            result.image = std::move(s.out);
        return result;
    } catch (const std::bad_alloc &) {
        result.tooLarge = true;
        return result;
    }
}
