#pragma once

#include "platform/desktop.h"
#include "platform/screen.h"

#include <QImage>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>

class QMimeData;
class QWindow;

class ThumbnailView;

// The floating preview shown after a capture, in the bottom-right corner of the captured
// screen. At most one is on screen per Thumbnail; a click runs the owner's action (opening the
// editor), otherwise it goes after 6 seconds. Main thread.
class Thumbnail
{
public:
    static constexpr double width = 220; // points
    static constexpr double minimumHeight = 60; // points
    static constexpr double maximumHeight = 170; // points
    static constexpr double margin = 20; // points from the right and bottom of the available area
    static constexpr int lifetimeMs = 6000;
    static constexpr int shadowPixels = 48; // what a compositing manager's shadow reaches
    // "Click to edit. Copied." and "Screenshot copied. Open it in the editor", in the user's
    // language; "Click to edit." and "Screenshot taken. Open it in the editor" when the desktop
    // did not take the picture onto its clipboard.
    [[nodiscard]] static QString caption(bool copied);
    [[nodiscard]] static QString accessibleName(bool copied);

    // The height in points for a picture of `picture` pixels: its proportional height at the
    // thumbnail's width, kept between 60 and 170 (170 when the picture has no width).
    [[nodiscard]] static double heightFor(QSize picture);
    // Where the thumbnail goes, in points, inside `available` (a screen's available area).
    [[nodiscard]] static QRectF frameFor(QSize picture, const QRect &available);

    // `desktop` shows the panels and must outlive this; `clicked` runs after a click has
    // removed the thumbnail.
    Thumbnail(Platform::Desktop &desktop, std::function<void()> clicked);
    // Removes the thumbnail on screen, if any.
    ~Thumbnail();
    Thumbnail(const Thumbnail &) = delete;
    Thumbnail &operator=(const Thumbnail &) = delete;

    // Shows `picture` on `screen`, or on the primary screen when none is given; shows nothing
    // when there is no screen at all. Replaces the thumbnail on screen, if any, at once. Says
    // "Copied." only when `copied`.
    void show(
        const QImage &picture, const std::optional<Platform::Screen> &screen, bool copied = true);
    // Removes the thumbnail on screen, if any.
    void close();
    // What a drag out of a thumbnail carries, made from its picture when the drag starts (the
    // drag owns it); without it the thumbnail cannot be dragged.
    void setDragData(std::function<QMimeData *(const QImage &)> data);
    // The thumbnail on screen now, or nullptr.
    [[nodiscard]] QWindow *current() const;
    // Where the thumbnail on screen is, with room for a shadow around it, in device pixels;
    // empty when none is shown.
    [[nodiscard]] QRect shadowedPixels() const;

private:
    Platform::Desktop &m_desktop;
    std::function<void()> m_clicked;
    QPointer<ThumbnailView> m_panel;
    std::function<QMimeData *(const QImage &)> m_dragData;
};
