#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

// The recent-captures folder: at most 40 PNG files named by capture time, listed newest first.
// Stateless and synchronous; safe on any thread. add() tells why a capture could not be stored;
// other file-system failures are silent: the store then simply holds fewer captures.
namespace CaptureHistory {

inline constexpr int limit = 40;

// "Capture history" in the application-data folder, created on demand with access for the owner
// alone (0700); nothing when the platform has no such folder.
[[nodiscard]] std::optional<QString> folder();
// "Capture yyyy-MM-dd HH.mm.ss.SSS.png" in local time.
[[nodiscard]] QString fileName(const QDateTime &time);
// Stores `image` as PNG readable by the owner alone (0600), written atomically, then deletes the
// entries beyond the 40 newest, never the one just written. A second capture in the same
// millisecond, even from another thread, gets its own name instead of replacing the first.
// Gives the reason when the picture could not be stored.
std::optional<QString> add(
    const QImage &image, const std::optional<QString> &folder, const QDateTime &now);
// The same for a picture already made into PNG bytes.
std::optional<QString> addPng(
    const QByteArray &png, const std::optional<QString> &folder, const QDateTime &now);
// Paths of the PNG files directly in `folder` (extension in any case), newest first by the
// files' modification times, then by name, greatest first.
[[nodiscard]] QStringList list(const std::optional<QString> &folder);
// The picture at `path` reduced so that its longer side is at most `max` pixels.
[[nodiscard]] std::optional<QImage> thumbnail(const QString &path, int max);
// Deletes every listed entry; other files and the folder stay.
void clear(const std::optional<QString> &folder);

} // namespace CaptureHistory
