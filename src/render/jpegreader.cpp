#include "render/jpegreader.h"

#include "render/bandshrink.h"
#include "render/largeimage.h"

#include <QColorSpace>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr double inchesPerMetre = 39.37007874015748;

struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool cutShort = false;
    bool outOfMemory = false;
};

void onError(j_common_ptr info)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    // Whole coefficient arrays over the memory allowed end in a request for a backing store.
    const int code = errors->pub.msg_code;
    errors->outOfMemory
        = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE || code == JERR_TFILE_CREATE;
    std::longjmp(errors->jump, 1);
}

// Warnings about damaged data: read what can be read, but note data that ends early, at the end
// of the file or at a marker before the picture is complete.
void onMessage(j_common_ptr info, int level)
{
    auto *errors = reinterpret_cast<ErrorManager *>(info->err);
    const int code = errors->pub.msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        errors->cutShort = true;
}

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
    std::size_t coefficientBytes = 0; // what a file of several scans keeps whole
    bool stoppedEarly = false; // the data ended while rows were read: the rest is filled
    const std::atomic_bool *stop = nullptr;
    bool stopped = false; // the caller asked to stop
};

// The rows of `out` from `first` on in mid grey, where a file cut short has no data.
void fillRest(QImage &out, int first)
{
    for (int y = std::max(first, 0); y < out.height(); ++y) {
        auto *p = reinterpret_cast<uint32_t *>(out.scanLine(y));
        std::fill(p, p + out.width(), 0xff808080u);
    }
}

// Hands decoded rows to the shrinker: for a large picture on a thread of its own, so that the
// averaging of one band runs on another core while the next band is decoded; else at once.
class Shrinking
{
public:
    // Source pixels from which a thread pays for itself.
    static constexpr qint64 threadedFrom = qint64(4) << 20;

    // `shrinker` must have been made with room for two bands when `threaded`.
    Shrinking(Render::BandShrinker &shrinker, bool threaded)
        : m_shrinker(shrinker)
    {
        if (!threaded)
            return;
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            // No thread to spare: the decoder shrinks its rows itself.
        }
    }
    Shrinking(const Shrinking &) = delete;
    Shrinking &operator=(const Shrinking &) = delete;
    ~Shrinking() { finish(); }

    // Waits until the rows from `top` on may be written: the shrinker is done with the band
    // before the last one handed over.
    void waitForRoom(int top)
    {
        if (!m_thread.joinable())
            return;
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] { return m_shrunk >= top - Render::BandShrinker::bandRows; });
    }

    // The source rows above `decoded` are in place.
    void arrived(int decoded)
    {
        if (!m_thread.joinable()) {
            m_shrinker.arrived(decoded);
            return;
        }
        const std::lock_guard lock(m_lock);
        m_decoded = decoded;
        m_changed.notify_all();
    }

    // Waits until every row handed over has been shrunk; the shrinker is the caller's again.
    void finish()
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard lock(m_lock);
            m_finishing = true;
            m_changed.notify_all();
        }
        m_thread.join();
    }

private:
    void run()
    {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [&] { return m_decoded > m_shrunk || m_finishing; });
            if (m_decoded <= m_shrunk)
                return; // finishing, and nothing left
            const int decoded = m_decoded;
            lock.unlock();
            m_shrinker.arrived(decoded);
            lock.lock();
            m_shrunk = decoded;
            m_changed.notify_all();
        }
    }

    Render::BandShrinker &m_shrinker;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_decoded = 0; // rows handed over
    int m_shrunk = 0; // rows the shrinker has had
    bool m_finishing = false;
    std::thread m_thread;
};

// The n of the n/8 scale to decode at for a `tw` x `th` result: one that gives the result's size
// exactly if there is one, else the smallest of 1, 2, 4 and 8 whose picture is at least the
// result on both sides. libjpeg-turbo has vector code only for the inverse DCTs of those sizes;
// the others run as plain C, and for subsampled colour at twice the size (3/4 decodes colour
// with 12 x 12 transforms), which costs more than decoding the larger picture with vector code and
// averaging the extra rows and columns away.
int decodeEighths(jpeg_decompress_struct &info, int tw, int th)
{
    int atLeast = 8;
    for (int n = 8; n >= 1; --n) {
        info.scale_num = unsigned(n);
        info.scale_denom = 8;
        jpeg_calc_output_dimensions(&info);
        const int w = int(info.output_width);
        const int h = int(info.output_height);
        if (w == tw && h == th)
            return n;
        if (w >= tw && h >= th && (n & (n - 1)) == 0)
            atLeast = n;
    }
    return atLeast;
}

bool decodeInto(Decoder &d, Job &job, std::optional<Render::BandShrinker> &shrinker,
    std::optional<Shrinking> &shrinking)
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
    info.scale_num = unsigned(decodeEighths(info, tw, th));
    info.scale_denom = 8;
    jpeg_calc_output_dimensions(&info);
    // Rows that are averaged down anyway need no smooth chroma upsampling: the merged upsampler
    // costs much less, and the difference vanishes in the average. At the target size itself the
    // rows are kept as Qt's reader makes them.
    if (int(info.output_width) != tw || int(info.output_height) != th)
        info.do_fancy_upsampling = FALSE;
    if (jpeg_has_multiple_scans(&info)) {
        for (int c = 0; c < info.num_components; ++c)
            job.coefficientBytes += std::size_t(info.comp_info[c].width_in_blocks)
                * info.comp_info[c].height_in_blocks * sizeof(JBLOCK);
    }
    jpeg_start_decompress(&info);
    // A progressive file is read whole here; data that ended then still gives every row.
    const bool endedBeforeRows = d.errors.cutShort;
    const int sw = int(info.output_width);
    const int sh = int(info.output_height);
    if (info.output_components != 4)
        return false;

    const bool threaded = QSize(sw, sh) != job.target && qint64(sw) * sh >= Shrinking::threadedFrom
        && std::thread::hardware_concurrency() > 1;
    shrinker.emplace(QSize(sw, sh), *job.out, true, threaded ? 2 : 1);
    shrinking.emplace(*shrinker, threaded);
    constexpr int bandRows = Render::BandShrinker::bandRows;
    JSAMPROW pointers[bandRows];
    while (int(info.output_scanline) < sh) {
        const int top = int(info.output_scanline);
        const int want = std::min(bandRows, sh - top);
        shrinking->waitForRoom(top);
        for (int i = 0; i < want; ++i)
            pointers[i] = shrinker->row(top + i);
        int got = 0;
        while (got < want) {
            const int n = int(jpeg_read_scanlines(&info, pointers + got, JDIMENSION(want - got)));
            if (n == 0)
                return false;
            got += n;
        }
        if (cmyk) {
            for (int i = 0; i < got; ++i) {
                uint8_t *in = pointers[i];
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
        }
        shrinking->arrived(top + got);
        if (job.stop && job.stop->load(std::memory_order_relaxed)) {
            job.stopped = true;
            jpeg_abort_decompress(&info);
            return true;
        }
        // The data ended within these rows: the rest would be made up by the decoder at full
        // cost (a small file can declare a huge picture). Stop and fill it instead.
        if (d.errors.cutShort && !endedBeforeRows) {
            job.stoppedEarly = true;
            jpeg_abort_decompress(&info);
            return true;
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
    return readJpeg(bytes, size, defaultJpegMemory).image;
}

Render::BandRead Render::readJpeg(
    const QByteArray &bytes, QSize size, std::size_t memoryLimit, const std::atomic_bool *stop)
{
    BandRead result;
    if (!looksLikeJpeg(bytes) || size.isEmpty())
        return result;
    try {
        QImage out = largeImage(size, QImage::Format_RGB32);
        if (out.isNull()) {
            result.tooLarge = true;
            return result;
        }
        Decoder d;
        d.info.err = jpeg_std_error(&d.errors.pub);
        d.errors.pub.error_exit = onError;
        d.errors.pub.emit_message = onMessage;
        jpeg_create_decompress(&d.info);
        d.created = true;
        d.info.mem->max_memory_to_use = long(std::min<std::size_t>(memoryLimit, LONG_MAX));
        Job job;
        job.bytes = &bytes;
        job.target = size;
        job.out = &out;
        job.stop = stop;
        std::optional<BandShrinker> shrinker;
        std::optional<Shrinking> shrinking; // ends before the shrinker it feeds
        bool read = false;
        {
            const Prefault prefault(out);
            read = decodeInto(d, job, shrinker, shrinking);
            if (shrinking)
                shrinking->finish();
        }
        result.cutShort = d.errors.cutShort;
        if (!read) {
            result.tooLarge = d.errors.outOfMemory;
            return result;
        }
        if (job.stopped) {
            result.stopped = true;
            return result;
        }
        if (job.stoppedEarly)
            fillRest(out, shrinker->made());
        // libjpeg does not tell what it held: a file of several scans holds its coefficients
        // whole, anything else a few rows of blocks.
        result.workBytes = shrinker->scratchBytes() + job.coefficientBytes + (std::size_t(1) << 20);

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
            if (turned.isNull()) {
                result.tooLarge = true;
                return result;
            }
            if (job.orientation >= 5) {
                turned.setDotsPerMeterX(out.dotsPerMeterY());
                turned.setDotsPerMeterY(out.dotsPerMeterX());
            }
            out = std::move(turned);
        }
        result.image = std::move(out);
        return result;
    } catch (const std::bad_alloc &) {
        result.tooLarge = true;
        return result;
    }
}
