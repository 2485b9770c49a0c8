/*
 * Grabs an area of the screen again and again until its picture stops changing, then lets the
 * caller go on. wait() sets up a shared Wait; look() compares each picture with the last and
 * schedules the next look. The pending callbacks hold the Wait, which keeps it alive between
 * looks.
 */
#include "capture/settle.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace Settle {

namespace {

struct Wait
{
    Platform::Grabber *grabber = nullptr;
    QRect area;
    QPointer<QObject> context;
    std::function<void()> done;
    Settling timing;
    QElapsedTimer started;
    QElapsedTimer unchanged; // since the area last changed
    QImage last;
    bool seen = false;
};

void look(const std::shared_ptr<Wait> &wait)
{
    if (!wait->context)
        return;
    wait->grabber->grab(wait->area, [wait](const Platform::GrabResult &result) {
        // Checked again because the context may have been destroyed while the grab was under way.
        if (!wait->context)
            return;
        // The first picture has nothing to be compared with, so it counts as a change and the
        // quiet time runs from it.
        const bool same = wait->seen && result.image == wait->last;
        if (!same) {
            wait->last = result.image;
            wait->unchanged.restart();
        }
        wait->seen = true;
        // A grab that fails cannot tell anything: waiting longer would not help.
        if (result.image.isNull() || wait->unchanged.elapsed() >= wait->timing.quietMs
            || wait->started.elapsed() >= wait->timing.mostMs) {
            wait->done();
            return;
        }
        QTimer::singleShot(wait->timing.intervalMs, Qt::PreciseTimer, wait->context.data(),
            [wait] { look(wait); });
    });
}

} // namespace

void wait(Platform::Grabber &grabber, QRect area, QObject *context, std::function<void()> done,
    Settling timing)
{
    if (area.isEmpty()) {
        QTimer::singleShot(0, context, std::move(done));
        return;
    }
    auto wait = std::make_shared<Wait>();
    wait->grabber = &grabber;
    wait->area = area;
    wait->context = context;
    wait->done = std::move(done);
    wait->timing = timing;
    wait->started.start();
    wait->unchanged.start();
    QTimer::singleShot(0, context, [wait] { look(wait); });
}

} // namespace Settle
