#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstddef>
#include <optional>

namespace Render {

enum class ImageType { png, jpeg, tiff };

// The file name extension and MIME type of each type ("png", "image/png", ...).
[[nodiscard]] QString extension(ImageType type);
[[nodiscard]] QString mimeType(ImageType type);

// The picture as file bytes. `quality` (0 to 1) applies to JPEG only; a JPEG of a picture with
// alpha is written on white. A `scale` (pixels per point) more than 0.001 away from 1 is
// recorded as a resolution of 72 x scale dpi. Nothing when the picture cannot be written.
[[nodiscard]] std::optional<QByteArray> encode(
    const QImage &image, ImageType type, double quality, double scale);

// The resolution encode() records for `scale`, in dots per metre: 72 x scale dpi, 72 dpi when
// the scale is 1 or not above 0.
[[nodiscard]] int dotsPerMetre(double scale);

// The picture drawn over opaque white, without alpha.
[[nodiscard]] std::optional<QImage> onWhite(const QImage &image);

// Pictures whose file declares more pixels than this are not read at all: decoding them would
// cost gigabytes whatever size they are shown at. Far above any screen or camera picture the
// editor is meant for.
inline constexpr qint64 largestPicturePixels = 100'000'000;

// What a picture file's header says, read without decoding any pixels.
struct PictureHeader
{
    QSize size; // pixels as stored, before the orientation; invalid when not found
    int orientation = 1; // Exif / TIFF orientation, 1 to 8
    // Declared resolution in dots per inch, 0 when the file declares none or one that cannot be
    // used (no absolute unit, zero, not finite, out of range).
    double dpiX = 0;
    double dpiY = 0;
    bool operator==(const PictureHeader &) const = default;
};

// The header of PNG (IHDR, pHYs), JPEG (SOF, JFIF density, Exif), TIFF (IFD0), GIF (logical
// screen) and MNG (MHDR) bytes; for a JPEG, a JFIF density in dots per inch or centimetre wins over
// the Exif resolution. Nothing for other or unrecognised bytes. Bounds-checked for arbitrary input.
[[nodiscard]] std::optional<PictureHeader> pictureHeader(const QByteArray &bytes);

// Pictures of formats that are decoded whole before they are shrunk (GIF, BMP, XBM, MNG, ICO,
// WebP...) may declare at most this many pixels, the most a picture is edited at: such files are
// never screenshots of more, and a few bytes can declare a picture that costs gigabytes.
inline constexpr qint64 largestWholePixels = 40'000'000;

// What one decode may hold at once besides its result: decoder state (a progressive JPEG's
// coefficients, an interlaced PNG) and a picture decoded whole before it is shrunk.
inline constexpr std::size_t decodeMemory = std::size_t(192) << 20;

struct DecodeLimits
{
    qint64 pixels = largestPicturePixels; // declared pixels of any file
    qint64 wholePixels = largestWholePixels; // declared pixels of a file decoded whole
    std::size_t memory = decodeMemory;
    // When given and turned true, the decode gives up at its next band of rows (cancelled).
    const std::atomic_bool *stop = nullptr;
};

enum class DecodeProblem {
    none,
    notPicture, // no reader knows the bytes
    tooLarge, // the file declares more pixels, or needs more memory, than allowed
    damaged, // a known format, but the data cannot be read
    cancelled, // the caller asked to stop
};

struct Decoded
{
    std::optional<QImage> image;
    DecodeProblem problem = DecodeProblem::none; // why there is no image
    // The file's data ends early: the picture holds what was there, the rest filled.
    bool cutShort = false;
    // The most memory the decode held at once for pixels and decoder state, the result included
    // (as far as the readers tell: the state of Qt's plugins besides the picture is not known).
    std::size_t heldBytes = 0;
    // The problem, or the cut, in words for a message ("The file is cut short"); empty when the
    // picture was read whole.
    [[nodiscard]] QString reason() const;
};

// Reads picture file bytes straight to the editing size (see editingScale), upright (the file's
// orientation applied), in Format_RGB32 or a premultiplied format. PNG and JPEG files are decoded
// a band of rows at a time straight to that size; other formats are decoded whole only within
// `limits` (Qt's allocation limit is set to limits.memory once) and then shrunk a band at a time.
// Every size is checked from the header before any pixel is decoded. Library messages about the
// file go to lcRender (see routeLibraryMessages). `spare` receives the pixels instead of a new
// picture where it can (same size and format, no other copy of it alive): for a caller that reads
// many pictures of one size in turn. Any thread.
[[nodiscard]] Decoded decodePicture(
    const QByteArray &bytes, QImage spare = {}, const DecodeLimits &limits = {});

// Routes the picture libraries' messages (routeLibraryMessages) and sets Qt's allocation limit
// for one picture to decodeMemory, once per process. decodePicture calls it; so does anything
// that lets Qt's plugins look at outside bytes. Any thread.
void prepareReaders();

// decodePicture's image alone.
[[nodiscard]] std::optional<QImage> decode(const QByteArray &bytes);
[[nodiscard]] std::optional<QImage> decode(const QByteArray &bytes, QImage spare);

// The size a picture of `size` pixels is edited at (see editingScale), each side rounded half
// away from zero; `size` itself when it is within the limits or not valid.
[[nodiscard]] QSize editingSize(QSize size);

// The pixel size a picture file declares, as stored (before its orientation), from its header or
// the plugin's reading of it; nothing when no size can be read. Decodes no pixel.
[[nodiscard]] std::optional<QSize> declaredSize(const QByteArray &bytes);

// The width in points a picture file asks to be shown at, from its header alone: pixel width x 72
// / horizontal dpi (height and vertical dpi when its orientation, 5 to 8, turns it a quarter); the
// pixel width (72 dpi) when the file declares no usable resolution. Nothing when the size cannot
// be read.
[[nodiscard]] std::optional<double> pointWidth(const QByteArray &bytes);

} // namespace Render
