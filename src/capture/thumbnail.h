#pragma once

#include "platform/screen.h"

#include <QImage>
#include <QRectF>

#include <optional>

class QWindow;

// The floating preview shown after a capture, in the bottom-right corner of the captured
// screen. At most one exists; a click opens the editor, otherwise it goes after 6 seconds.
// Main thread.
namespace Thumbnail {

inline constexpr double width = 220; // points
inline constexpr double minimumHeight = 60; // points
inline constexpr double maximumHeight = 170; // points
inline constexpr double margin = 20; // points from the right and bottom of the available area
inline constexpr int lifetimeMs = 6000;
inline constexpr char16_t caption[] = u"Click to edit. Copied.";
inline constexpr char16_t accessibleName[] = u"Screenshot copied. Open it in the editor";

// The height in points for a picture of `picture` pixels: its proportional height at the
// thumbnail's width, kept between 60 and 170 (170 when the picture has no width).
[[nodiscard]] double heightFor(QSize picture);
// Where the thumbnail goes, in points, inside `available` (a screen's available area).
[[nodiscard]] QRectF frameFor(QSize picture, const QRect &available);

// Shows `picture` on `screen`, or on the primary screen when none is given; shows nothing
// when there is no screen at all. Replaces the thumbnail on screen, if any, at once.
void show(const QImage &picture, const std::optional<Platform::Screen> &screen);
// Removes the thumbnail on screen, if any.
void close();
// The thumbnail on screen now, or nullptr.
[[nodiscard]] QWindow *current();

} // namespace Thumbnail
