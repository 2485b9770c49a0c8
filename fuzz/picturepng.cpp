// Both PNG readers on arbitrary bytes: the libdeflate reader of plain screenshots at full size,
// and the banded libpng reader at a size picked by the input's last byte. No crash, no undefined
// behaviour, and a picture, when there is one, of exactly the size asked for. Palettes,
// transparency, 16-bit, interlaced files, iCCP, sRGB and gAMA are reached through the seeds in
// fuzz/corpus/picturepng.
#include "render/codec.h"
#include "render/pngreader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto header = Render::pictureHeader(bytes);
    if (!header || !header->size.isValid() || size == 0)
        return 0;
    if (qint64(header->size.width()) * header->size.height() <= 4'000'000) {
        if (const auto image = Render::readPng(bytes); image && image->size() != header->size)
            std::abort();
    }
    const int divisor = 1 + data[size - 1] % 16;
    const QSize target(
        std::max(1, header->size.width() / divisor), std::max(1, header->size.height() / divisor));
    if (qint64(target.width()) * target.height() > 4'000'000)
        return 0;
    const Render::BandRead read = Render::readPngInBands(bytes, target, std::size_t(32) << 20);
    if (read.image && read.image->size() != target)
        std::abort();
    return 0;
}
