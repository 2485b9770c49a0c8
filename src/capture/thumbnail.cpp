/*
 * Shows a picture just taken in a small floating panel that closes on a click, on request or when
 * its time runs out. show() closes the previous panel first, so there is one current panel at
 * most. The view's callbacks and the expiry timer lead back to close(), which forgets the panel
 * before hiding it and leaves the deletion to the event loop.
 */
#include "capture/thumbnail.h"

#include "capture/thumbnailview.h"
#include "platform/desktop.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

QString Thumbnail::caption(bool copied)
{
    return copied ? QCoreApplication::translate("Thumbnail", "Click to edit. Copied.")
                  : QCoreApplication::translate("Thumbnail", "Click to edit.");
}

QString Thumbnail::accessibleName(bool copied)
{
    return copied
        ? QCoreApplication::translate("Thumbnail", "Screenshot copied. Open it in the editor")
        : QCoreApplication::translate("Thumbnail", "Screenshot taken. Open it in the editor");
}

// Keeps the picture's proportions at the fixed width, then applies the limits: 1600 × 800 gives
// half of `width` before them. A picture without width is treated as square.
double Thumbnail::heightFor(QSize picture)
{
    const double height
        = picture.width() >= 1 ? picture.height() * width / double(picture.width()) : width;
    return std::min(std::max(height, minimumHeight), maximumHeight);
}

QRectF Thumbnail::frameFor(QSize picture, const QRect &available)
{
    const double height = heightFor(picture);
    const QRectF area(available);
    // QRectF::right() is the true edge, 1920 for a QRect of columns 0 to 1919, so no + 1 is
    // needed.
    return { area.right() - width - margin, area.bottom() - margin - height, width, height };
}

Thumbnail::Thumbnail(Platform::Desktop &desktop, std::function<void()> clicked)
    : m_desktop(desktop)
    , m_clicked(std::move(clicked))
{ }

Thumbnail::~Thumbnail()
{
    // The view's callbacks and timer hold `this`, so the panel must not stay open after it.
    close();
}

void Thumbnail::show(
    const QImage &picture, const std::optional<Platform::Screen> &screen, bool copied)
{
    close();
    const std::optional<Platform::Screen> target = screen ? screen : m_desktop.primaryScreen();
    if (!target)
        return;

    auto *view = new ThumbnailView(picture, copied);
    view->onClick = [this] {
        // Closed first, so the panel is already hidden when the click is acted on. The view, and
        // this callback with it, survives until the event loop deletes it.
        close();
        if (m_clicked)
            m_clicked();
    };
    view->onClose = [this] { close(); };
    // Works on copies, so a later setDragData() affects only panels shown after it.
    if (m_dragData)
        view->onDragOut = [dragData = m_dragData, picture] { return dragData(picture); };
    m_panel = view;
    m_desktop.showPanel(*view, frameFor(picture.size(), target->available).toRect());

    // Owned by the panel and stopped when it is closed, so it never outlives this.
    auto *expiry = new QTimer(view);
    expiry->setSingleShot(true);
    expiry->setTimerType(Qt::PreciseTimer);
    QObject::connect(expiry, &QTimer::timeout, view, [this] { close(); });
    expiry->start(lifetimeMs);
    // It stays while the pointer is on it, and its time starts again when the pointer leaves.
    view->onHover = [expiry](bool on) {
        if (on)
            expiry->stop();
        else
            expiry->start(lifetimeMs);
    };
}

void Thumbnail::close()
{
    if (!m_panel)
        return;
    ThumbnailView *old = m_panel;
    // Cleared before the rest, so that a close() arriving meanwhile returns at once.
    m_panel = nullptr;
    // The view and its timers live on until the deferred deletion; an expiry in between would
    // close whichever panel is current by then.
    for (QTimer *timer : old->findChildren<QTimer *>())
        timer->stop();
    old->hide();
    old->deleteLater();
}

void Thumbnail::setDragData(std::function<QMimeData *(const QImage &)> data)
{
    m_dragData = std::move(data);
}

QWindow *Thumbnail::current() const
{
    return m_panel;
}

QRect Thumbnail::shadowedPixels() const
{
    if (!m_panel || !m_panel->isVisible())
        return {};
    const double ratio = m_panel->devicePixelRatio() > 0 ? m_panel->devicePixelRatio() : 1.0;
    const QRectF frame = m_panel->geometry();
    // Widened after scaling, so the shadow's allowance is in device pixels whatever the ratio.
    return QRectF(frame.topLeft() * ratio, frame.size() * ratio)
        .toAlignedRect()
        .adjusted(-shadowPixels, -shadowPixels, shadowPixels, shadowPixels);
}
