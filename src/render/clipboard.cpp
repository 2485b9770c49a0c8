#include "render/clipboard.h"

#include "platform/clipboard.h"
#include "render/codec.h"

#include <QMimeData>

#include <algorithm>

namespace {

// Offers the picture as PNG and TIFF and encodes it only in retrieveData, that is when a program
// pastes. The clipboard owns it and deletes it when another copy replaces it.
class PictureProvider final : public QMimeData
{
public:
    PictureProvider(const QImage &image, double scale)
        : m_image(image)
        , m_scale(scale)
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
        const auto type = mimeType == Render::mimeType(Render::ImageType::png)
            ? Render::ImageType::png
            : Render::ImageType::tiff;
        if (!hasFormat(mimeType))
            return {};
        auto &cached = type == Render::ImageType::png ? m_png : m_tiff;
        if (cached.isEmpty()) // asked once per paste target; keep the bytes for repeated asks
            cached = Render::encode(m_image, type, 0.9, m_scale).value_or(QByteArray());
        if (cached.isEmpty())
            return {};
        return cached;
    }

private:
    QImage m_image;
    double m_scale;
    mutable QByteArray m_png;
    mutable QByteArray m_tiff;
};

} // namespace

void Platform::copy(Clipboard &clipboard, const QImage &image, double scale)
{
    clipboard.setData(std::make_unique<PictureProvider>(image, std::max(scale, 0.01)));
}
