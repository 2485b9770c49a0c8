#include "render/clipboard.h"

#include "render/codec.h"
#include "render/pngwriter.h"

#include <QFuture>
#include <QMimeData>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Offers the picture as PNG and TIFF. The PNG, the format programs ask for first, is encoded on a
// pool thread as soon as the offer is made, with the quicker compression, so that a paste right
// after a capture gets finished bytes or waits only for the rest of that encode; TIFF is encoded
// only when a program asks for it. The clipboard owns the offer and deletes it when another copy
// replaces it; an encode still running then finishes on its own and its bytes are dropped.
class PictureProvider final : public QMimeData
{
public:
    PictureProvider(QFuture<QImage> image, double scale, QFuture<QByteArray> png)
        : m_image(std::move(image))
        , m_scale(scale)
        , m_png(std::move(png))
    { }

    QStringList formats() const override
    {
        return { Render::mimeType(Render::ImageType::png),
            Render::mimeType(Render::ImageType::tiff) };
    }

    bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType) const override
    {
        if (!hasFormat(mimeType))
            return {};
        if (mimeType == Render::mimeType(Render::ImageType::png)) {
            const QByteArray bytes = m_png.result(); // waits for the encode started above
            return bytes.isEmpty() ? QVariant() : QVariant(bytes);
        }
        if (m_tiff.isEmpty()) { // asked once per paste target; keep the bytes for repeated asks
            m_image.waitForFinished();
            const QImage image = m_image.resultCount() > 0 ? m_image.result() : QImage();
            if (!image.isNull())
                m_tiff = Render::encode(image, Render::ImageType::tiff, 0.9, m_scale)
                             .value_or(QByteArray());
        }
        return m_tiff.isEmpty() ? QVariant() : QVariant(m_tiff);
    }

private:
    mutable QFuture<QImage> m_image;
    double m_scale;
    QFuture<QByteArray> m_png;
    mutable QByteArray m_tiff;
};

} // namespace

std::unique_ptr<QMimeData> Render::clipboardOffer(const QImage &image, double scale)
{
    scale = std::max(scale, 0.01);
    return clipboardOffer(
        image, scale, QtConcurrent::run(QThreadPool::globalInstance(), [image, scale] {
            return Render::pngBytes(image, Render::dotsPerMetre(scale), Render::PngEffort::faster)
                .value_or(QByteArray());
        }));
}

std::unique_ptr<QMimeData> Render::clipboardOffer(
    const QImage &image, double scale, QFuture<QByteArray> png)
{
    return clipboardOffer(QtFuture::makeReadyFuture(image), scale, std::move(png));
}

std::unique_ptr<QMimeData> Render::clipboardOffer(
    QFuture<QImage> image, double scale, QFuture<QByteArray> png)
{
    return std::make_unique<PictureProvider>(
        std::move(image), std::max(scale, 0.01), std::move(png));
}
