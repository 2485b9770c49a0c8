#include "render/codec.h"

#include "render/jpegreader.h"
#include "render/pngwriter.h"
#include "render/scale.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double inchesPerMetre = 39.37007874015748;
// Our own limit on one full-size decode; QImageReader refuses anything larger.
constexpr int decodeLimitMiB = 512;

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

quint32 bigEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | u[3];
}

// A PNG's resolution in pixels per metre from its pHYs chunk, read without decoding: Qt gives
// it only with the decoded pixels. {0, 0} when the file records none.
std::pair<quint32, quint32> pngPixelsPerMetre(const QByteArray &bytes)
{
    qsizetype at = 8; // past the signature
    while (at + 8 <= bytes.size()) {
        const quint32 length = bigEndian32(bytes.constData() + at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND" || length > quint32(bytes.size()))
            break;
        if (type == "pHYs" && length >= 9 && at + 8 + 9 <= bytes.size()) {
            const char *data = bytes.constData() + at + 8;
            if (data[8] != 1) // the unit is not the metre: an aspect ratio only
                break;
            return { bigEndian32(data), bigEndian32(data + 4) };
        }
        at += 12 + qsizetype(length);
    }
    return { 0, 0 };
}

bool turnsAQuarter(QImageIOHandler::Transformations t)
{
    return t & QImageIOHandler::TransformationRotate90;
}

} // namespace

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

std::optional<QByteArray> Render::encode(
    const QImage &image, ImageType type, double quality, double scale)
{
    if (image.isNull())
        return std::nullopt;
    // Qt writes whatever resolution the picture carries; one left at the default writes none.
    const int dotsPerMetre = scale > 0 && std::abs(scale - 1) > 0.001
        ? int(std::lround(72 * scale * inchesPerMetre))
        : int(std::lround(72 * inchesPerMetre));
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

std::optional<QImage> Render::decode(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(decodeLimitMiB);
    if (!reader.canRead())
        return std::nullopt;

    const QSize size = reader.size();
    const bool sized = size.width() > 0 && size.height() > 0;
    if (sized) {
        const int longer = std::max(size.width(), size.height());
        const double factor = editingScale(size.width(), size.height());
        const long long target = std::max(1LL, roundHalfAway(longer * factor));
        if (target < longer) {
            const double k = double(target) / longer;
            reader.setScaledSize(QSize(int(std::max(1LL, roundHalfAway(size.width() * k))),
                int(std::max(1LL, roundHalfAway(size.height() * k)))));
            // A JPEG is read in bands straight to this size, never whole.
            if (looksLikeJpeg(bytes)) {
                if (auto picture = readJpeg(bytes, reader.scaledSize()))
                    return picture;
            }
        }
    }

    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // Read at a size the reader worked out itself: the size rule above did not apply.
    if (!sized) {
        const double factor = editingScale(image.width(), image.height());
        if (factor < 1)
            image = scaled(image, factor).value_or(image);
    }
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX8888:
        break;
    default:
        image = image.convertToFormat(
            image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
    return image;
}

std::optional<double> Render::pointWidth(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!reader.canRead() || size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    const bool turned = turnsAQuarter(reader.transformation());
    const double width = turned ? size.height() : size.width();

    double dotsPerMetre = 0;
    if (reader.format() == "png") {
        const auto [x, y] = pngPixelsPerMetre(bytes);
        if (x == 0 || y == 0)
            return width;
        dotsPerMetre = turned ? y : x;
    } else {
        // Other formats give the resolution only with the decoded pixels: decode once, at
        // the editing size at most.
        const auto probe = decode(bytes);
        if (!probe)
            return width;
        // decode() applies the orientation, so its x resolution is the displayed one.
        dotsPerMetre = probe->dotsPerMeterX();
    }
    if (dotsPerMetre <= 0)
        return width;
    const double dpi = snappedDpi(dotsPerMetre / inchesPerMetre);
    return width * 72 / (dpi > 0 ? dpi : 72);
}
