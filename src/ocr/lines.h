#pragma once

#include "ocr/ocr.h"

#include <QSizeF>

#include <optional>
#include <vector>

namespace OCR {

// Puts the pieces of each row of a table or terminal back together. The recogniser reads
// columns as pieces of their own (each cell of `ls -l`, each column of a table); a row whose
// pieces line up with the pieces of the nearest row of several pieces above or below, within
// five and a half row heights (at least two of its pieces start or end where a piece of that
// row does, within about a character), is a table row and becomes one line, its pieces left to
// right, joined by one space. Pieces side by side on a row that lines up with no neighbour (a
// label beside a button in a dialog) stay lines of their own, and so do lines of prose columns:
// a row made only of running text (four words or more, nearly all of letters) is no table row.
// Rows are found from the boxes alone; the result is in no particular order (see ordered()).
[[nodiscard]] std::vector<Observation> tableRows(std::vector<Observation> pieces);

// The area (normalised, origin bottom-left) spanned by the table rows among `pieces`, as
// tableRows() finds them, when there are at least two; else nothing.
[[nodiscard]] std::optional<QRectF> tableArea(const std::vector<Observation> &pieces);

// The observations in reading order for a picture of `picture`'s size (its aspect counts; the
// unit does not). The layout is cut where nothing is written: across, into strips, and down,
// where a run of strips keeps a free span in the same place. Such a run is read column by column
// (prose columns, a sidebar beside a page) unless nearly every row has pieces on both sides and
// hardly any of them is running text: then it is a grid (a form, a table) and read row by row.
// What is left reads as ordered() has it: rows top to bottom, each left to right.
[[nodiscard]] std::vector<Observation> inReadingOrder(
    std::vector<Observation> observations, QSizeF picture);

} // namespace OCR
