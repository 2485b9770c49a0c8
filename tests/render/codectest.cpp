/*
 * Checks how pictures are shrunk to an editing size, written as PNG, JPEG or TIFF with a
 * resolution and read back, and which colours a backdrop style yields. One helper paints the
 * sample picture; the other splices an orientation tag into an encoded JPEG. Several tests are
 * round trips, so a failure there can come from the writing or the reading side. The ceiling of 40
 * million pixels and the side limits tie the scale tests to the decoding tests, which expect
 * decoded pictures to obey them too. The tests share no state and can run in any order.
 */
#include "render/codec.h"

#include "render/backdrop.h"
#include "render/scale.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// In the default format the left half is opaque red and the right half transparent, so one pixel
// from the right tells what became of the alpha.
QImage picture(int w, int h, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(w, h, format);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, QColor(200, 30, 30));
    return image;
}

// A JPEG with an EXIF orientation tag, written by hand: Qt writes none of its own.
QByteArray jpegWithOrientation(const QImage &image, quint16 orientation, int dpi)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImage withDpi = image;
    // Qt holds the density as whole dots per metre: 144 dpi becomes 5669, about 143.99 dpi when
    // read back, so widths derived from it need a small tolerance.
    withDpi.setDotsPerMeterX(int(std::lround(dpi * 39.37007874015748)));
    withDpi.setDotsPerMeterY(int(std::lround(dpi * 39.37007874015748)));
    QImageWriter(&buffer, "jpeg").write(withDpi);
    // APP1 Exif segment, big-endian TIFF with one IFD entry: Orientation (0x0112), SHORT.
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);
    tiff += char(orientation >> 8);
    tiff += char(orientation & 0xff);
    // A SHORT fills two of the entry's four value bytes, so two zero bytes pad it. The four zeros
    // after them are the offset of the next directory: there is none.
    tiff += QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');
    QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    // The length counts its own two bytes but not the marker: 26 bytes of TIFF and the 6-byte Exif
    // header make 32, so 34 is written.
    const int length = exif.size() + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += exif;
    // The segment goes directly behind the two-byte start-of-image marker, ahead of whatever
    // segments Qt wrote.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace

TEST(Render, editingScale)
{
    struct Case
    {
        double w, h, factor;
    };
    // The side limit depends on the shape. 1000 x 40000 is at least three times as long as wide,
    // so its limit is 30000 and the factor 0.75; 9000 x 4000 is not, so 8192 applies. An empty
    // side gives 1 instead of a division by zero.
    const Case cases[] = {
        { 1000, 1000, 1 },
        // sqrt(0.4) would round to 6325 x 6325, over the limit: half a pixel less
        { 10000, 10000, std::sqrt(0.4) - 0.5 / 10000 },
        { 1000, 40000, 0.75 },
        { 9000, 4000, 8192.0 / 9000 },
        { 1000, 9000, 1 },
        { 0, 500, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_NEAR(Render::editingScale(c.w, c.h), c.factor, 1e-9);
    }
}

// Whatever the size, the picture shrunk by the editing scale, both sides rounded, stays within
// 40 million pixels and the side limits, and gives up no more than a row or column to get there.
TEST(Render, editingScaleStaysWithinTheLimitsAfterRounding)
{
    const QSize sizes[] = { { 10000, 10000 }, { 1792, 24576 }, { 2880, 30000 }, { 2692, 14860 },
        { 7000, 6001 }, { 12000, 8000 }, { 100000, 401 }, { 40001, 1000 } };
    for (const QSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        const double f = Render::editingScale(size.width(), size.height());
        const qint64 w = Render::roundHalfAway(size.width() * f);
        const qint64 h = Render::roundHalfAway(size.height() * f);
        EXPECT_LE(w * h, 40'000'000);
        EXPECT_LE(std::max(w, h), std::max(w, h) >= 3 * std::min(w, h) ? 30000 : 8192);
        // Adding 1 / side to the factor makes that side one pixel longer. For 10000 x 10000 this
        // turns 6324 into 6325, and 6325 x 6325 is 40,005,625 pixels, over the limit.
        const qint64 w1 = Render::roundHalfAway(size.width() * (f + 1.0 / size.width()));
        const qint64 h1 = Render::roundHalfAway(size.height() * (f + 1.0 / size.height()));
        EXPECT_TRUE(f == 1 || w1 * h1 > 40'000'000 || std::max(w1, h1) > 8192)
            << "shrunk further than the limits ask";
    }
}

TEST(Render, scaledKeepsThePictureOutsideTheOpenInterval)
{
    const QImage image = picture(101, 51);
    // Only factors strictly between 0 and 1 shrink. For the others an equal cache key shows that
    // the very same image data comes back, not a redrawn copy.
    for (double factor : { 1.0, 0.0, 1.5, -2.0 }) {
        const auto same = Render::scaled(image, factor);
        ASSERT_TRUE(same);
        EXPECT_EQ(same->cacheKey(), image.cacheKey());
    }
    const auto half = Render::scaled(image, 0.5);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->size(), QSize(51, 26)) << "50.5 and 25.5 round away from zero";
    // 101 x 51 times 0.001 would round to 0 x 0; each side is kept at one pixel or more.
    EXPECT_EQ(Render::scaled(image, 0.001)->size(), QSize(1, 1));
}

TEST(Render, encodeKeepsAlphaInPngAndPutsJpegOnWhite)
{
    const QImage image = picture(40, 20);
    const auto png = Render::encode(image, Render::ImageType::png, 0.9, 1);
    ASSERT_TRUE(png);
    const QImage fromPng = QImage::fromData(*png);
    EXPECT_EQ(qAlpha(fromPng.pixel(30, 10)), 0);

    const auto jpeg = Render::encode(image, Render::ImageType::jpeg, 0.9, 1);
    ASSERT_TRUE(jpeg);
    // JPEG has no alpha, so the transparent half must turn white, not black. The margin below 255
    // allows for lossy compression.
    const QColor right = QImage::fromData(*jpeg).pixelColor(30, 10);
    EXPECT_GT(right.red(), 245);
    EXPECT_GT(right.green(), 245);
    EXPECT_GT(right.blue(), 245);

    const auto tiff = Render::encode(image, Render::ImageType::tiff, 0.9, 2);
    ASSERT_TRUE(tiff);
    EXPECT_EQ(QImage::fromData(*tiff).size(), QSize(40, 20));
}

TEST(Render, resolutionRoundTrips)
{
    struct Case
    {
        Render::ImageType type;
        double scale;
        double pointWidth;
    };
    // The point width is the 2000 pixels divided by the scale, so 1.5 gives 1333.3. The scale
    // 1.0005 still expects 2000, where plain division would give about 1999: a scale that close to
    // 1 counts as 1.
    const Case cases[] = {
        { Render::ImageType::png, 1, 2000 },
        { Render::ImageType::png, 1.0005, 2000 },
        { Render::ImageType::png, 2, 1000 },
        { Render::ImageType::jpeg, 2, 1000 },
        { Render::ImageType::tiff, 2, 1000 },
        { Render::ImageType::png, 1.5, 2000 / 1.5 },
    };
    const QImage image = picture(2000, 10);
    for (const Case &c : cases) {
        SCOPED_TRACE(
            testing::Message() << Render::extension(c.type).toStdString() << " " << c.scale);
        const auto bytes = Render::encode(image, c.type, 0.9, c.scale);
        ASSERT_TRUE(bytes);
        const auto width = Render::pointWidth(*bytes);
        ASSERT_TRUE(width);
        EXPECT_NEAR(*width, c.pointWidth, 0.05);
    }
}

TEST(Render, orientationTurnsThePointWidthAndTheDecodedPicture)
{
    const QImage wide = picture(300, 100, QImage::Format_RGB32);
    const QByteArray upright = jpegWithOrientation(wide, 1, 144);
    const QByteArray turned = jpegWithOrientation(wide, 6, 144);
    // 300 pixels at 144 dpi are 150 points of 1/72 inch. Orientation 6 is a quarter turn, so the
    // stored height of 100 pixels becomes the width: 50 points.
    EXPECT_NEAR(*Render::pointWidth(upright), 150, 0.05);
    EXPECT_NEAR(*Render::pointWidth(turned), 50, 0.05);
    EXPECT_EQ(Render::decode(upright)->size(), QSize(300, 100));
    EXPECT_EQ(Render::decode(turned)->size(), QSize(100, 300));
}

TEST(Render, decodeRefusesBadInputWithoutCrashing)
{
    const QByteArray png = *Render::encode(picture(64, 64), Render::ImageType::png, 0.9, 1);

    // A PNG header claiming 100000 x 100000 pixels, with nothing behind it.
    QByteArray huge = png.left(33);
    const quint32 side = 100000;
    // Width and height are big-endian 32-bit numbers at bytes 16 and 20, behind the 8-byte
    // signature and the header chunk's length and type. 100000 is written as 00 01 86 A0.
    for (int offset : { 16, 20 }) {
        huge[offset] = char(side >> 24);
        huge[offset + 1] = char((side >> 16) & 0xff);
        huge[offset + 2] = char((side >> 8) & 0xff);
        huge[offset + 3] = char(side & 0xff);
    }

    // GIFs whose screen declares no size and whose one frame is over the editing size.
    const QByteArray gifs[] = {
        QByteArray::fromBase64("R0lGODlhAAAAAAAA/ywAAK8AAAcAYAAAXQAAAAAFAAYAAEA7"),
        QByteArray::fromBase64("R0lGODlhAHoAAAAAACwAAAAAXQAACwgGAAAAs5CXqAAAAAlwAAAABRAGACBAOw=="),
    };
    const QByteArray inputs[] = { QByteArray(), QByteArray("not a picture at all"), png.left(40),
        huge, QByteArray(1000, '\xff'), gifs[0], gifs[1] };
    for (const QByteArray &input : inputs) {
        const auto image = Render::decode(input);
        // Refusing the input and returning a picture within the limit are both accepted. The
        // product is taken in double because two int sides could overflow.
        if (image) {
            EXPECT_LE(double(image->width()) * image->height(), 40'000'000.0)
                << image->width() << " x " << image->height();
        }
        // The result is dropped on purpose: the call only has to return for every input.
        Render::pointWidth(input).value_or(0);
    }
    // The intact PNG must still decode, or a decoder that refuses everything would pass.
    EXPECT_EQ(Render::decode(png)->size(), QSize(64, 64));
}

TEST(Render, decodeShrinksLargePicturesToEditingSize)
{
    QImage big(9000, 4000, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    const auto jpeg = Render::encode(big, Render::ImageType::jpeg, 0.5, 1);
    ASSERT_TRUE(jpeg);
    const auto decoded = Render::decode(*jpeg);
    ASSERT_TRUE(decoded);
    // 8192 / 9000 is about 0.9102, and 4000 times that is 3640.9, which rounds to 3641.
    EXPECT_EQ(decoded->width(), 8192);
    EXPECT_EQ(decoded->height(), 3641);
}

TEST(Backdrop, colorsOfStyles)
{
    // A style may have two colours or one, and an unknown name falls back to white, so the list is
    // not empty even then.
    Backdrop b;
    EXPECT_EQ(b.colors(), (QStringList { QStringLiteral("1E3C72"), QStringLiteral("2A5298") }));
    b.style = QStringLiteral("navy");
    EXPECT_EQ(b.colors(), QStringList { QStringLiteral("0B1F4D") });
    b.style = QStringLiteral("nonexistent");
    EXPECT_EQ(b.colors(), QStringList { QStringLiteral("FFFFFF") });
    EXPECT_EQ(Backdrop::styles().size(), 7u);
    EXPECT_EQ(Backdrop::styles().front().name, QStringLiteral("Ocean"));
}
