#include "render/codec.h"

#include "render/bandshrink.h"
#include "render/jpegreader.h"
#include "render/log.h"
#include "render/pngreader.h"
#include "render/pngwriter.h"
#include "render/scale.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <string_view>

namespace {

constexpr double inchesPerMetre = 39.37007874015748;

QByteArray formatName(Render::ImageType type)
{
    switch (type) {
    case Render::ImageType::png:
        return "png";
    case Render::ImageType::jpeg:
        return "jpeg";
    case Render::ImageType::tiff:
        return "tiff";
    }
    return "png";
}

// Resolutions stored as whole pixels per metre (PNG) read back a hair off the dpi written:
// 144 dpi comes back as 143.99. Snap such values to the whole dpi they stand for.
double snappedDpi(double dpi)
{
    const double whole = std::round(dpi);
    return std::abs(dpi - whole) < 0.02 ? whole : dpi;
}

// Bounds-checked reads from file bytes; every read outside the bytes gives nothing.
class Bytes
{
public:
    explicit Bytes(const QByteArray &bytes)
        : m_data(reinterpret_cast<const unsigned char *>(bytes.constData()))
        , m_size(bytes.size())
    { }

    [[nodiscard]] qsizetype size() const { return m_size; }
    [[nodiscard]] bool has(qsizetype at, qsizetype count) const
    {
        return at >= 0 && count >= 0 && at <= m_size && count <= m_size - at;
    }
    // The bytes from `from` up to `to`, clipped to these.
    [[nodiscard]] Bytes part(qsizetype from, qsizetype to) const
    {
        from = std::clamp<qsizetype>(from, 0, m_size);
        to = std::clamp<qsizetype>(to, from, m_size);
        return Bytes(m_data + from, to - from);
    }
    [[nodiscard]] std::optional<quint32> u8(qsizetype at) const
    {
        return has(at, 1) ? std::optional<quint32>(m_data[at]) : std::nullopt;
    }
    [[nodiscard]] std::optional<quint32> u16(qsizetype at, bool big) const
    {
        if (!has(at, 2))
            return std::nullopt;
        const unsigned char *p = m_data + at;
        return big ? quint32((p[0] << 8) | p[1]) : quint32((p[1] << 8) | p[0]);
    }
    [[nodiscard]] std::optional<quint32> u32(qsizetype at, bool big) const
    {
        if (!has(at, 4))
            return std::nullopt;
        const unsigned char *p = m_data + at;
        return big ? (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]
                   : (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0];
    }
    [[nodiscard]] bool matches(qsizetype at, std::string_view text) const
    {
        return has(at, qsizetype(text.size()))
            && std::equal(text.begin(), text.end(), m_data + at,
                [](char c, unsigned char b) { return static_cast<unsigned char>(c) == b; });
    }

private:
    Bytes(const unsigned char *data, qsizetype size)
        : m_data(data)
        , m_size(size)
    { }

    const unsigned char *m_data;
    qsizetype m_size;
};

// Resolutions far outside anything a screen or printer uses are treated as undeclared: they
// would only turn into absurd scales.
double usableDpi(double dpi)
{
    return std::isfinite(dpi) && dpi >= 1 && dpi <= 1'000'000 ? dpi : 0;
}

// PNG: IHDR gives the size, pHYs in pixels per metre the resolution.
std::optional<Render::PictureHeader> pngHeader(const Bytes &b)
{
    if (!b.matches(0, "\x89PNG\r\n\x1a\n") || !b.matches(12, "IHDR"))
        return std::nullopt;
    Render::PictureHeader header;
    const auto w = b.u32(16, true);
    const auto h = b.u32(20, true);
    if (!w || !h)
        return std::nullopt;
    // The format allows up to 2^31 - 1 on a side; anything larger is no PNG we can read.
    if (*w > 0 && *h > 0 && *w <= quint32(INT_MAX) && *h <= quint32(INT_MAX))
        header.size = QSize(int(*w), int(*h));
    qsizetype at = 8;
    while (b.has(at, 8)) {
        const quint32 length = *b.u32(at, true);
        if (b.matches(at + 4, "IDAT") || b.matches(at + 4, "IEND") || length > quint32(b.size()))
            break;
        if (b.matches(at + 4, "pHYs") && length >= 9 && b.has(at + 8, 9)) {
            // Unit 1 is the metre; 0 gives an aspect ratio only. The format caps the values at
            // 2^31 - 1: a larger one is damaged.
            if (*b.u8(at + 16) == 1) {
                const quint32 x = *b.u32(at + 8, true);
                const quint32 y = *b.u32(at + 12, true);
                if (x > 0 && y > 0 && x <= quint32(INT_MAX) && y <= quint32(INT_MAX)) {
                    header.dpiX = usableDpi(x / inchesPerMetre);
                    header.dpiY = usableDpi(y / inchesPerMetre);
                }
            }
            break;
        }
        at += 12 + qsizetype(length);
    }
    return header;
}

// A TIFF structure (a TIFF file, or the body of an Exif segment): size, orientation and
// resolution from its first directory.
void readTiff(const Bytes &b, Render::PictureHeader &header)
{
    bool big = false;
    if (b.matches(0, "MM"))
        big = true;
    else if (!b.matches(0, "II"))
        return;
    if (b.u16(2, big) != 42u)
        return;
    const auto first = b.u32(4, big);
    if (!first)
        return;
    const auto count = b.u16(*first, big);
    if (!count)
        return;
    // One value of a directory entry: SHORT or LONG in place, RATIONAL at an offset.
    const auto number = [&](qsizetype entry) -> std::optional<double> {
        const auto type = b.u16(entry + 2, big);
        if (type == 3u) {
            const auto v = b.u16(entry + 8, big);
            return v ? std::optional<double>(*v) : std::nullopt;
        }
        if (type == 4u) {
            const auto v = b.u32(entry + 8, big);
            return v ? std::optional<double>(*v) : std::nullopt;
        }
        if (type == 5u) {
            const auto offset = b.u32(entry + 8, big);
            if (!offset)
                return std::nullopt;
            const auto num = b.u32(*offset, big);
            const auto den = b.u32(qsizetype(*offset) + 4, big);
            if (!num || !den || *den == 0)
                return std::nullopt;
            return double(*num) / double(*den);
        }
        return std::nullopt;
    };
    double width = 0, height = 0, x = 0, y = 0, unit = 2;
    for (quint32 i = 0; i < *count; ++i) {
        const qsizetype entry = qsizetype(*first) + 2 + 12 * qsizetype(i);
        const auto tag = b.u16(entry, big);
        if (!tag)
            break;
        const double value = number(entry).value_or(0);
        switch (*tag) {
        case 256:
            width = value;
            break;
        case 257:
            height = value;
            break;
        case 274:
            if (value >= 1 && value <= 8)
                header.orientation = int(value);
            break;
        case 282:
            x = value;
            break;
        case 283:
            y = value;
            break;
        case 296:
            unit = value;
            break;
        default:
            break;
        }
    }
    // Whole pixels only: a size given as a fraction below one is no size.
    if (width >= 1 && height >= 1 && width <= INT_MAX && height <= INT_MAX)
        header.size = QSize(int(width), int(height));
    // Unit 2 is the inch (also when the tag is missing), 3 the centimetre; 1 has no absolute unit.
    const double perInch = unit == 2 ? 1 : (unit == 3 ? 2.54 : 0);
    if (perInch > 0 && x > 0 && y > 0) {
        header.dpiX = usableDpi(x * perInch);
        header.dpiY = usableDpi(y * perInch);
    }
}

std::optional<Render::PictureHeader> jpegHeader(const Bytes &b)
{
    if (!b.matches(0, "\xff\xd8"))
        return std::nullopt;
    Render::PictureHeader header;
    double jfifX = 0, jfifY = 0;
    Render::PictureHeader exif;
    qsizetype at = 2;
    while (b.has(at, 2)) {
        if (*b.u8(at) != 0xff) {
            ++at; // stray byte between segments
            continue;
        }
        const quint32 marker = *b.u8(at + 1);
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda) // end of image, start of scan
            break;
        const auto length = b.u16(at + 2, true);
        if (!length || *length < 2)
            break;
        const qsizetype body = at + 4;
        const qsizetype end = at + 2 + qsizetype(*length);
        if (marker == 0xe0 && b.matches(body, std::string_view("JFIF\0", 5))) {
            const auto units = b.u8(body + 7);
            const auto x = b.u16(body + 8, true);
            const auto y = b.u16(body + 10, true);
            if (units && x && y && *x > 0 && *y > 0 && (*units == 1 || *units == 2)) {
                const double perInch = *units == 1 ? 1 : 2.54;
                jfifX = usableDpi(*x * perInch);
                jfifY = usableDpi(*y * perInch);
            }
        } else if (marker == 0xe1 && b.matches(body, std::string_view("Exif\0\0", 6))) {
            // Offsets in the Exif body count from its TIFF header.
            readTiff(b.part(body + 6, end), exif);
        } else if ((marker >= 0xc0 && marker <= 0xcf) && marker != 0xc4 && marker != 0xc8
            && marker != 0xcc) {
            const auto h = b.u16(body + 1, true);
            const auto w = b.u16(body + 3, true);
            if (h && w && *h > 0 && *w > 0)
                header.size = QSize(int(*w), int(*h));
            break; // the frame header comes after the segments that matter here
        }
        at = end;
    }
    header.orientation = exif.orientation;
    if (jfifX > 0 && jfifY > 0) {
        header.dpiX = jfifX;
        header.dpiY = jfifY;
    } else {
        header.dpiX = exif.dpiX;
        header.dpiY = exif.dpiY;
    }
    return header;
}

std::optional<Render::PictureHeader> gifHeader(const Bytes &b)
{
    if (!b.matches(0, "GIF87a") && !b.matches(0, "GIF89a"))
        return std::nullopt;
    Render::PictureHeader header;
    const auto w = b.u16(6, false);
    const auto h = b.u16(8, false);
    const auto flags = b.u8(10);
    if (!w || !h || !flags)
        return std::nullopt;
    // The decoder draws every frame on a canvas of the logical screen; a screen of 0 takes the
    // first frame's extent instead. Either can be what costs memory, so take the larger.
    quint32 width = *w, height = *h;
    qsizetype at = 13 + ((*flags & 0x80) ? 3 * (qsizetype(2) << (*flags & 7)) : 0);
    while (b.has(at, 1)) {
        const quint32 kind = *b.u8(at);
        if (kind == 0x21) { // extension: label, then data blocks up to an empty one
            at += 2;
            while (b.has(at, 1) && *b.u8(at) != 0)
                at += 1 + qsizetype(*b.u8(at));
            ++at;
        } else if (kind == 0x2c) { // the first image
            const auto left = b.u16(at + 1, false);
            const auto top = b.u16(at + 3, false);
            const auto fw = b.u16(at + 5, false);
            const auto fh = b.u16(at + 7, false);
            if (left && top && fw && fh) {
                width = std::max(width, *left + *fw);
                height = std::max(height, *top + *fh);
            }
            break;
        } else {
            break;
        }
    }
    if (width > 0 && height > 0)
        header.size = QSize(int(width), int(height));
    return header;
}

// MNG: the frame size of MHDR, which every layer is drawn on.
std::optional<Render::PictureHeader> mngHeader(const Bytes &b)
{
    if (!b.matches(0, "\x8aMNG\r\n\x1a\n") || !b.matches(12, "MHDR"))
        return std::nullopt;
    Render::PictureHeader header;
    const auto w = b.u32(16, true);
    const auto h = b.u32(20, true);
    if (w && h && *w > 0 && *h > 0 && *w <= quint32(INT_MAX) && *h <= quint32(INT_MAX))
        header.size = QSize(int(*w), int(*h));
    return header;
}

} // namespace

std::optional<Render::PictureHeader> Render::pictureHeader(const QByteArray &bytes)
{
    const Bytes b(bytes);
    if (auto png = pngHeader(b))
        return png;
    if (auto jpeg = jpegHeader(b))
        return jpeg;
    if (auto gif = gifHeader(b))
        return gif;
    if (auto mng = mngHeader(b))
        return mng;
    if (b.matches(0, std::string_view("II*\0", 4)) || b.matches(0, std::string_view("MM\0*", 4))) {
        PictureHeader header;
        readTiff(b, header);
        return header;
    }
    return std::nullopt;
}

QString Render::extension(ImageType type)
{
    return type == ImageType::jpeg ? QStringLiteral("jpg") : QString::fromLatin1(formatName(type));
}

QString Render::mimeType(ImageType type)
{
    return QStringLiteral("image/") + QString::fromLatin1(formatName(type));
}

std::optional<QImage> Render::onWhite(const QImage &image)
{
    QImage result(image.size(), QImage::Format_RGB32);
    if (result.isNull())
        return std::nullopt;
    result.setColorSpace(image.colorSpace());
    result.fill(Qt::white);
    QPainter painter(&result);
    painter.drawImage(0, 0, image);
    painter.end();
    return result;
}

int Render::dotsPerMetre(double scale)
{
    return scale > 0 && std::abs(scale - 1) > 0.001 ? int(std::lround(72 * scale * inchesPerMetre))
                                                    : int(std::lround(72 * inchesPerMetre));
}

std::optional<QByteArray> Render::encode(
    const QImage &image, ImageType type, double quality, double scale)
{
    if (image.isNull())
        return std::nullopt;
    // Qt writes whatever resolution the picture carries; one left at the default writes none.
    const int dotsPerMetre = Render::dotsPerMetre(scale);
    if (type == ImageType::png)
        return pngBytes(image, dotsPerMetre);

    QImage picture;
    if (type == ImageType::jpeg && !opaque(image)) {
        picture = onWhite(image).value_or(image);
    } else {
        // A second picture over the same pixels, so that setting its resolution copies nothing
        // (setting it on a shared picture copies all of it). Opaque pictures are given a format
        // without alpha, so that no alpha channel is written.
        QImage::Format format = image.format();
        if (opaque(image)) {
            if (format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied)
                format = QImage::Format_RGB32;
            else if (format == QImage::Format_RGBA8888
                || format == QImage::Format_RGBA8888_Premultiplied)
                format = QImage::Format_RGBX8888;
        }
        picture = QImage(
            image.constBits(), image.width(), image.height(), image.bytesPerLine(), format);
        if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono
            || format == QImage::Format_MonoLSB)
            picture.setColorTable(image.colorTable());
        picture.setColorSpace(image.colorSpace());
    }
    picture.setDotsPerMeterX(dotsPerMetre);
    picture.setDotsPerMeterY(dotsPerMetre);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, formatName(type));
    if (type == ImageType::jpeg)
        writer.setQuality(std::clamp(int(std::lround(quality * 100)), 0, 100));
    if (!writer.write(picture))
        return std::nullopt;
    return bytes;
}

void Render::prepareReaders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        routeLibraryMessages();
        // Process-wide in Qt: it also bounds the readers Qt's plugins start themselves (an ICO
        // entry stored as PNG) and pictures read from the clipboard.
        QImageReader::setAllocationLimit(int(decodeMemory >> 20));
    });
}

QString Render::Decoded::reason() const
{
    switch (problem) {
    case DecodeProblem::none:
        break;
    case DecodeProblem::notPicture:
        return QCoreApplication::translate("Codec", "Not a picture that can be opened");
    case DecodeProblem::tooLarge:
        return QCoreApplication::translate("Codec", "The picture is too large to open");
    case DecodeProblem::cancelled:
        return QStringLiteral("Cancelled");
    case DecodeProblem::damaged:
        return cutShort ? QCoreApplication::translate("Codec", "The file is cut short")
                        : QCoreApplication::translate("Codec", "The picture is damaged");
    }
    return cutShort ? QCoreApplication::translate("Codec", "The file is cut short") : QString();
}

QSize Render::editingSize(QSize size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return size;
    const int longer = std::max(size.width(), size.height());
    const long long target
        = std::max(1LL, roundHalfAway(longer * editingScale(size.width(), size.height())));
    if (target >= longer)
        return size;
    const double k = double(target) / longer;
    return QSize(int(std::max(1LL, roundHalfAway(size.width() * k))),
        int(std::max(1LL, roundHalfAway(size.height() * k))));
}

namespace {

bool over(QSize size, qint64 limit)
{
    return size.isValid() && qint64(size.width()) * size.height() > limit;
}

std::size_t bytesOf(const QImage &image)
{
    return image.isNull() ? 0 : std::size_t(image.sizeInBytes());
}

// The picture in one of the formats the editor draws fastest, without alpha when it has none.
QImage drawable(QImage image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX8888:
        return image;
    default:
        return image.convertToFormat(
            image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
}

// Any format Qt's plugins read: whole, within the allocation limit, then shrunk in bands.
Render::Decoded decodeWithQt(const QByteArray &bytes,
    const std::optional<Render::PictureHeader> &header, const Render::DecodeLimits &limits)
{
    using Render::DecodeProblem;
    Render::Decoded result;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        result.problem = DecodeProblem::notPicture;
        return result;
    }
    const QByteArray format = reader.format();
    const QSize size = reader.size();
    // TIFF keeps the general limit: its scans are stored at one bit a pixel and decoded so.
    const qint64 whole = format == "tiff" ? limits.pixels : limits.wholePixels;
    if (over(size, limits.pixels) || over(size, whole)
        || (header && format != "tiff" && over(header->size, whole))) {
        result.problem = DecodeProblem::tooLarge;
        return result;
    }
    const QSize target = Render::editingSize(size);
    // Only a plugin that decodes smaller itself is given the size: QImageReader would otherwise
    // decode whole and scale the whole picture again in the widest format.
    if (size.isValid() && target != size && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) {
        const bool large
            = size.isValid() && double(size.width()) * size.height() * 4 > double(limits.memory);
        result.problem = large ? DecodeProblem::tooLarge : DecodeProblem::damaged;
        return result;
    }
    result.heldBytes = bytesOf(image);
    // Shrunk here when read larger than the editing size: the size was unknown, the plugin
    // could not decode smaller, or it read another size than it announced (a GIF frame drawn on a
    // wider screen).
    const QSize editing = Render::editingSize(image.size());
    if (editing != image.size()) {
        QImage shrunk = Render::shrinkInBands(image, editing);
        if (shrunk.isNull()) {
            result.problem = DecodeProblem::tooLarge;
            return result;
        }
        result.heldBytes += bytesOf(shrunk);
        image = std::move(shrunk);
    } else {
        QImage converted = drawable(image);
        if (converted.isNull()) {
            result.problem = DecodeProblem::tooLarge;
            return result;
        }
        if (converted.constBits() != image.constBits())
            result.heldBytes += bytesOf(converted);
        image = std::move(converted);
    }
    result.image = std::move(image);
    return result;
}

} // namespace

Render::Decoded Render::decodePicture(
    const QByteArray &bytes, QImage spare, const DecodeLimits &limits)
{
    prepareReaders();
    Decoded result;
    const auto header = pictureHeader(bytes);
    if (header && over(header->size, limits.pixels)) {
        result.problem = DecodeProblem::tooLarge;
        return result;
    }
    const bool png = looksLikePng(bytes);
    const bool jpeg = !png && looksLikeJpeg(bytes);
    if ((png || jpeg) && !(header && header->size.isValid())) {
        result.problem = DecodeProblem::damaged;
        return result;
    }
    if (png) {
        const QSize target = editingSize(header->size);
        // The usual screenshot, within the editing size, is read with libdeflate.
        if (target == header->size) {
            if (auto picture = readPng(bytes, std::move(spare))) {
                result.heldBytes = bytesOf(*picture);
                result.image = std::move(picture);
                return result;
            }
        }
        BandRead read = readPngInBands(bytes, target, limits.memory, limits.stop);
        result.cutShort = read.cutShort;
        if (!read.image) {
            result.problem = read.stopped ? DecodeProblem::cancelled
                : read.tooLarge           ? DecodeProblem::tooLarge
                                          : DecodeProblem::damaged;
            return result;
        }
        result.heldBytes = bytesOf(*read.image) + read.workBytes;
        result.image = std::move(read.image);
    } else if (jpeg) {
        BandRead read = readJpeg(bytes, editingSize(header->size), limits.memory, limits.stop);
        result.cutShort = read.cutShort;
        if (read.stopped) {
            result.problem = DecodeProblem::cancelled;
            return result;
        }
        if (read.image) {
            result.heldBytes = bytesOf(*read.image) + read.workBytes;
            result.image = std::move(read.image);
        } else if (read.tooLarge) {
            result.problem = DecodeProblem::tooLarge;
            return result;
        } else {
            // What libjpeg refuses here Qt's reader, over the same library, refuses too; it is
            // asked only within the size it decodes whole.
            if (over(header->size, limits.wholePixels)) {
                result.problem = DecodeProblem::damaged;
                return result;
            }
            result = decodeWithQt(bytes, header, limits);
        }
    } else {
        result = decodeWithQt(bytes, header, limits);
    }
    if (result.cutShort)
        qCDebug(lcRender) << "The picture file is cut short; the rest of the picture is filled";
    return result;
}

std::optional<QImage> Render::decode(const QByteArray &bytes)
{
    return decodePicture(bytes).image;
}

std::optional<QImage> Render::decode(const QByteArray &bytes, QImage spare)
{
    return decodePicture(bytes, std::move(spare)).image;
}

namespace {

// The size and turn of a picture whose header is not read here (BMP, WebP...), from Qt's reader,
// with no declared resolution.
std::optional<Render::PictureHeader> headerFromReader(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!reader.canRead() || size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return Render::PictureHeader { size,
        (reader.transformation() & QImageIOHandler::TransformationRotate90) ? 6 : 1, 0, 0 };
}

} // namespace

std::optional<QSize> Render::declaredSize(const QByteArray &bytes)
{
    prepareReaders();
    if (const auto header = pictureHeader(bytes); header && header->size.isValid())
        return header->size;
    // Qt's PNG plugin lets libpng print its errors to stderr; our header reader has said no.
    if (looksLikePng(bytes))
        return std::nullopt;
    const auto header = headerFromReader(bytes);
    if (!header)
        return std::nullopt;
    return header->size;
}

std::optional<double> Render::pointWidth(const QByteArray &bytes)
{
    prepareReaders();
    auto header = pictureHeader(bytes);
    if ((!header || !header->size.isValid()) && looksLikePng(bytes))
        return std::nullopt; // see declaredSize
    if (!header || !header->size.isValid()) {
        // A format whose header is not read here (BMP, WebP...): no declared resolution.
        header = headerFromReader(bytes);
        if (!header)
            return std::nullopt;
    }
    const bool turned = header->orientation >= 5;
    const double width = turned ? header->size.height() : header->size.width();
    if (!(width > 0))
        return std::nullopt;
    const double dpi = turned ? header->dpiY : header->dpiX;
    if (!(dpi > 0))
        return width;
    return width * 72 / snappedDpi(dpi);
}
