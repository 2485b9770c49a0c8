#pragma once

#include "capture/capturekind.h"
#include "capture/grabbing.h"
#include "capture/thumbnail.h"
#include "flows/services.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>

#include <memory>
#include <optional>

class EditorModel;

namespace Render {
class PngRows;
}

namespace CaptureFlow {

// "This capture could not be kept in Recent captures: {reason}".
[[nodiscard]] QString notKeptText(const QString &reason);

// The driver of every capture: grabs, lets the user pick an area, and hands the picture to the
// editor model, the clipboard and the thumbnail. Made once by the application; everything in
// it belongs to the main thread.
class Flow
{
public:
    // `model` and the services must outlive the flow.
    Flow(Services services, EditorModel &model);

    // Starts a capture of `kind` and returns at once; a capture that arrives while another is
    // running is dropped. `vacated` (device pixels) is where a window of ours was until just now
    // (the tray menu the capture was chosen from): the capture waits until it is repainted.
    void run(CaptureKind kind, QRect vacated = {});
    // Makes the memory that the first capture would otherwise wait for (the grab's buffers, the
    // area picker's surface): called once the application is idle after start-up.
    void prepare();
    // Whether a capture is running (from run() accepting it until its last step, alert
    // included).
    [[nodiscard]] bool capturing() const { return m_running; }

    // Asks the desktop for leave to see the screen the first time; later explains in an alert
    // how to grant it, offering to open the settings or to quit and reopen.
    void askForScreenRecording();
    // Starts a new instance of the application and quits this one; an alert when that fails.
    void relaunch();

    // Brings the editor window to the front, opening it if needed.
    void openEditor();

    // The thumbnail of the last capture.
    [[nodiscard]] Thumbnail &thumbnail() { return m_thumbnail; }

private:
    // Takes the thumbnail away and waits until the screen is repainted where it and `vacated`
    // were, then calls `next`.
    void stepAside(QRect vacated, std::function<void()> next);
    void captureScreen();
    void captureWindow();
    void captureArea();
    void pickArea(); // the picture, then the area picker over it
    // Offers the desktop's own PNG of a picture still being decoded (`picture`) on the clipboard.
    void offerEncoded(const QByteArray &png, double scale, QFuture<QImage> picture);
    // `asEncoded`: the picture is exactly the one offerEncoded() offered, if it did.
    void deliver(const QImage &picture, double scale, const std::optional<Platform::Screen> &screen,
        bool asEncoded = false);
    void fail(const CaptureFailure &failure);
    // Hands a whole screen's or window's picture on, or tells why there is none.
    template <typename Shot> void deliverShot(Grabbing::Outcome<Shot> outcome);
    // Writes `picture` to Recent captures in the background once `after` is done: `file`, the
    // picture's PNG file as the desktop made it, when given, else encoded from its `rows`; tells
    // the user when it cannot.
    void keep(const QImage &picture, QFuture<std::shared_ptr<const Render::PngRows>> rows,
        QFuture<QByteArray> after, const QByteArray &file = {});
    void notKept(const QString &reason);

    Services m_services;
    EditorModel &m_model;
    Thumbnail m_thumbnail;
    bool m_running = false;
    int m_waiting = 0; // captures being written to Recent captures
    bool m_told = false; // the user knows Recent captures cannot be written
    // The desktop's own PNG file of the running capture, on the clipboard already.
    std::optional<QByteArray> m_offered;
    QObject m_context; // ends the flow's pending callbacks with it
};

} // namespace CaptureFlow
