#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

// The recent-captures folder: at most 40 PNG files of our own, listed newest first. Stateless
// and synchronous; safe on any thread. add() tells why a capture could not be stored; other
// file-system failures are silent: the store then simply holds fewer captures.
//
// Only files named as this program names its captures are ever listed, pruned or cleared:
// "Capture <time> #<n>.png", where n counts up with every capture kept in the folder, and the
// "Capture yyyy-MM-dd HH.mm.ss.SSS[_k].png" of earlier versions. Anything else in the folder (the
// user may have linked it to a folder of their own) is left alone. The order is that of writing,
// by n, so that a clock put back cannot make a new capture look older than the rest; captures of
// earlier versions, which have no n, are older than every numbered one and go by name.
namespace CaptureHistory {

inline constexpr int limit = 40;

// "Capture history" in the application-data folder, created on demand with access for the owner
// alone (0700); nothing when the platform has no such folder.
[[nodiscard]] std::optional<QString> folder();
// Where that folder is, without making it.
[[nodiscard]] std::optional<QString> location();
// "Capture yyyy-MM-dd HH.mm.ss.SSS #n.png", the time in local time.
[[nodiscard]] QString fileName(const QDateTime &time, qint64 sequence);

// Where a name stands among our captures: by sequence (0 for the names of earlier versions),
// then by name, greatest first. Nothing for a name that is not one of ours.
struct Rank
{
    qint64 sequence = 0;
    QString name;
};
[[nodiscard]] std::optional<Rank> rank(const QString &name);
// Our captures among `names` (file names without a folder), newest first.
[[nodiscard]] QStringList newestFirst(const QStringList &names);
// The largest sequence number a name may carry; a larger one is not ours.
inline constexpr qint64 largestSequence = 999'999'999'999'999;

// Stores `image` as PNG readable by the owner alone (0600), written atomically under the next
// sequence number, then deletes our entries beyond the 40 newest, never the one just written.
// A second capture at the same time, even from another thread, gets its own name instead of
// replacing the first. Gives the reason when the picture could not be stored.
std::optional<QString> add(
    const QImage &image, const std::optional<QString> &folder, const QDateTime &now);
// The same for a picture already made into PNG bytes.
std::optional<QString> addPng(
    const QByteArray &png, const std::optional<QString> &folder, const QDateTime &now);
// Paths of our captures directly in `folder` (regular files, not links), newest first.
[[nodiscard]] QStringList list(const std::optional<QString> &folder);
// The picture at `path` reduced so that its longer side is at most `max` pixels.
[[nodiscard]] std::optional<QImage> thumbnail(const QString &path, int max);
// Deletes every listed entry; other files and the folder stay.
void clear(const std::optional<QString> &folder);
// Deletes the hidden temporary files a write into `folder` leaves when the program is killed
// in the middle of it (".Capture … .png.<random>.part"); run at start, when no write is under way.
void removeLeftovers(const std::optional<QString> &folder);

} // namespace CaptureHistory
