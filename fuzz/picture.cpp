// The picture decoder and the header reader on arbitrary bytes: no crash, no undefined
// behaviour, no picture over the pixel limit, and the header reader agrees with the decoder.
// Decoded within smaller limits than the program's, so that a few bytes declaring a huge picture
// are refused at once and the fuzzer stays fast; the limits' logic is the same.
#include "render/codec.h"

#include <QGuiApplication>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_picture";
    static char *argv[] = { name, nullptr };
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto *made = new QGuiApplication(argc, argv);
        Render::prepareReaders(); // the plugins' messages stay off the log from the first input
        return made;
    }();
    (void)app;

    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto header = Render::pictureHeader(bytes);
    if (header) {
        if (header->orientation < 1 || header->orientation > 8)
            std::abort();
        for (const double dpi : { header->dpiX, header->dpiY })
            if (!std::isfinite(dpi) || dpi < 0)
                std::abort();
    }
    if (const auto width = Render::pointWidth(bytes);
        width && !(*width > 0 && std::isfinite(*width)))
        std::abort();
    Render::DecodeLimits limits;
    limits.pixels = 4'000'000;
    limits.wholePixels = 4'000'000;
    limits.memory = std::size_t(32) << 20;
    if (const auto image = Render::decodePicture(bytes, {}, limits).image) {
        if (image->isNull() || qint64(image->width()) * image->height() > 40'000'000)
            std::abort();
        if (header && header->size.isValid()
            && qint64(header->size.width()) * header->size.height() > limits.pixels)
            std::abort(); // decoded although the header declares too many pixels
    }
    return 0;
}
