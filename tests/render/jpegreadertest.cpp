#include "render/jpegreader.h"

#include "render/codec.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>

namespace {

// Asymmetric on both axes, with edges and smooth parts, so that a wrong turn, a wrong scale or
// wrong colours all show.
QImage scene(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(250, 240, 200));
    g.setColorAt(1, QColor(20, 60, 140));
    p.fillRect(image.rect(), g);
    p.fillRect(0, 0, w / 3, h / 5, QColor(200, 30, 30));
    p.fillRect(w / 2, h / 2, w / 5, h / 3, QColor(30, 160, 60));
    p.setPen(Qt::black);
    for (int x = 0; x < w; x += 37)
        p.drawLine(x, h - 40, x + 20, h - 5);
    return image;
}

QByteArray qtJpeg(const QImage &image, int dpi = 0)
{
    QImage copy = image;
    if (dpi > 0) {
        copy.setDotsPerMeterX(int(std::lround(dpi * 39.37007874015748)));
        copy.setDotsPerMeterY(int(std::lround(dpi * 39.37007874015748)));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.write(copy);
    return bytes;
}

QByteArray withOrientation(const QByteArray &jpeg, quint16 orientation)
{
    QByteArray tiff("II\x2a\x00\x08\x00\x00\x00", 8);
    tiff += QByteArray("\x01\x00", 2);
    tiff += QByteArray("\x12\x01\x03\x00\x01\x00\x00\x00", 8);
    tiff += char(orientation & 0xff);
    tiff += char(orientation >> 8);
    tiff += QByteArray(6, '\0');
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    const int length = exif.size() + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    return jpeg.left(2) + segment + exif + jpeg.mid(2);
}

// An Adobe CMYK JPEG (inverted values, as Photoshop writes them) of the scene, through libjpeg.
QByteArray cmykJpeg(const QImage &image)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    info.write_Adobe_marker = TRUE;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(image.width()) * 4);
    while (info.next_scanline < info.image_height) {
        const auto *in
            = reinterpret_cast<const QRgb *>(image.constScanLine(int(info.next_scanline)));
        for (int x = 0; x < image.width(); ++x) {
            const int r = qRed(in[x]), g = qGreen(in[x]), b = qBlue(in[x]);
            const int k = std::max({ r, g, b }); // inverted: 255 = no ink
            row[size_t(x) * 4] = uchar(k ? r * 255 / k : 0);
            row[size_t(x) * 4 + 1] = uchar(k ? g * 255 / k : 0);
            row[size_t(x) * 4 + 2] = uchar(k ? b * 255 / k : 0);
            row[size_t(x) * 4 + 3] = uchar(k);
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    QByteArray bytes(reinterpret_cast<const char *>(out), int(size));
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

// What Qt's reader makes of the bytes at `size` (before the orientation), upright.
QImage qtRead(const QByteArray &bytes, QSize size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setScaledSize(size);
    return reader.read();
}

double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

} // namespace

// The banded reader against Qt's reader on the same file at the same size: the same size, turn,
// resolution and colour space, and the same pixels but for the resampling.
TEST(JpegReader, readsAsQtsReaderDoes)
{
    const QImage picture = scene(640, 400);
    QImage inP3 = picture;
    inP3.setColorSpace(QColorSpace::DisplayP3);
    const QByteArray plain = qtJpeg(picture, 144);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QSize size;
    };
    const Case cases[] = {
        { "upright", plain, { 397, 248 } },
        { "exact eighth scale", plain, { 320, 200 } },
        { "exact odd eighth scale", plain, { 240, 150 } },
        { "just over half", plain, { 321, 201 } },
        { "whole size", plain, { 640, 400 } },
        { "mirrored", withOrientation(plain, 2), { 397, 248 } },
        { "half turn", withOrientation(plain, 3), { 397, 248 } },
        { "flipped", withOrientation(plain, 4), { 397, 248 } },
        { "flipped and turned", withOrientation(plain, 5), { 397, 248 } },
        { "quarter turn", withOrientation(plain, 6), { 397, 248 } },
        { "mirrored and turned", withOrientation(plain, 7), { 397, 248 } },
        { "three quarters", withOrientation(plain, 8), { 397, 248 } },
        { "grey", qtJpeg(picture.convertToFormat(QImage::Format_Grayscale8)), { 301, 188 } },
        { "ICC profile", qtJpeg(inP3), { 397, 248 } },
        { "CMYK", cmykJpeg(picture), { 397, 248 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage expected = qtRead(c.bytes, c.size);
        ASSERT_FALSE(expected.isNull());
        const auto read = Render::readJpeg(c.bytes, c.size);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->size(), expected.size());
        EXPECT_EQ(read->format(), QImage::Format_RGB32);
        EXPECT_EQ(read->dotsPerMeterX(), expected.dotsPerMeterX());
        EXPECT_EQ(read->colorSpace(), expected.colorSpace());
        if (read->size() == expected.size()) {
            EXPECT_LT(meanDifference(*read, expected), 3.0);
        }
    }
}

TEST(JpegReader, refusesWhatItCannotRead)
{
    const QByteArray plain = qtJpeg(scene(64, 40));
    EXPECT_FALSE(Render::readJpeg(plain.left(plain.size() / 3).left(200), { 32, 20 }));
    EXPECT_FALSE(Render::readJpeg(QByteArray("\xff\xd8\xff garbage", 12), { 32, 20 }));
    EXPECT_FALSE(Render::readJpeg(plain, { 65, 40 })); // larger than the file
    EXPECT_FALSE(Render::readJpeg(plain, { 0, 0 }));
    // Cut short inside the picture data: what there is, as Qt's reader gives it.
    const auto truncated = Render::readJpeg(plain.left(plain.size() * 2 / 3), { 32, 20 });
    if (truncated) {
        EXPECT_EQ(truncated->size(), QSize(32, 20));
    }
}

// decode() of a large JPEG goes through the banded reader and gives what Qt gives.
TEST(JpegReader, decodeUsesItForLargeFiles)
{
    const QImage picture = scene(9000, 4600);
    const QByteArray bytes = qtJpeg(picture);
    const auto decoded = Render::decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(8192, 4187));
    EXPECT_LT(meanDifference(*decoded, qtRead(bytes, decoded->size())), 3.0);
}

// A large file cut in its data, read with its rows averaged on a second thread: the rows before
// the end are the picture's, every row after the last one made is mid grey, and it says so.
TEST(JpegReader, largeFileCutShortIsFilledAfterWhatWasRead)
{
    const QImage picture = scene(3000, 2000);
    const QByteArray whole = qtJpeg(picture);
    const QSize size(2400, 1600);
    const Render::BandRead read
        = Render::readJpeg(whole.left(whole.size() / 2), size, Render::defaultJpegMemory);
    ASSERT_TRUE(read.image);
    EXPECT_TRUE(read.cutShort);
    ASSERT_EQ(read.image->size(), size);
    const QImage expected = qtRead(whole, size);
    int firstGrey = size.height();
    for (int y = size.height() - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(read.image->constScanLine(y));
        if (!std::all_of(row, row + size.width(), [](QRgb p) { return p == 0xff808080u; }))
            break;
        firstGrey = y;
    }
    // About half the rows are read; a band of rows or so where the data ends may be neither.
    EXPECT_GT(firstGrey, size.height() / 4);
    EXPECT_LT(firstGrey, size.height() * 3 / 4);
    const int readRows = firstGrey - 40;
    ASSERT_GT(readRows, 0);
    EXPECT_LT(meanDifference(read.image->copy(0, 0, size.width(), readRows),
                  expected.copy(0, 0, size.width(), readRows)),
        3.0);
}
