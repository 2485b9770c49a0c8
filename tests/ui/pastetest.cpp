/*
 * Checks how offered data becomes a picture, a file path or a message to the user. The table test
 * passes hand-built offers straight to Pasted::read, while the other goes through the system
 * clipboard, the view and the model. Oversized pictures come from pngHeader, whose checksum from
 * crc32 is correct, so that the declared size and not a damaged header is what gets them refused.
 */
#include "editor/pasted.h"
#include "platform/clipboard.h"
#include "render/codec.h"
#include "ui/editorview.h"
#include "uitest.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace UiTest;

namespace {

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // Without the cast a byte such as 0x89 would be sign-extended where char is signed and
        // flip the upper 24 bits too.
        crc ^= quint8(byte);
        // Subtracting the low bit from 0 gives a mask: 1 becomes 0xffffffff and applies the
        // polynomial, 0 leaves just the shift.
        for (int i = 0; i < 8; ++i)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The start of a PNG whose header declares `width` × `height` and nothing after it: as small as
// a picture bomb's first bytes.
QByteArray pngHeader(quint32 width, quint32 height)
{
    QByteArray chunk("IHDR");
    // PNG stores numbers highest byte first: 20000 is 0x4e20 and goes out as 00 00 4e 20.
    chunk.append(char(width >> 24))
        .append(char(width >> 16))
        .append(char(width >> 8))
        .append(char(width));
    chunk.append(char(height >> 24))
        .append(char(height >> 16))
        .append(char(height >> 8))
        .append(char(height));
    chunk.append("\x08\x06\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The length counts the data alone, 4 + 4 + 5 = 13 bytes, while the checksum also covers the
    // type name, so chunk starts with IHDR. Both lengths are given explicitly because the literals
    // hold zero bytes.
    png.append("\x00\x00\x00\x0d", 4).append(chunk);
    const quint32 crc = crc32(chunk);
    png.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
    return png;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace

TEST(Pasted, readsOffersThroughTheGuardedDecoder)
{
    struct Case
    {
        const char *name;
        Pasted::Offer offer;
        std::optional<QSize> picture;
        QString file;
        QString problem;
    };
    const QImage blue = filled(120, 80, Qt::blue);
    // A refused type must not end the reading: with the bomb listed first, the BMP after it still
    // gives the picture and no problem is reported.
    const Case cases[] = {
        { "nothing", {}, std::nullopt, {}, Pasted::message(Pasted::nothingToPaste) },
        { "a PNG", { { { "image/png", encoded(blue, "PNG") } }, {}, {} }, QSize(120, 80), {}, {} },
        { "a BMP only", { { { "image/bmp", encoded(blue, "BMP") } }, {}, {} }, QSize(120, 80), {},
            {} },
        { "a PNG declaring 20000 x 20000", { { { "image/png", pngHeader(20000, 20000) } }, {}, {} },
            std::nullopt, {},
            QStringLiteral("The picture on the clipboard is too large to paste "
                           "(20000 × 20000 pixels).") },
        { "damaged bytes", { { { "image/png", QByteArray("\x89PNG not really", 15) } }, {}, {} },
            std::nullopt, {}, Pasted::message(Pasted::unreadableToPaste) },
        { "a bomb, then a readable type",
            { { { "image/png", pngHeader(20000, 20000) }, { "image/bmp", encoded(blue, "BMP") } },
                {}, {} },
            QSize(120, 80), {}, {} },
        { "our own picture in memory", { {}, blue, {} }, QSize(120, 80), {}, {} },
        { "a file", { {}, {}, QStringLiteral("/tmp/shot.png") }, std::nullopt,
            QStringLiteral("/tmp/shot.png"), {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Pasted::Reading reading = Pasted::read(c.offer);
        EXPECT_EQ(
            reading.image ? std::optional<QSize>(reading.image->size()) : std::nullopt, c.picture);
        EXPECT_EQ(reading.file, c.file);
        EXPECT_EQ(reading.problem, c.problem);
    }
}

// A bomb on the clipboard is read apart from the window and said to be too large; the picture
// shown stays.
TEST(Pasted, tooLargeOnTheClipboardSaysSo)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    EditorView view { model };
    ASSERT_TRUE(show(model, filled(50, 40)));

    // The clipboard takes ownership in setMimeData, so the test must not delete this.
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/png"), pngHeader(30000, 30000));
    QGuiApplication::clipboard()->setMimeData(data);
    view.paste();
    EXPECT_TRUE(waitUntil([&] {
        return model.message()
            == QStringLiteral("The picture on the clipboard is too large to paste (30000 × 30000 "
                              "pixels).");
    }));
    EXPECT_EQ(model.base()->size(), QSize(50, 40));
}
