// Small files that declare huge pictures ("bombs"), made here: each is either refused from its
// header or read straight to the editing size, and never held at its full size on the way.
#include "render/codec.h"
#include "render/log.h"
#include "render/picturefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

namespace {

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// The zlib stream of `count` zero bytes, made without holding them.
QByteArray zlibOfZeros(qsizetype count)
{
    z_stream z {};
    deflateInit(&z, 9);
    static const QByteArray zeros(1 << 16, '\0');
    QByteArray out;
    char buffer[1 << 14];
    int flush = Z_NO_FLUSH;
    do {
        if (z.avail_in == 0 && flush == Z_NO_FLUSH) {
            const qsizetype n = std::min<qsizetype>(count, zeros.size());
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
            z.avail_in = uInt(n);
            count -= n;
            if (count == 0)
                flush = Z_FINISH;
        }
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        deflate(&z, flush);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    } while (!(flush == Z_FINISH && z.avail_out != 0));
    deflateEnd(&z);
    return out;
}

QByteArray pngChunk(const char *type, const QByteArray &body)
{
    const QByteArray typed = QByteArray(type, 4) + body;
    return be32(quint32(body.size())) + typed
        + be32(quint32(
            crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
}

// The chunks of a PNG of zero rows, without the signature: `depth` bits a sample of `color`.
QByteArray pngBody(int w, int h, int depth, int color, int interlace = 0)
{
    const int samples = color == 2 ? 3 : (color == 6 ? 4 : 1);
    const qsizetype rowBytes = (qsizetype(w) * depth * samples + 7) / 8;
    // Interlaced data is a little longer than plain; zero rows of either decode to black.
    const qsizetype rows = interlace ? h + h / 2 + 8 : h;
    QByteArray ihdr = be32(quint32(w)) + be32(quint32(h));
    ihdr += char(depth);
    ihdr += char(color);
    ihdr += QByteArray(2, '\0');
    ihdr += char(interlace);
    return pngChunk("IHDR", ihdr) + pngChunk("IDAT", zlibOfZeros((rowBytes + 1) * rows))
        + pngChunk("IEND", {});
}

QByteArray png(int w, int h, int depth, int color, int interlace = 0)
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngBody(w, h, depth, color, interlace);
}

QByteArray gif(int w, int h)
{
    QByteArray b("GIF89a");
    b += le16(quint16(w)) + le16(quint16(h)) + QByteArray(3, '\0');
    b += char(0x2c);
    b += le16(0) + le16(0) + le16(quint16(w)) + le16(quint16(h));
    b += QByteArray("\0\x02\x02\x4c\x01\x00\x3b", 7);
    return b;
}

QByteArray rleBmp(int w, int h)
{
    const QByteArray palette(256 * 4, '\0');
    QByteArray info = le32(40) + le32(quint32(w)) + le32(quint32(h)) + le16(1) + le16(8) + le32(1)
        + le32(2) + le32(2835) + le32(2835) + le32(256) + le32(0);
    const QByteArray data("\x00\x01", 2); // end of bitmap
    const quint32 offset = 14 + 40 + quint32(palette.size());
    return "BM" + le32(offset + quint32(data.size())) + le32(0) + le32(offset) + info + palette
        + data;
}

QByteArray mng(int w, int h)
{
    QByteArray mhdr = be32(quint32(w)) + be32(quint32(h)) + be32(1) + QByteArray(16, '\0');
    return QByteArray("\x8aMNG\r\n\x1a\n", 8) + pngChunk("MHDR", mhdr) + pngBody(w, h, 1, 0)
        + pngChunk("MEND", {});
}

// A one-bit TIFF in one deflated strip.
QByteArray tiff(int w, int h)
{
    const QByteArray strip = zlibOfZeros(qsizetype((w + 7) / 8) * h);
    struct Entry
    {
        quint16 tag, type;
        quint32 value;
    };
    const Entry entries[] = { { 256, 4, quint32(w) }, { 257, 4, quint32(h) }, { 258, 3, 1 },
        { 259, 3, 8 }, { 262, 3, 1 }, { 273, 4, 8 }, { 277, 3, 1 }, { 278, 4, quint32(h) },
        { 279, 4, quint32(strip.size()) } };
    QByteArray b = QByteArray("II*\0", 4) + le32(8 + quint32(strip.size())) + strip;
    b += le16(quint16(std::size(entries)));
    for (const Entry &e : entries)
        b += le16(e.tag) + le16(e.type) + le32(1)
            + (e.type == 3 ? le16(quint16(e.value)) + le16(0) : le32(e.value));
    return b + le32(0);
}

QByteArray xbm(int w, int h)
{
    return QStringLiteral(
        "#define b_width %1\n#define b_height %2\nstatic char b_bits[] = {0x00};\n")
        .arg(w)
        .arg(h)
        .toLatin1();
}

// A lossless WebP of one colour: every prefix code has a single symbol, so the picture data
// takes no bits at all, however large the picture.
QByteArray webp(int w, int h)
{
    quint64 bits = 0;
    int count = 0;
    const auto put = [&](quint64 value, int n) {
        bits |= value << count;
        count += n;
    };
    put(0x2f, 8);
    put(quint64(w - 1), 14);
    put(quint64(h - 1), 14);
    put(0, 4); // no alpha, version 0
    put(0, 3); // no transform, no colour cache, no meta prefix codes
    for (const int symbol : { 0, 0, 0, 255, 0 }) {
        put(1, 1); // simple code
        put(0, 1); // one symbol
        if (symbol < 2) {
            put(0, 1);
            put(quint64(symbol), 1);
        } else {
            put(1, 1);
            put(quint64(symbol), 8);
        }
    }
    QByteArray vp8l;
    for (int i = 0; i < (count + 7) / 8; ++i)
        vp8l += char((bits >> (8 * i)) & 0xff);
    const quint32 length = quint32(vp8l.size());
    if (vp8l.size() % 2)
        vp8l += '\0';
    const QByteArray body = "WEBPVP8L" + le32(length) + vp8l;
    return "RIFF" + le32(quint32(body.size())) + body;
}

QByteArray smallJpeg(int w = 16, int h = 16)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.write(image);
    return bytes;
}

// A small JPEG whose frame header is made to declare `w` x `h`: its data ends long before.
QByteArray jpegDeclaring(int w, int h)
{
    QByteArray b = smallJpeg();
    qsizetype at = 2;
    while (at + 9 < b.size()) {
        const uchar marker = uchar(b[at + 1]);
        if (marker == 0xc0 || marker == 0xc1 || marker == 0xc2) {
            qToBigEndian(quint16(h), b.data() + at + 5);
            qToBigEndian(quint16(w), b.data() + at + 7);
            break;
        }
        at += 2 + qFromBigEndian<quint16>(b.constData() + at + 2);
    }
    return b;
}

struct BombCase
{
    const char *name;
    QByteArray bytes;
    QSize declared;
    // Read to the editing size (true) or refused (false), as too large where the plugin tells.
    bool read;
};

} // namespace

TEST(Bombs, areRefusedOrReadStraightToTheEditingSize)
{
    const QSize huge(10000, 10000);
    const QSize gifSize(9999, 9999);
    const BombCase cases[] = {
        { "1-bit PNG", png(10000, 10000, 1, 0), huge, true },
        { "interlaced 1-bit PNG", png(10000, 10000, 1, 0, 1), huge, false },
        { "GIF", gif(9999, 9999), gifSize, false },
        { "RLE BMP", rleBmp(10000, 10000), huge, false },
        { "JPEG cut short", jpegDeclaring(10000, 10000), huge, true },
        { "MNG", mng(9999, 9999), gifSize, false },
        // Qt's plugin decodes it at four bytes a pixel, over the memory allowed.
        { "1-bit TIFF", tiff(10000, 10000), huge, false },
        { "XBM", xbm(10000, 10000), huge, false },
        { "WebP", webp(10000, 10000), huge, false },
    };
    for (const BombCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 64 * 1024);
        const Render::Decoded decoded = Render::decodePicture(c.bytes);
        const double full = double(c.declared.width()) * c.declared.height() * 4;
        // Never the whole picture at four bytes a pixel, nor half of it.
        EXPECT_LT(double(decoded.heldBytes), full / 2);
        if (c.read) {
            ASSERT_TRUE(decoded.image);
            EXPECT_EQ(decoded.image->size(), Render::editingSize(c.declared));
        } else {
            EXPECT_FALSE(decoded.image);
            EXPECT_NE(decoded.problem, Render::DecodeProblem::none);
        }
    }
}

// Within the limits the same formats still open: the limits are on what files declare.
TEST(Bombs, picturesOfScreenSizeStillOpen)
{
    const BombCase cases[] = {
        { "1-bit PNG", png(2880, 1800, 1, 0), { 2880, 1800 }, true },
        { "interlaced PNG", png(2880, 1800, 8, 2, 1), { 2880, 1800 }, true },
        { "GIF", gif(2880, 1800), { 2880, 1800 }, true },
        { "RLE BMP", rleBmp(2880, 1800), { 2880, 1800 }, true },
        { "MNG", mng(640, 480), { 640, 480 }, true },
        { "XBM", xbm(640, 480), { 640, 480 }, true },
        { "1-bit TIFF", tiff(2880, 1800), { 2880, 1800 }, true },
        { "WebP", webp(2880, 1800), { 2880, 1800 }, true },
        { "grey PNG over the editing size", png(9000, 5000, 8, 0), { 9000, 5000 }, true },
        { "interlaced PNG over the editing size", png(8400, 5000, 1, 0, 1), { 8400, 5000 }, true },
    };
    for (const BombCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Render::Decoded decoded = Render::decodePicture(c.bytes);
        ASSERT_TRUE(decoded.image) << decoded.reason().toStdString();
        EXPECT_EQ(decoded.image->size(), Render::editingSize(c.declared));
        EXPECT_FALSE(decoded.cutShort);
    }
}

// Data that ends early gives what is there and says so; a JPEG's rows past the end are filled
// rather than made up at full cost.
TEST(Bombs, filesCutShortSaySo)
{
    const QByteArray whole = png(300, 200, 8, 2);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool picture;
    };
    const Case cases[] = {
        { "JPEG declaring more than it holds", jpegDeclaring(3000, 2000), true },
        { "JPEG cut in its data", smallJpeg(64, 64).left(smallJpeg(64, 64).size() * 2 / 3), true },
        { "PNG cut in its data", png(2000, 1500, 8, 6).left(300), false },
        { "PNG cut in its header", whole.left(40), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Render::Decoded decoded = Render::decodePicture(c.bytes);
        EXPECT_TRUE(decoded.cutShort);
        EXPECT_EQ(bool(decoded.image), c.picture);
        EXPECT_EQ(decoded.reason(), QStringLiteral("The file is cut short"));
    }
    const Render::Decoded fine = Render::decodePicture(whole);
    EXPECT_FALSE(fine.cutShort);
    EXPECT_TRUE(fine.reason().isEmpty());
}

// A decode told to stop gives up at its next band and says why.
TEST(Bombs, decodesStopWhenAsked)
{
    std::atomic_bool stop { true };
    Render::DecodeLimits limits;
    limits.stop = &stop;
    for (const QByteArray &bytes : { png(10000, 10000, 1, 0), jpegDeclaring(10000, 10000) }) {
        const Render::Decoded decoded = Render::decodePicture(bytes, {}, limits);
        EXPECT_FALSE(decoded.image);
        EXPECT_EQ(decoded.problem, Render::DecodeProblem::cancelled);
    }
}

// A file's start decides: 400 MB of zeros is refused after its first bytes, and a header that
// declares too many pixels before the rest is read.
TEST(Bombs, headerIsCheckedBeforeTheWholeFileIsRead)
{
    QTemporaryDir dir;
    const QString zeros = dir.filePath(QStringLiteral("zeros.png"));
    {
        QFile file(zeros);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(400) << 20)); // sparse: no disk is written
    }
    const Render::FileBytes read = Render::readRegularFile(zeros);
    EXPECT_FALSE(read.bytes);
    EXPECT_EQ(read.problem, QStringLiteral("Not a picture file"));

    const QString tooLarge = dir.filePath(QStringLiteral("large.png"));
    {
        QFile file(tooLarge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png(20000, 20000, 1, 0).left(33));
        ASSERT_TRUE(file.resize(qint64(300) << 20));
    }
    const Render::FileBytes large = Render::readRegularFile(tooLarge);
    EXPECT_FALSE(large.bytes);
    EXPECT_EQ(large.problem, QStringLiteral("The picture is too large to open"));

    const QString fine = dir.filePath(QStringLiteral("fine.gif"));
    {
        QFile file(fine);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(gif(30, 20));
    }
    EXPECT_TRUE(Render::readRegularFile(fine).bytes);
}

namespace {

QStringList *captured = nullptr;

void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (captured)
        captured->append(QString::fromLatin1(context.category) + QLatin1Char(' ') + message);
}

} // namespace

// What the picture libraries say about a bad file is logged under vimbrel.render (debug), not
// passed on to the handler that prints to stderr.
TEST(Bombs, libraryMessagesStayOffStderr)
{
    QStringList messages;
    captured = &messages;
    const QtMessageHandler before = qInstallMessageHandler(capture);
    Render::routeLibraryMessages();

    QByteArray badTiff = tiff(64, 64);
    badTiff[badTiff.size() - 20] = '\x7f'; // a damaged directory entry
    QByteArray tiffBadOffset = tiff(64, 64);
    tiffBadOffset[4] = '\x7f'; // its directory is beyond the end
    const QByteArray badPng = png(64, 64, 8, 2).replace("IDAT", "IDAt");
    QByteArray badHeader = png(64, 64, 8, 2);
    badHeader[20] = '\x7f'; // the header's checksum no longer matches

    // What the libraries print themselves, past Qt's handler, lands in a file instead of stderr.
    QTemporaryDir dir;
    const QString errors = dir.filePath(QStringLiteral("stderr"));
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int file = ::open(QFile::encodeName(errors).constData(), O_WRONLY | O_CREAT, 0600);
    ::dup2(file, 2);
    for (const QByteArray &bytes :
        { badTiff, tiffBadOffset, badPng, badHeader, smallJpeg().left(200), gif(2, 2).left(20) }) {
        (void)Render::decodePicture(bytes);
        (void)Render::pointWidth(bytes);
        (void)Render::declaredSize(bytes);
    }
    qWarning("a message of the program's own");
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    QFile printed(errors);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_EQ(printed.readAll(), QByteArray());

    qInstallMessageHandler(before);
    captured = nullptr;
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QStringLiteral("default a message of the program's own"));
    for (const QString &m : messages) {
        EXPECT_FALSE(m.contains(QLatin1String("libpng"), Qt::CaseInsensitive)) << m.toStdString();
        EXPECT_FALSE(m.startsWith(QLatin1String("qt.gui.imageio"))) << m.toStdString();
        EXPECT_FALSE(m.startsWith(QLatin1String("qt.imageformats"))) << m.toStdString();
        EXPECT_FALSE(m.contains(QLatin1String("TIFF"))) << m.toStdString();
    }
}

// A TIFF may give its width as a fraction: below one pixel it is no size at all, and no width in
// points (found by fuzz_picture).
TEST(Bombs, aTiffWidthBelowOnePixelIsNoSize)
{
    QByteArray b = QByteArray("II*\0", 4) + le32(8) + le16(2);
    b += le16(256) + le16(5) + le32(1) + le32(8 + 2 + 2 * 12 + 4); // width: a rational
    b += le16(257) + le16(3) + le32(1) + le16(6) + le16(0);
    b += le32(0) + le32(1) + le32(2); // no next directory; 1/2
    const auto header = Render::pictureHeader(b);
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->size.isValid() && header->size.width() > 0);
    EXPECT_FALSE(Render::pointWidth(b));
}
