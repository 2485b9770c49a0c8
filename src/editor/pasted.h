#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class QMimeData;

// Pictures that come in by paste or drop. What another program offers is copied out as bytes on
// the main thread (no pixel is decoded there), then read through the guarded decoder on another
// thread, so that a picture bomb on the clipboard can neither freeze the window nor cost more
// than an editing-size picture.
namespace Pasted {

// What was offered, as plain values that any thread may read.
struct Offer
{
    QList<std::pair<QString, QByteArray>> pictures; // MIME type and bytes, PNG first
    QImage image; // a picture already in this process's memory (our own copy), else null
    QString file; // the first local file among the offered links, else empty
};

// What to do with an offer.
struct Reading
{
    std::optional<QImage> image; // the picture, at most at the editing size
    double scale = 1; // its pixels per point (from the file's declared resolution)
    QString file; // open this file instead (no picture bytes were offered)
    QString problem; // the message when there is neither; empty when nothing was offered
    bool tooLarge = false; // a picture was offered whose size is over the limit
};

// Copies the offer out of `data` (may be null). Main thread; decodes nothing.
[[nodiscard]] Offer offerOf(const QMimeData *data);
// Whether `data` offers something offerOf() takes (for accepting a drag). Main thread.
[[nodiscard]] bool offers(const QMimeData *data);

// Reads the offer: the first picture type that decodes wins. Any thread.
[[nodiscard]] Reading read(const Offer &offer);

// The messages of read(), for the clipboard, untranslated; message() gives them in the user's
// language.
inline constexpr char nothingToPaste[]
    = QT_TRANSLATE_NOOP("Pasted", "There is no picture on the clipboard to paste.");
inline constexpr char tooLargeToPaste[] = QT_TRANSLATE_NOOP(
    "Pasted", "The picture on the clipboard is too large to paste (%1 × %2 pixels).");
inline constexpr char unreadableToPaste[]
    = QT_TRANSLATE_NOOP("Pasted", "The picture on the clipboard could not be read.");
inline QString message(const char *text)
{
    return QCoreApplication::translate("Pasted", text);
}

} // namespace Pasted
