#pragma once

#include "render/picturefile.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Reads picture files for the editor one at a time, off the main thread: opens sent together
// (the command line, the session bus, the Open dialog) never decode side by side. An open that
// comes while one is being read supersedes it: the older read is told to stop at its next band
// of rows, its result is dropped, and only the newest waiting path is read next. Main thread.
class PictureOpener
{
public:
    // `done` gets each read that was not superseded, on the main thread, while `context` lives.
    using Done = std::function<void(const QString &path, Render::PictureRead read)>;
    PictureOpener(QObject *context, Done done);

    void open(const QString &path);
    // A read is under way.
    [[nodiscard]] bool busy() const { return m_running; }

    // Pixels per point of a picture `pixelWidth` wide whose file asks to be shown `pointWidth`
    // points wide: never below 1; 1 when the file asks for nothing usable.
    [[nodiscard]] static double fileScale(int pixelWidth, std::optional<double> pointWidth);

private:
    void start(const QString &path);

    QObject *m_context;
    Done m_done;
    bool m_running = false;
    std::shared_ptr<std::atomic_bool> m_stop;
    std::optional<QString> m_next;
};
