/*
 * Checks the project's PNG writing by reading its files back with Qt's reader. One path makes
 * PngRows from a picture and compresses the same rows at two efforts; another goes through
 * Render::encode, which is also tried for JPEG and TIFF. The last test takes finished PNG bytes
 * and has Render::withResolution change their resolution without touching the image data. A
 * generated picture of 97 × 61 pixels is the source throughout.
 */
#include "render/pngwriter.h"

#include "render/codec.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Gives a null picture when Qt cannot read the bytes.
QImage readBack(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer, "png").read();
}

QImage scene(QImage::Format format, bool seeThrough)
{
    QImage image(97, 61, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y,
                qRgba((x * 7 + y) & 0xff, (x * y) & 0xff, (255 - x * 3) & 0xff,
                    seeThrough && x > 50 ? (y * 4) & 0xff : 255));
    // The picture is drawn in ARGB32 and converted last, so formats such as RGB16 or greyscale
    // lose detail here, before writing. Tests must therefore compare with this converted picture.
    // When see-through, columns 51 to 96 have alpha 4 × y, from 0 in the top row to 240 in the
    // bottom one.
    return image.convertToFormat(format);
}

} // namespace

// Every picture format comes back with the same pixels; opaque pictures are written without an
// alpha channel even when their format has one, others keep it.
TEST(PngWriter, roundTripsEveryFormatAndDropsAlphaOnlyWhenOpaque)
{
    struct Case
    {
        QImage::Format format;
        bool seeThrough;
    };
    const Case cases[] = {
        { QImage::Format_RGB32, false },
        { QImage::Format_ARGB32_Premultiplied, false },
        { QImage::Format_ARGB32_Premultiplied, true },
        { QImage::Format_ARGB32, true },
        { QImage::Format_RGBA8888_Premultiplied, false },
        { QImage::Format_RGBA8888_Premultiplied, true },
        { QImage::Format_RGBX8888, false },
        { QImage::Format_RGB888, false },
        { QImage::Format_Grayscale8, false },
        { QImage::Format_RGB16, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            testing::Message() << "format " << int(c.format) << " see-through " << c.seeThrough);
        const QImage image = scene(c.format, c.seeThrough);
        // Both compressions of one filtering, as a capture makes them.
        const auto rows = Render::PngRows::make(image);
        ASSERT_TRUE(rows);
        for (const auto effort : { Render::PngEffort::smaller, Render::PngEffort::faster }) {
            SCOPED_TRACE(testing::Message() << "effort " << int(effort));
            // 5669 dots per metre is 144 dpi. The second pass uses the same rows again, so making
            // bytes must leave them intact.
            const auto bytes = rows->bytes(5669, effort);
            ASSERT_TRUE(bytes);
            const QImage back = readBack(*bytes);
            ASSERT_FALSE(back.isNull());
            // A premultiplied format can hold alpha, yet an opaque picture in it must come back
            // without an alpha channel. The pixels decide, not the format.
            EXPECT_EQ(back.hasAlphaChannel(), c.seeThrough);
            EXPECT_EQ(back.dotsPerMeterX(), 5669);
            EXPECT_EQ(back.dotsPerMeterY(), 5669);
            // Both sides are compared as straight alpha. For premultiplied sources Qt does the
            // division here, and since no difference is allowed, the writer has to round in the
            // same way.
            const QImage expected = image.convertToFormat(QImage::Format_ARGB32);
            const QImage got = back.convertToFormat(QImage::Format_ARGB32);
            int worst = 0;
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x) {
                    const QRgb a = expected.pixel(x, y), b = got.pixel(x, y);
                    // The colour under a fully transparent pixel has no meaning, so it may differ.
                    // If only one of the two is transparent, the difference in alpha still counts.
                    if (qAlpha(a) == 0 && qAlpha(b) == 0)
                        continue;
                    worst = std::max(
                        { worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                            std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b)) });
                }
            // Keeping the largest difference gives one failure that shows how far off the pixels
            // are, instead of one for each pixel.
            EXPECT_EQ(worst, 0);
        }
    }
}

TEST(PngWriter, keepsTheColourSpace)
{
    QImage image = scene(QImage::Format_RGB32, false);
    image.setColorSpace(QColorSpace::DisplayP3);
    const QImage back = readBack(*Render::encode(image, Render::ImageType::png, 0.9, 2));
    EXPECT_EQ(back.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(back.dotsPerMeterX(), 5669); // 144 dpi
}

// Setting the resolution to write must not change or copy the caller's picture.
TEST(PngWriter, encodeLeavesThePictureAlone)
{
    const QImage image = scene(QImage::Format_ARGB32_Premultiplied, false);
    // The cache key changes when a picture's contents are altered, so an equal key afterwards
    // shows that the original was not touched.
    const qint64 key = image.cacheKey();
    for (auto type : { Render::ImageType::png, Render::ImageType::jpeg, Render::ImageType::tiff }) {
        ASSERT_TRUE(Render::encode(image, type, 0.9, 2));
        EXPECT_EQ(image.cacheKey(), key);
        // A fresh scene supplies QImage's default resolution, so no number has to be assumed for
        // it.
        EXPECT_EQ(image.dotsPerMeterX(), scene(QImage::Format_RGB32, false).dotsPerMeterX());
    }
    // TIFF of an opaque picture: no alpha channel.
    QBuffer buffer;
    // The source format has an alpha channel although each pixel is opaque, so the writer has to
    // leave the channel out itself.
    buffer.setData(*Render::encode(image, Render::ImageType::tiff, 0.9, 1));
    buffer.open(QIODevice::ReadOnly);
    EXPECT_FALSE(QImageReader(&buffer, "tiff").read().hasAlphaChannel());
}

// A PNG made elsewhere gets our resolution as its only pHYs, right after its header, with its
// pixels and other chunks untouched; bytes that do not start as a PNG get nothing.
TEST(PngWriter, resolutionOfAFileMadeElsewhere)
{
    const QImage image = scene(QImage::Format_ARGB32, true);
    const QByteArray withPhys = *Render::pngBytes(image, 2835); // 72 dpi
    const QByteArray withoutPhys = *Render::pngBytes(image, 0);
    // Both starting points are needed: one file has a pHYs chunk to replace, the other has none
    // and must gain one.
    ASSERT_TRUE(withPhys.contains("pHYs"));
    ASSERT_FALSE(withoutPhys.contains("pHYs"));
    for (const QByteArray &file : { withPhys, withoutPhys }) {
        const std::optional<QByteArray> marked = Render::withResolution(file, 5669);
        ASSERT_TRUE(marked);
        EXPECT_EQ(marked->count("pHYs"), 1);
        // The signature takes 8 bytes and the IHDR chunk 25: 4 of length, 4 of type, 13 of data
        // and 4 of checksum. The new chunk's own length takes 4 more, so its name starts at byte
        // 37.
        EXPECT_EQ(marked->indexOf("pHYs"), 8 + 25 + 4) << "right after IHDR";
        const QImage back = readBack(*marked);
        EXPECT_EQ(back.dotsPerMeterX(), 5669);
        EXPECT_EQ(back.dotsPerMeterY(), 5669);
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), image);
        // Stepping back 4 bytes from the name includes the chunk's length field, so everything
        // from the first IDAT chunk to the end of the file is compared.
        EXPECT_TRUE(marked->endsWith(file.mid(file.indexOf("IDAT") - 4)))
            << "the image data as it was";
    }
    QByteArray lengthPastTheEnd = withoutPhys;
    // Byte 33 follows the signature and IHDR and is the highest byte of the next chunk's
    // big-endian length. 0x7f there claims at least 2130706432 bytes.
    lengthPastTheEnd[33] = char(0x7f); // the chunk after IHDR claims ~2 GB
    // In order: no bytes at all, another file type, a file cut 7 bytes into the chunk after IHDR,
    // one that stops before any image data, and the oversized length.
    const QByteArray notPng[] = { {}, QByteArray("GIF89a"), withoutPhys.left(40),
        withoutPhys.left(withoutPhys.indexOf("IDAT") - 4), lengthPastTheEnd };
    for (const QByteArray &bytes : notPng)
        EXPECT_FALSE(Render::withResolution(bytes, 5669)) << bytes.left(12).toHex().constData();
    // A resolution of 0 is refused even for a well-formed file.
    EXPECT_FALSE(Render::withResolution(withoutPhys, 0));
}
