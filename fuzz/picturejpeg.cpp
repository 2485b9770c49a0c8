// The banded JPEG reader on arbitrary bytes, at a size picked by the input's last byte: no crash,
// no undefined behaviour, and a picture, when there is one, of exactly the size asked for (turned
// when the Exif orientation turns it). Exif orientation, ICC profiles, CMYK and progressive files
// are reached through the seeds in fuzz/corpus/picturejpeg.
#include "render/codec.h"
#include "render/jpegreader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto header = Render::pictureHeader(bytes);
    if (!header || !header->size.isValid() || size == 0)
        return 0;
    // Anything from a sixteenth of the size up to the whole of it.
    const int divisor = 1 + data[size - 1] % 16;
    const QSize target(
        std::max(1, header->size.width() / divisor), std::max(1, header->size.height() / divisor));
    // Small enough for the sanitizers to stay fast; large pictures are refused or cut short.
    if (qint64(target.width()) * target.height() > 4'000'000)
        return 0;
    const Render::BandRead read = Render::readJpeg(bytes, target, std::size_t(32) << 20);
    if (read.image) {
        const QSize got = read.image->size();
        if (got != target && got != target.transposed())
            std::abort();
        if (read.image->format() != QImage::Format_RGB32)
            std::abort();
    }
    return 0;
}
