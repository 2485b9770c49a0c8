#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The "Join screenshots" command: the user picks picture files, they are ordered oldest first,
// joined in the background into one long picture, and the editor shows it with a report.
// Everything here but joinFiles belongs to the main thread.
namespace JoinFlow {

inline constexpr int limit = 30; // files per join
inline constexpr int maxHeight = 30000; // rows of the long picture
inline constexpr qint64 maxPixels = 40'000'000;

// What a join of files gave.
struct Outcome
{
    std::optional<QImage> image; // nothing: "These pictures could not be joined."
    double scale = 1; // pixels per point of the long picture
    QString note; // the report the editor shows
    int unopened = 0; // files that could not be read or decoded
};

// Orders `files` by date (creation time where the file system records it, else modification
// time) then by name as a file browser lists them, joins them within the size limits, shrinks
// the result to the editing size, and words the report. Any thread; slow.
[[nodiscard]] Outcome joinFiles(const QStringList &files);

// The alert's informative text for choosing `count` files, more than the limit.
[[nodiscard]] QString tooManyText(int count);

// Shows the file chooser and joins what the user picks. Does nothing while a join runs.
void run();
// Joins `files` in the background and hands the long picture to the editor model; more than
// 30 files give the "Too many screenshots" alert instead. Does nothing while a join runs.
void join(const QStringList &files);
[[nodiscard]] bool joining();

// What the chooser is asked to show.
struct Choice
{
    QString confirm; // the confirm button's title
    QString message; // the instruction shown with the files
};
// The file chooser: several picture files, no folders; empty when cancelled. Set by the
// application (a file dialog); tests may script it. Without one, run() does nothing.
inline std::function<QStringList(const Choice &)> chooseFiles;

} // namespace JoinFlow
