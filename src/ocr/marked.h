#pragma once

#include "document/editstate.h"
#include "render/compose.h"

#include <QImage>
#include <QString>

#include <optional>

namespace OCR {

// The text of a marked-up picture as the reader sees it: what the hiding marks (redact, blur,
// pixelate) and the crop leave readable, read without the strokes of the other marks (a box
// drawn around a line, an arrow across it, a step disc between two words hide nothing), plus the
// text of text marks and the numbers of step marks, taken from the marks themselves and placed
// by where they stand. Lines in reading order as text() gives them; nothing when the recogniser
// cannot run or the picture cannot be made. Synchronous; any thread.
[[nodiscard]] std::optional<QString> markedText(
    const QImage &base, const EditState &state, const Render::Pieces &pieces);

} // namespace OCR
