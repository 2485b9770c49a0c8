#include "render/largeimage.h"

#include <QPainter>

#include <algorithm>
#include <gtest/gtest.h>

// Small pictures come from the heap, large ones are mapped: either way every pixel starts at zero,
// the rows are laid out as QImage lays them out, and the picture can be drawn on and shared.
TEST(LargeImage, startsClearedAndBehavesAsAnyPicture)
{
    struct Case
    {
        const char *name;
        QSize size;
        QImage::Format format;
    };
    const Case cases[] = {
        { "small", { 3, 5 }, QImage::Format_RGB32 },
        { "odd width of 24-bit pixels", { 7, 3 }, QImage::Format_RGB888 },
        { "mapped", { 1500, 1000 }, QImage::Format_RGBA8888_Premultiplied },
        { "mapped, not a whole huge page", { 2881, 1801 }, QImage::Format_ARGB32_Premultiplied },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = Render::largeImage(c.size, c.format);
        ASSERT_FALSE(image.isNull());
        const QImage own(c.size, c.format);
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(image.format(), c.format);
        EXPECT_EQ(image.bytesPerLine(), own.bytesPerLine());
        bool cleared = true;
        for (int y = 0; y < image.height(); ++y) {
            const uchar *row = image.constScanLine(y);
            cleared = cleared
                && std::all_of(row, row + image.bytesPerLine(), [](uchar b) { return b == 0; });
        }
        EXPECT_TRUE(cleared);

        const QImage before = image; // a copy taken before drawing keeps the old pixels
        {
            QPainter p(&image);
            p.fillRect(image.rect(), Qt::red);
        }
        const int x = c.size.width() - 1;
        const int y = c.size.height() - 1;
        EXPECT_EQ(image.pixelColor(x, y), QColor(Qt::red));
        EXPECT_EQ(before.pixel(x, y) & 0xffffffu, 0u);
    }
    EXPECT_TRUE(Render::largeImage({ 0, 10 }, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(Render::largeImage({ 10, 10 }, QImage::Format_Invalid).isNull());
}

// Making a picture's memory present on another thread leaves what is written meanwhile, and what
// was there before, as it is: rows written before, during and after, on pictures the size of a
// decoded photograph and of a heap one.
TEST(LargeImage, prefaultKeepsWhatIsWritten)
{
    for (const QSize size : { QSize(3000, 2000), QSize(40, 30) }) {
        SCOPED_TRACE(size.width());
        QImage image = Render::largeImage(size, QImage::Format_RGB32);
        ASSERT_FALSE(image.isNull());
        const auto value = [](int y) { return 0xff000000u | uint32_t(y * 2654435761u >> 8); };
        const auto write = [&](int y) {
            auto *row = reinterpret_cast<uint32_t *>(image.scanLine(y));
            std::fill(row, row + image.width(), value(y));
        };
        write(0);
        {
            const Render::Prefault prefault(image);
            for (int y = 1; y < image.height() / 2; ++y)
                write(y);
        }
        for (int y = image.height() / 2; y < image.height(); ++y)
            write(y);
        bool kept = true;
        for (int y = 0; y < image.height(); ++y) {
            const auto *row = reinterpret_cast<const uint32_t *>(image.constScanLine(y));
            kept = kept
                && std::all_of(row, row + image.width(), [&](uint32_t p) { return p == value(y); });
        }
        EXPECT_TRUE(kept);
    }
}
