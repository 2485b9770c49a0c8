#pragma once

#include "document/editstate.h"
#include "render/backdrop.h"
#include "render/compose.h"

#include <QImage>

#include <optional>

namespace Render {

// The marks of `state` laid onto `base` (effect pieces from `pieces`, missing ones made at once,
// under every other mark), then, with `applyCrop`, cut to the state's crop (uncropped when the
// crop lies outside the picture). Nothing when no bitmap can be made. Any thread.
[[nodiscard]] std::optional<QImage> flatten(
    const QImage &base, const EditState &state, const Pieces &pieces, bool applyCrop);

// `image` on the decorated background of `backdrop` (always sRGB): a diagonal gradient of the
// style's colours around the picture's rounded frame, with a soft shadow under it. The picture
// itself when the backdrop is off. Nothing when no bitmap can be made. Any thread.
[[nodiscard]] std::optional<QImage> beautify(const QImage &image, const Backdrop &backdrop);

// The finished picture: `state` flattened onto `base` with its crop, then on the backdrop.
// Nothing when no bitmap can be made. Any thread.
[[nodiscard]] std::optional<QImage> finished(
    const QImage &base, const EditState &state, const Pieces &pieces, const Backdrop &backdrop);

} // namespace Render
