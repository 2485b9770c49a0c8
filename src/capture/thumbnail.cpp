#include "capture/thumbnail.h"

#include "capture/flow.h"
#include "capture/thumbnailview.h"
#include "platform/desktop.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace Thumbnail {

namespace {
QPointer<ThumbnailView> panel;

void dropPanel()
{
    if (!panel)
        return;
    ThumbnailView *old = panel;
    panel = nullptr;
    old->hide();
    old->deleteLater();
}
} // namespace

double heightFor(QSize picture)
{
    const double height
        = picture.width() >= 1 ? picture.height() * width / double(picture.width()) : width;
    return std::min(std::max(height, minimumHeight), maximumHeight);
}

QRectF frameFor(QSize picture, const QRect &available)
{
    const double height = heightFor(picture);
    const QRectF area(available);
    return { area.right() - width - margin, area.bottom() - margin - height, width, height };
}

void show(const QImage &picture, const std::optional<Platform::Screen> &screen)
{
    dropPanel();
    Platform::Desktop *desktop = CaptureFlow::desktop();
    if (!desktop)
        return;
    const std::optional<Platform::Screen> target = screen ? screen : desktop->primaryScreen();
    if (!target)
        return;

    auto *view = new ThumbnailView(picture);
    view->onClick = [] {
        dropPanel();
        CaptureFlow::openEditor();
    };
    panel = view;
    desktop->showPanel(*view, frameFor(picture.size(), target->available).toRect());

    QTimer::singleShot(
        lifetimeMs, Qt::PreciseTimer, QCoreApplication::instance(), [shown = QPointer(view)] {
            // A newer thumbnail or a click may have replaced or removed this one meanwhile.
            if (shown && panel == shown)
                dropPanel();
        });
}

void close()
{
    dropPanel();
}

QWindow *current()
{
    return panel;
}

} // namespace Thumbnail
