// The overlap search and join planning on small pictures made from the bytes: two to four
// pictures of 1 to 64 x 1 to 96 pixels, the later ones often a shifted copy of an earlier one so
// that overlaps are found. The long picture must respect the limits and the first width.
#include "stitch/join.h"

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Reader
{
    const std::uint8_t *data;
    size_t size;
    size_t at = 0;
    int next(int range) { return range <= 0 ? 0 : (at < size ? data[at++] : 0) % range; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    Reader in { data, size };
    const int count = 2 + in.next(3);
    std::vector<QImage> pictures;
    for (int k = 0; k < count; ++k) {
        const int width = 1 + in.next(64);
        const int height = 1 + in.next(96);
        QImage picture(width, height, QImage::Format_RGB32);
        const bool shifted = k > 0 && in.next(2) == 1;
        const int shift = in.next(height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                QRgb value;
                const QImage &previous = pictures.empty() ? picture : pictures.back();
                if (shifted && x < previous.width() && y + shift < previous.height())
                    value = previous.pixel(x, y + shift);
                else {
                    const int grey = in.next(256);
                    value = qRgb(grey, (grey * 7) & 0xff, 255 - grey);
                }
                picture.setPixel(x, y, value);
            }
        }
        pictures.push_back(picture);
    }
    const int maxHeight = 1 + in.next(400);
    const auto result
        = Stitch::joinReport(count, maxHeight, 40000, [&](int k) -> std::optional<QImage> {
              if (k < 0 || k >= count)
                  std::abort();
              return pictures[size_t(k)];
          });
    if (result) {
        const QImage &image = result->image;
        if (image.height() > maxHeight || qint64(image.width()) * image.height() > 40000
            || image.width() > pictures[0].width()
            || (!result->shrunk && image.width() != pictures[0].width()))
            std::abort();
        (void)Stitch::summary(*result);
    }
    return 0;
}
