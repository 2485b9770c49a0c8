#pragma once

#include "flows/services.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class EditorModel;

// The "Join screenshots" command: the user picks picture files, they are ordered oldest first,
// joined in the background into one long picture, and the editor shows it with a report.
// Everything here but joinFiles and tooManyText belongs to the main thread.

namespace JoinFlow {

inline constexpr int limit = 30; // files per join
inline constexpr int maxHeight = 30000; // rows of the long picture
inline constexpr qint64 maxPixels = 40'000'000;
// The pixels the files of one join may declare in all: each is decoded once per pass, so this
// bounds the work of a join however many files declare a huge picture in a few bytes. Thirty
// screenshots of a 4K screen need 250 million.
inline constexpr qint64 decodeBudget = 400'000'000;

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
// the result to the editing size, and words the report. Files beyond decodeBudget, taken in that
// order, are not decoded and count as unopened. Any thread; slow.
[[nodiscard]] Outcome joinFiles(const QStringList &files);

// The alert's informative text for choosing `count` files, more than the limit.
[[nodiscard]] QString tooManyText(int count);

// Shows the file chooser and joins what the user picks, in the background; the editor shows
// the long picture. Made once by the application; main thread.
class Flow
{
public:
    // `model` and the services must outlive the flow.
    Flow(Services services, EditorModel &model);

    // Shows the file chooser and joins what the user picks. Does nothing while a join runs.
    void run();
    // Joins `files` in the background and hands the long picture to the editor model; more than
    // 30 files give the "Too many screenshots" alert instead. Does nothing while a join runs.
    void join(const QStringList &files);
    [[nodiscard]] bool joining() const { return m_running; }

private:
    Services m_services;
    EditorModel &m_model;
    bool m_running = false;
    QObject m_context; // ends a pending join's hand-over with the flow
};

} // namespace JoinFlow
