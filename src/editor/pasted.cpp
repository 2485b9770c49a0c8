/*
 * Turns clipboard or drag data into a picture, a file to open or a message, in two steps.
 * offerOf() copies plain values out of the QMimeData, and read() works on that copy alone, trying
 * encoded pictures, then the in-memory image, then the local file. offers() answers yes or no
 * without copying picture bytes.
 */
#include "editor/pasted.h"

#include "render/codec.h"

#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace Pasted {

namespace {

const QString pngType = QStringLiteral("image/png");

// Another program's offer: Qt converts it to the type asked for on request, and a picture
// asked for as a QImage is decoded whole, with no limit. Only our own in-process data holds a
// picture already decoded.
bool foreign(const QMimeData *data)
{
    return data->inherits("QInternalMimeData");
}

QString localFile(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return QString();
}

QStringList pictureTypes(const QMimeData *data)
{
    QStringList types;
    for (const QString &format : data->formats()) {
        if (format.startsWith(QLatin1String("image/")) && !types.contains(format))
            types << format;
    }
    // PNG first: what screenshots are copied as, and lossless.
    std::stable_partition(
        types.begin(), types.end(), [](const QString &type) { return type == pngType; });
    return types;
}

} // namespace

Offer offerOf(const QMimeData *data)
{
    Offer offer;
    if (!data)
        return offer;
    for (const QString &type : pictureTypes(data)) {
        QByteArray bytes = data->data(type);
        if (!bytes.isEmpty())
            offer.pictures.emplace_back(type, std::move(bytes));
    }
    if (offer.pictures.isEmpty() && !foreign(data) && data->hasImage())
        offer.image = qvariant_cast<QImage>(data->imageData());
    if (data->hasUrls())
        offer.file = localFile(data->urls());
    return offer;
}

bool offers(const QMimeData *data)
{
    if (!data)
        return false;
    return !pictureTypes(data).isEmpty() || data->hasImage()
        || (data->hasUrls() && !localFile(data->urls()).isEmpty());
}

Reading read(const Offer &offer)
{
    Reading reading;
    bool damaged = false;
    for (const auto &[type, bytes] : offer.pictures) {
        // The size is checked from the header, before decode() spends memory on pixels. The
        // product is taken in qint64 because 70000 × 70000 is 4,900,000,000, more than an int
        // holds. A header that gives no valid size is left for decode() to judge.
        if (const auto header = Render::pictureHeader(bytes); header && header->size.isValid()
            && qint64(header->size.width()) * header->size.height()
                > Render::largestPicturePixels) {
            // Not final: a later type that decodes, or the in-memory image, clears both fields
            // again.
            reading.tooLarge = true;
            reading.problem
                = message(tooLargeToPaste).arg(header->size.width()).arg(header->size.height());
            continue;
        }
        if (auto image = Render::decode(bytes)) {
            const auto points = Render::pointWidth(bytes);
            // 2880 pixels shown 1440 points wide give 2; 1000 pixels over 2000 points would give
            // 0.5 and are raised to 1.
            reading.scale = points && *points > 0 ? std::max(1.0, image->width() / *points) : 1.0;
            reading.image = std::move(image);
            reading.problem.clear();
            reading.tooLarge = false;
            return reading;
        }
        damaged = true;
    }
    if (!offer.image.isNull() && offer.image.width() > 0 && offer.image.height() > 0) {
        reading.image = offer.image;
        reading.problem.clear();
        reading.tooLarge = false;
        return reading;
    }
    // A picture over the limit ends here with its message, even when a file was offered too;
    // damaged bytes still fall through to the file.
    if (reading.tooLarge)
        return reading;
    if (!offer.file.isEmpty()) {
        reading.file = offer.file;
        return reading;
    }
    reading.problem = message(damaged ? unreadableToPaste : nothingToPaste);
    return reading;
}

} // namespace Pasted
