#include "editor/pictureopener.h"

#include <QFuture>

#include <cmath>
#include <utility>

PictureOpener::PictureOpener(QObject *context, Done done)
    : m_context(context)
    , m_done(std::move(done))
{ }

double PictureOpener::fileScale(int pixelWidth, std::optional<double> pointWidth)
{
    if (!pointWidth || !(*pointWidth > 0) || !std::isfinite(*pointWidth))
        return 1;
    return std::max(pixelWidth / *pointWidth, 1.0);
}

void PictureOpener::open(const QString &path)
{
    if (m_running) {
        m_stop->store(true, std::memory_order_relaxed);
        m_next = path;
        return;
    }
    start(path);
}

void PictureOpener::start(const QString &path)
{
    m_running = true;
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_stop = stop;
    // Not on the global pool: a slow file must never hold the threads the canvas draws with.
    Render::runApart([path, stop] {
        return Render::readPicture(path, stop.get());
    }).then(m_context, [this, path](Render::PictureRead read) {
        m_running = false;
        if (m_next) {
            // Superseded: its pixels go with `read` now, before the next read starts.
            read = {};
            start(*std::exchange(m_next, std::nullopt));
            return;
        }
        m_done(path, std::move(read));
    });
}
