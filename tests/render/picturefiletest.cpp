#include "render/picturefile.h"

#include "render/codec.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QByteArray be16(unsigned v)
{
    QByteArray b;
    b.append(char(v >> 8)).append(char(v & 0xff));
    return b;
}

QByteArray be32(quint32 v)
{
    return be16(v >> 16) + be16(v & 0xffff);
}

// One IFD entry of a big-endian TIFF structure; `value` is in place (SHORT, LONG) or an offset.
struct Entry
{
    unsigned tag;
    unsigned type; // 3 SHORT, 4 LONG, 5 RATIONAL
    quint32 value; // SHORT / LONG value; for RATIONAL the numerator
    quint32 denominator = 1;
};

// A big-endian TIFF structure with one directory, rationals stored after it.
QByteArray tiff(const std::vector<Entry> &entries)
{
    QByteArray out = QByteArray("MM") + be16(42) + be32(8);
    const quint32 after = 8 + 2 + 12 * quint32(entries.size()) + 4;
    QByteArray rationals;
    out += be16(unsigned(entries.size()));
    for (const Entry &e : entries) {
        out += be16(e.tag) + be16(e.type) + be32(1);
        if (e.type == 3)
            out += be16(e.value) + be16(0);
        else if (e.type == 4)
            out += be32(e.value);
        else {
            out += be32(after + quint32(rationals.size()));
            rationals += be32(e.value) + be32(e.denominator);
        }
    }
    out += be32(0);
    return out + rationals;
}

// A baseline JPEG of w x h with the given JFIF density (units 0: aspect only) and, when given,
// an Exif segment holding `exif` entries.
QByteArray jpeg(int w, int h, int units, int density, const std::vector<Entry> &exif = {})
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(image);
    // Qt writes SOI, then the JFIF APP0: units at 13, densities at 14 and 16.
    EXPECT_EQ(bytes.mid(6, 5), QByteArray("JFIF\0", 5));
    bytes[13] = char(units);
    bytes.replace(14, 2, be16(unsigned(density)));
    bytes.replace(16, 2, be16(unsigned(density)));
    if (!exif.empty()) {
        const QByteArray body = QByteArray("Exif\0\0", 6) + tiff(exif);
        bytes.insert(20, QByteArray("\xff\xe1", 2) + be16(unsigned(body.size() + 2)) + body);
    }
    return bytes;
}

QByteArray png(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    return *Render::encode(image, Render::ImageType::png, 0.9, 1);
}

// A PNG with a pHYs chunk (CRC left zero: Qt does not check ancillary CRCs strictly).
QByteArray pngWithPhys(int w, int h, quint32 x, quint32 y, char unit = 1)
{
    const QByteArray plain = png(w, h);
    const QByteArray chunk = be32(9) + "pHYs" + be32(x) + be32(y) + QByteArray(1, unit) + be32(0);
    return plain.left(33) + chunk + plain.mid(33);
}

// A GIF of the given logical screen holding one 1 x 1 frame at (left, top).
QByteArray gif(unsigned screenW, unsigned screenH, unsigned left = 0, unsigned top = 0,
    unsigned frameW = 1, unsigned frameH = 1)
{
    const auto le16 = [](unsigned v) {
        QByteArray b;
        b.append(char(v & 0xff)).append(char(v >> 8));
        return b;
    };
    QByteArray b = QByteArray("GIF89a") + le16(screenW) + le16(screenH) + QByteArray("\0\0\0", 3);
    b += QByteArray(1, '\x2c') + le16(left) + le16(top) + le16(frameW) + le16(frameH);
    b += QByteArray("\0\x02\x02\x44\x01\0\x3b", 7);
    return b;
}

QString writeFile(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(PictureHeader, declaredResolutionGivesThePointWidth)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        double pointWidth;
    };
    const Case cases[] = {
        // Files that declare nothing are 72 dpi: point width = pixel width.
        { "JPEG, JFIF aspect only", jpeg(800, 100, 0, 1), 800 },
        { "JPEG, JFIF 144 dpi", jpeg(800, 100, 1, 144), 400 },
        { "JPEG, JFIF 57 dots per cm", jpeg(800, 100, 2, 57), 800 * 72 / (57 * 2.54) },
        { "JPEG, Exif 144 dpi", jpeg(800, 100, 0, 1, { { 282, 5, 144 }, { 283, 5, 144 } }), 400 },
        { "JPEG, Exif in centimetres",
            jpeg(800, 100, 0, 1,
                { { 282, 5, 566929, 10000 }, { 283, 5, 566929, 10000 }, { 296, 3, 3 } }),
            400 },
        { "JPEG, Exif without a unit",
            jpeg(800, 100, 0, 1, { { 282, 5, 144 }, { 283, 5, 144 }, { 296, 3, 1 } }), 800 },
        { "JPEG, Exif resolution over zero",
            jpeg(800, 100, 0, 1, { { 282, 5, 144, 0 }, { 283, 5, 144, 0 } }), 800 },
        // Turned a quarter: the height and the vertical resolution.
        { "JPEG turned, 144 across and 72 down",
            jpeg(2000, 1000, 0, 1, { { 274, 3, 6 }, { 282, 5, 144 }, { 283, 5, 72 } }), 1000 },
        { "JPEG turned (8), 72 across and 144 down",
            jpeg(2000, 1000, 0, 1, { { 274, 3, 8 }, { 282, 5, 72 }, { 283, 5, 144 } }), 500 },
        { "JPEG flipped (2) is not turned",
            jpeg(2000, 1000, 0, 1, { { 274, 3, 2 }, { 282, 5, 144 }, { 283, 5, 72 } }), 1000 },
        { "PNG without pHYs", png(300, 20), 300 },
        { "PNG 144 dpi", pngWithPhys(300, 20, 5669, 5669), 150 },
        { "PNG pHYs aspect only", pngWithPhys(300, 20, 5669, 5669, 0), 300 },
        { "PNG pHYs 4294967295", pngWithPhys(300, 20, 4294967295u, 4294967295u), 300 },
        { "PNG pHYs zero", pngWithPhys(300, 20, 0, 0), 300 },
        { "TIFF without resolution", tiff({ { 256, 3, 640 }, { 257, 3, 480 } }), 640 },
        { "TIFF 300 dpi",
            tiff({ { 256, 4, 600 }, { 257, 4, 480 }, { 282, 5, 300 }, { 283, 5, 300 } }), 144 },
        { "GIF", gif(320, 200), 320 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto width = Render::pointWidth(c.bytes);
        ASSERT_TRUE(width);
        EXPECT_NEAR(*width, c.pointWidth, 0.05);
    }
}

TEST(PictureHeader, readsSizeAndOrientationWithoutDecoding)
{
    const auto header = Render::pictureHeader(
        jpeg(64, 32, 1, 96, { { 274, 3, 6 }, { 282, 5, 144 }, { 283, 5, 72 } }));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->size, QSize(64, 32));
    EXPECT_EQ(header->orientation, 6);
    EXPECT_EQ(header->dpiX, 96) << "a JFIF density in inches wins over Exif";
    EXPECT_FALSE(Render::pictureHeader(QByteArray("BM not handled here")));
    // Damaged headers end the reading without a crash.
    const QByteArray good = jpeg(64, 32, 0, 1, { { 282, 5, 144 }, { 283, 5, 144 } });
    for (qsizetype cut = 0; cut < good.size() && cut < 200; ++cut)
        (void)Render::pictureHeader(good.left(cut));
}

TEST(PictureHeader, picturesDeclaringTooManyPixelsAreRefusedAtOnce)
{
    QByteArray hugePng = png(64, 64);
    hugePng.replace(16, 4, be32(100000));
    hugePng.replace(20, 4, be32(100000));
    const QByteArray inputs[] = {
        gif(11000, 11000),
        gif(65535, 2047),
        gif(0, 0, 0, 0, 11000, 11000), // a screen of 0 takes the frame's extent
        gif(100, 100, 60000, 60000, 2000, 2000), // a frame far outside a small screen
        hugePng,
        tiff({ { 256, 4, 100000 }, { 257, 4, 100000 } }),
    };
    for (const QByteArray &input : inputs) {
        SCOPED_TRACE(input.left(12).toHex().toStdString());
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(Render::decode(input));
        // Not a timing check: far under a second means no decode was attempted at all.
        EXPECT_LT(timer.elapsed(), 2000);
    }
    EXPECT_TRUE(Render::decode(gif(300, 200)));
    EXPECT_EQ(
        Render::decode(pngWithPhys(300, 20, 4294967295u, 4294967295u))->size(), QSize(300, 20));
}

TEST(PictureFile, readsOnlyRegularFilesOfBoundedSize)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const QString picture = writeFile(d, QStringLiteral("ok picture é.png"), png(40, 30));
    const QString empty = writeFile(d, QStringLiteral("empty.png"), {});
    const QString truncated = writeFile(d, QStringLiteral("-cut.png"), png(40, 30).left(50));
    const QString fifo = d.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case
    {
        QString path;
        bool picture;
        const char *problem;
    };
    const Case cases[] = {
        { picture, true, "" },
        { empty, false, "empty" },
        { truncated, false, "cut short" },
        { d.filePath(QStringLiteral("missing.png")), false, "No such file" },
        { dir.path(), false, "Is a directory" },
        { fifo, false, "Not a regular file" }, // would block for ever if opened
        { QStringLiteral("/dev/zero"), false, "Not a regular file" },
        { QString(), false, "No such file" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const Render::PictureRead read = Render::readPicture(c.path);
        EXPECT_EQ(bool(read.picture), c.picture);
        EXPECT_TRUE(read.problem.contains(QLatin1String(c.problem))) << read.problem.toStdString();
    }
    EXPECT_EQ(Render::readPicture(picture).picture->image.size(), QSize(40, 30));
    EXPECT_EQ(*Render::readPicture(picture).picture->pointWidth, 40);

    EXPECT_TRUE(Render::readRegularFile(picture, 5000).bytes);
    const Render::FileBytes capped = Render::readRegularFile(picture, 10);
    EXPECT_FALSE(capped.bytes);
    EXPECT_TRUE(capped.problem.startsWith(QLatin1String("Larger than")));
}

TEST(PictureFile, readsApartFromTheGlobalPool)
{
    QTemporaryDir dir;
    const QString picture = writeFile(QDir(dir.path()), QStringLiteral("a.png"), png(8, 8));
    auto future = Render::runApart([picture] { return Render::readPicture(picture); });
    future.waitForFinished();
    ASSERT_TRUE(future.result().picture);
    EXPECT_EQ(future.result().picture->image.size(), QSize(8, 8));
}

TEST(PictureFile, savesAtomicallyOntoRegularFilesOnly)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const auto names = [&] { return d.entryList(QDir::Files | QDir::Hidden | QDir::System); };
    const auto contents = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? std::optional(f.readAll()) : std::nullopt;
    };

    // A new name: the contents, nothing else left in the folder.
    const QString path = d.filePath(QStringLiteral("out file ü.png"));
    EXPECT_TRUE(Render::saveFile(path, "first").ok());
    EXPECT_EQ(names(), QStringList { QStringLiteral("out file ü.png") });

    // Replacing keeps the file's own permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    EXPECT_TRUE(Render::saveFile(path, "second").ok());
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(contents(path), QByteArray("second"));

    // Without replacing, an existing name is refused and kept.
    const Render::Saved kept = Render::saveFile(path, "third", { 0600, false });
    EXPECT_EQ(kept.error, EEXIST);
    EXPECT_EQ(contents(path), QByteArray("second"));

    // A link is followed: the file it points to gets the contents, the link stays.
    const QString link = d.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_TRUE(Render::saveFile(link, "through the link").ok());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(path), QByteArray("through the link"));

    // A named pipe or a folder is never replaced.
    const QString fifo = d.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Render::Saved onPipe = Render::saveFile(fifo, "x");
    EXPECT_FALSE(onPipe.ok());
    EXPECT_EQ(onPipe.problem, QStringLiteral("Not a regular file"));
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_FALSE(Render::saveFile(dir.path(), "x").ok());

    // No folder: the system's reason, and no file.
    const Render::Saved nowhere
        = Render::saveFile(d.filePath(QStringLiteral("missing/out.png")), "x");
    EXPECT_EQ(nowhere.problem, QStringLiteral("No such file or directory"));

    EXPECT_EQ(names().size(), 3) << "the file, the link and the pipe: no temporary file left";
}
