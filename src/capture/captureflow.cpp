/*
 * Carries out one capture at a time, from the request to the delivered picture. run() checks
 * permission, claims `running` and starts the chosen grab from the event loop. The grab's callback
 * either reports through fail() or passes the picture to deliver(), and finish() then frees the
 * flag. Each path after the claim has to reach finish(), or later requests are ignored. Without
 * permission nothing is claimed, and askForScreenRecording() takes over.
 */
#include "capture/areapicker.h"
#include "capture/flow.h"
#include "capture/grabbing.h"
#include "capture/thumbnail.h"
#include "editor/editormodel.h"
#include "platform/desktop.h"
#include "render/clipboard.h"
#include "render/copy.h"

#include <QSettings>
#include <QTimer>

namespace CaptureFlow {

namespace {

bool running = false;
const QString askedKey = QStringLiteral("askedForScreenRecording");

void finish()
{
    running = false;
}

void deliver(const QImage &picture, double scale, const std::optional<Platform::Screen> &screen)
{
    EditorModel::shared().load(picture, scale, QString(), true);
    Platform::copy(picture, scale);
    Thumbnail::show(picture, screen);
}

void fail(const CaptureFailure &failure)
{
    // With no desktop there is no alert, but the flag is still freed below.
    if (Platform::Desktop *d = desktop()) {
        d->activate();
        d->alert(
            { QStringLiteral("The screenshot could not be taken"), failure.description(), {} });
    }
    finish(); // only once the alert is closed: no capture starts while it is up
}

void captureScreen()
{
    screen([](Outcome<ScreenShot> outcome) {
        // fail() calls finish() itself, so this path returns without a second call.
        if (auto *failure = std::get_if<CaptureFailure>(&outcome))
            return fail(*failure);
        const ScreenShot &shot = std::get<ScreenShot>(outcome);
        deliver(shot.image, shot.scale, shot.screen);
        finish();
    });
}

void captureWindow()
{
    frontWindow([](Outcome<WindowShot> outcome) {
        if (auto *failure = std::get_if<CaptureFailure>(&outcome))
            return fail(*failure);
        const WindowShot &shot = std::get<WindowShot>(outcome);
        deliver(shot.image, shot.scale, shot.screen);
        finish();
    });
}

void captureArea()
{
    screen([](Outcome<ScreenShot> outcome) {
        if (auto *failure = std::get_if<CaptureFailure>(&outcome))
            return fail(*failure);
        // A copy, held by value in the callback below: the picker answers after pick() has
        // returned, when `outcome` may be gone, and the cut still needs the whole picture.
        const ScreenShot shot = std::get<ScreenShot>(outcome);
        AreaPicker::pick(shot.image, shot.screen, [shot](std::optional<QRect> area) {
            // `area` is already in picture pixels, so it is cut unscaled. With nothing chosen, or
            // no cut made, nothing is delivered, yet finish() still runs.
            if (area) {
                if (const auto cut = Render::copy(shot.image, QRectF(*area)))
                    deliver(*cut, shot.scale, shot.screen);
            }
            finish();
        });
    });
}

} // namespace

bool capturing()
{
    return running;
}

void run(CaptureKind kind)
{
    if (running)
        return;
    Platform::Desktop *d = desktop();
    if (d && !d->mayCapture()) {
        askForScreenRecording();
        return;
    }
    // Set before the timer fires, so that a second run() in between is turned away.
    running = true;
    // The capture runs from the event loop, never inside the caller (a key handler, a menu).
    QTimer::singleShot(0, [kind] {
        switch (kind) {
        case CaptureKind::screen:
            return captureScreen();
        case CaptureKind::window:
            return captureWindow();
        case CaptureKind::area:
            return captureArea();
        }
    });
}

void askForScreenRecording()
{
    Platform::Desktop *d = desktop();
    if (!d)
        return;
    QSettings settings;
    // The desktop's own request is made only once, remembered across launches; later calls show
    // the alert below instead.
    if (!settings.value(askedKey, false).toBool()) {
        settings.setValue(askedKey, true);
        d->requestCapture();
        return;
    }
    d->activate();
    const auto button = d->alert({ QStringLiteral("Vimbrel needs Screen Recording"),
        QStringLiteral("Your desktop did not let Vimbrel see the screen. Check the "
                       "screen-sharing permission in your desktop's privacy settings.\n\n"
                       "Already allowed? Choose Quit and Reopen: Vimbrel sees the screen only "
                       "after it starts again."),
        { QStringLiteral("Open Settings"), QStringLiteral("Quit and Reopen"),
            QStringLiteral("Cancel") } });
    if (button == Platform::AlertButton::first) {
        if (const auto link = d->privacySettings())
            d->openLink(*link);
    } else if (button == Platform::AlertButton::second) {
        relaunch();
    }
}

void relaunch()
{
    Platform::Desktop *d = desktop();
    if (!d)
        return;
    const auto problem = d->relaunch();
    // Quits only when the relaunch reported no problem; otherwise this instance stays open to show
    // the reason.
    if (!problem) {
        d->quit();
        return;
    }
    d->activate();
    d->alert({ QStringLiteral("Vimbrel could not reopen itself"),
        QStringLiteral("Please quit it from the tray icon and open it again. (") + *problem
            + QStringLiteral(")"),
        {} });
}

} // namespace CaptureFlow
