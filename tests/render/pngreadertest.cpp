/*
 * Holds Render::readPng, Render::decode and Render::decodePicture to what Qt's own PNG reader
 * gives for the same bytes. Generated pictures are encoded by the project's writer or by Qt's,
 * read both ways, and compared in size, format, resolution, colour space and pixels. Files that
 * readPng must refuse are then passed to decodePicture, which must still match Qt, apart from one
 * cut file whose rows are all there. The last test follows the memory of a spare picture handed to
 * readPng.
 */
#include "render/pngreader.h"

#include "render/codec.h"
#include "render/pngwriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Smooth parts, edges and noise, so that the writer picks every row filter somewhere.
QImage scene(int w, int h, bool seeThrough)
{
    QImage image(w, h, QImage::Format_ARGB32);
    // The fixed seed gives the same picture for the same arguments on each call.
    QRandomGenerator noise(7);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Every third band of eight rows is noise: rows 16 to 23, 40 to 47 and so on. In the
            // other bands the values climb steadily and drop sharply where they wrap at 256.
            const bool rough = (y / 8) % 3 == 2;
            const int v = rough ? int(noise.bounded(256)) : (x * 5 + y * 3) & 0xff;
            // Only columns right of the middle vary in alpha. With a width of 203 they start at x
            // = 102, where row 0 has alpha 918 & 255 = 150.
            const int alpha = seeThrough && x > w / 2 ? (x * 9 + y) & 0xff : 255;
            row[x] = qRgba(v, (x * y) & 0xff, 255 - ((x * 3) & 0xff), alpha);
        }
    }
    return image;
}

QByteArray qtPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

QByteArray ourPng(const QImage &image, int dpi = 0)
{
    // PNG stores dots per metre, so 144 dpi becomes 5669.29, rounded to 5669. Without a dpi, 0 is
    // passed on and no resolution is asked for.
    return *Render::pngBytes(image, dpi > 0 ? int(std::lround(dpi * 39.37007874015748)) : 0);
}

// What decode() made of PNG files with Qt's reader alone.
QImage qtRead(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImage image = QImageReader(&buffer, "png").read();
    // Pictures with straight alpha are premultiplied to match the format expected of the project's
    // reader. A failed read gives a null picture, which passes through unchanged.
    if (image.format() == QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

void expectSame(const QImage &read, const QImage &expected)
{
    // A size mismatch ends only this helper, not the test that called it.
    ASSERT_EQ(read.size(), expected.size());
    EXPECT_EQ(read.format(), expected.format());
    // QImage's equality ignores the resolution, so it needs checks of its own.
    EXPECT_EQ(read.dotsPerMeterX(), expected.dotsPerMeterX());
    EXPECT_EQ(read.dotsPerMeterY(), expected.dotsPerMeterY());
    EXPECT_EQ(read.colorSpace(), expected.colorSpace());
    EXPECT_TRUE(read == expected);
}

} // namespace

// The same pixels, format, resolution and colour space as Qt's reader, whoever wrote the file.
TEST(PngReader, readsAsQtsReaderDoes)
{
    QImage inP3 = scene(64, 40, false);
    inP3.setColorSpace(QColorSpace::DisplayP3);
    QImage inSrgb = scene(64, 40, false);
    inSrgb.setColorSpace(QColorSpace::SRgb);
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // scene() makes ARGB32 pictures, which Qt's writer stores with an alpha channel even when they
    // are opaque. The conversion to RGB32 is what makes it write an opaque file.
    const Case cases[] = {
        { "opaque, ours, 144 dpi", ourPng(scene(301, 97, false), 144) },
        { "see-through, ours", ourPng(scene(203, 64, true)) },
        { "opaque, Qt's writer",
            qtPng(scene(300, 200, false).convertToFormat(QImage::Format_RGB32)) },
        { "see-through, Qt's writer", qtPng(scene(129, 77, true)) },
        { "one pixel", ourPng(scene(1, 1, false)) },
        { "one column", ourPng(scene(1, 50, false)) },
        { "ICC profile", ourPng(inP3) },
        { "sRGB profile", ourPng(inSrgb) },
        { "Qt's writer with a profile", qtPng(inP3) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = Render::readPng(c.bytes);
        ASSERT_TRUE(read);
        expectSame(*read, qtRead(c.bytes));
        // decode() has to agree as well, so that its callers get the same picture whichever reader
        // did the work.
        const auto decoded = Render::decode(c.bytes);
        ASSERT_TRUE(decoded);
        expectSame(*decoded, qtRead(c.bytes));
    }
}

// Kinds this reader leaves to Qt's, and damage: nothing here, and decode() still gives what Qt's
// reader gives.
TEST(PngReader, leavesOtherKindsAndDamageToQtsReader)
{
    const QByteArray good = ourPng(scene(120, 90, false));
    QByteArray badChecksum = good;
    // XOR with a constant other than zero changes the byte whatever its value was, so the stored
    // checksum no longer fits.
    badChecksum[badChecksum.size() / 2] = char(badChecksum[badChecksum.size() / 2] ^ 0x55);
    QImage grey = scene(40, 30, false).convertToFormat(QImage::Format_Grayscale8);
    QImage indexed = scene(40, 30, false).convertToFormat(QImage::Format_Indexed8);
    QImage deep = scene(40, 30, true).convertToFormat(QImage::Format_RGBA64);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        // Read although Qt's reader gives nothing: all rows are there, and the file is reported
        // as cut short.
        bool allRowsThere = false;
    };
    // The last 12 bytes are the IEND chunk: 4 of length, 4 of type and 4 of checksum, with no
    // data. Dropping them loses no rows, whereas cutting at two thirds does. The length of 15 in
    // the last case is the 8 signature bytes plus 7 letters.
    const Case cases[] = {
        { "bad checksum", badChecksum },
        { "cut short", good.left(good.size() * 2 / 3) },
        { "no end", good.left(good.size() - 12), true },
        { "grey", qtPng(grey) },
        { "palette", qtPng(indexed) },
        { "16 bits", qtPng(deep) },
        { "not a PNG", QByteArray("\x89PNG\r\n\x1a\nnothing", 15) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Render::readPng(c.bytes));
        const Render::Decoded read = Render::decodePicture(c.bytes);
        const auto &decoded = read.image;
        if (c.allRowsThere) {
            ASSERT_TRUE(decoded);
            EXPECT_TRUE(read.cutShort);
            // Qt gives nothing for the cut file, so the whole file it came from serves as the
            // reference.
            EXPECT_TRUE(*decoded == qtRead(good).convertToFormat(QImage::Format_RGB32));
            continue;
        }
        const QImage expected = qtRead(c.bytes);
        // Where Qt fails too, there must be no picture at all rather than an empty one.
        EXPECT_EQ(decoded.has_value(), !expected.isNull());
        if (decoded && !expected.isNull()) {
            // QImage's equality is false for differing formats, so Qt's grey, palette and 16-bit
            // pictures are first converted to one of these two 32-bit formats.
            const QImage::Format format = expected.hasAlphaChannel()
                ? QImage::Format_ARGB32_Premultiplied
                : QImage::Format_RGB32;
            EXPECT_TRUE(*decoded == expected.convertToFormat(format));
        }
    }
}

// A spare picture of the same size is written over, unless someone else still holds it.
TEST(PngReader, writesIntoASparePictureNobodyElseHolds)
{
    const QImage first = scene(80, 50, false).convertToFormat(QImage::Format_RGB32);
    // Mirroring makes the pixels differ from the first picture, and only this file carries a
    // resolution, so anything left over from the spare would show.
    const QByteArray second = ourPng(scene(80, 50, false).mirrored(true, true), 144);

    QImage spare = *Render::readPng(ourPng(first));
    const uchar *memory = spare.constBits();
    // Moving hands over the only reference to the pixels, which is what allows them to be written
    // over.
    const auto reused = Render::readPng(second, std::move(spare));
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->constBits(), memory);
    expectSame(*reused, qtRead(second));

    const QImage held = *Render::readPng(ourPng(first));
    // Passing `held` by copy leaves two pictures sharing the same pixels, so the reader has to
    // allocate new memory and leave the old values alone.
    const auto fresh = Render::readPng(second, held);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->constBits(), held.constBits());
    EXPECT_TRUE(held == first);
    expectSame(*fresh, qtRead(second));

    // One column too wide: the result must have the file's 80 × 50, not the spare's size.
    const auto otherSize = Render::readPng(second, QImage(81, 50, QImage::Format_RGB32));
    ASSERT_TRUE(otherSize);
    expectSame(*otherSize, qtRead(second));
}
