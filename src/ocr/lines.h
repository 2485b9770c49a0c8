#pragma once

#include "ocr/ocr.h"

#include <optional>
#include <vector>

namespace OCR {

// Puts the pieces of each row of a table or terminal back together. The recogniser reads
// columns as pieces of their own (each cell of `ls -l`, each column of a table); a row whose
// pieces line up with the pieces of the row above or below (at least two of its pieces start or
// end where a piece of that row does, within about a character) is a table row and becomes one
// line, its pieces left to right, joined by one space. Pieces side by side on a row that lines up
// with no neighbour (a label beside a button in a dialog) stay lines of their own. Rows are
// found from the boxes alone; the result is in no particular order (see ordered()).
[[nodiscard]] std::vector<Observation> tableRows(std::vector<Observation> pieces);

// The area (normalised, origin bottom-left) spanned by the table rows among `pieces`, as
// tableRows() finds them, when there are at least two; else nothing.
[[nodiscard]] std::optional<QRectF> tableArea(const std::vector<Observation> &pieces);

} // namespace OCR
