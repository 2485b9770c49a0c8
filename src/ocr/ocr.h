#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

// Reading the text in a picture.
namespace OCR {

// One line of text as the recogniser found it.
struct Observation
{
    QRectF box; // normalised to the picture, 0..1 on both axes, origin at the bottom-left corner
    QString text;
    bool operator==(const Observation &) const = default;
};

// The observations in reading order, by a stable sort: with row = 1 - the vertical middle of the
// box and column = its left edge, a comes before b when their rows differ by more than 0.01 and
// a's row is smaller (higher up), or when the rows are within 0.01 and a's column is smaller.
// Lines side by side on one row stay separate lines, the left one first.
[[nodiscard]] std::vector<Observation> ordered(std::vector<Observation> observations);

// The lines of the observations in reading order, joined by one line feed, none at the end;
// the empty string for no observations.
[[nodiscard]] QString joined(std::vector<Observation> observations);
// The same in reading order for a picture of that size: columns one after the other, see
// inReadingOrder().
[[nodiscard]] QString joined(std::vector<Observation> observations, QSizeF picture);

// The pieces of text in the picture, in no particular order, as the recogniser found them (a
// table's area read again as one block of lines); joined(.., size) lays them out. Nothing when
// the recogniser cannot run; otherwise as text().
[[nodiscard]] std::optional<std::vector<Observation>> observations(const QImage &picture);

// Reads the text in the picture, synchronously on the calling thread (any thread; calls may run
// at the same time). Gives the lines in reading order, joined as joined(.., size) does:
// columns one after the other, each table row on one line; "" when there is no text (a null
// picture, or one under 3 pixels on a side, has none), and nothing when the recogniser cannot
// run (its language data missing, for example); the reason for that is written to standard
// error once per process. Text of any colour on any background is read, see prepared();
// Recogniser::read() says which lines are kept.
[[nodiscard]] std::optional<QString> text(const QImage &picture);

// Returns at once; on a background thread, loads the recogniser and reads a blank picture with it,
// so that the first text() does not wait for the models to load. A text() that starts while the
// warm-up is loading waits for that recogniser instead of loading a second one.
void warmUp();

} // namespace OCR
