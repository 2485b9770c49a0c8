#include "flows/captureflow.h"

#include "capture/areapicker.h"
#include "capture/grabbing.h"
#include "capture/settle.h"
#include "capture/thumbnail.h"
#include "editor/dragout.h"
#include "editor/editormodel.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "render/clipboard.h"
#include "render/codec.h"
#include "render/copy.h"
#include "render/pngwriter.h"
#include "store/capturehistory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QMimeData>
#include <QSettings>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace CaptureFlow {

using namespace Grabbing;

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(CaptureFlow)
};

const QString askedKey = QStringLiteral("askedForScreenRecording");
// Captures waiting to be written to Recent captures at most; a burst beyond it is not kept there
// rather than piling up full-screen pictures in memory.
constexpr int mostWaiting = 6;
} // namespace

QString notKeptText(const QString &reason)
{
    return Text::tr("This capture could not be kept in Recent captures: %1").arg(reason);
}

Flow::Flow(Services services, EditorModel &model)
    : m_services(std::move(services))
    , m_model(model)
    , m_thumbnail(m_services.desktop, [this] { openEditor(); })
{
    m_thumbnail.setDragData(DragOut::offer);
}

void Flow::offerEncoded(const QByteArray &png, double scale, QFuture<QImage> picture)
{
    // The desktop's own PNG goes on the clipboard as soon as it is read, with our resolution:
    // a paste need not wait for the picture to be decoded and encoded again.
    const std::optional<QByteArray> marked
        = Render::withResolution(png, Render::dotsPerMetre(scale));
    if (!marked)
        return;
    m_services.clipboard.setData(
        Render::clipboardOffer(std::move(picture), scale, QtFuture::makeReadyFuture(*marked)));
    m_offered = png;
}

void Flow::deliver(const QImage &picture, double scale,
    const std::optional<Platform::Screen> &screen, bool asEncoded)
{
    const std::optional<QByteArray> offered = std::exchange(m_offered, std::nullopt);
    QFuture<std::shared_ptr<const Render::PngRows>> rows;
    QFuture<QByteArray> png;
    QByteArray file;
    if (asEncoded && offered) {
        // The clipboard offers the desktop's own file of this very picture already: Recent
        // captures keep that file too, and the cores are left to the programs pasting it.
        file = *offered;
        png = QtFuture::makeReadyFuture(QByteArray());
    } else {
        // The picture is converted and filtered for PNG once: the clipboard's quick encoding is
        // made from it first, with the cores to itself, as a paste may ask at once; the smaller
        // one for Recent captures only after it.
        rows = QtConcurrent::run([picture] { return Render::PngRows::make(picture); });
        png = rows.then(
            QtFuture::Launch::Async, [scale](const std::shared_ptr<const Render::PngRows> &made) {
                const auto bytes = made
                    ? made->bytes(Render::dotsPerMetre(scale), Render::PngEffort::faster)
                    : std::nullopt;
                return bytes.value_or(QByteArray());
            });
        // Offered before the editor is given the picture: a paste may come at once, and the
        // editor's windows may take a while to show it. Kept in Recent captures here rather than
        // by the model, so that a failure is told.
        m_services.clipboard.setData(Render::clipboardOffer(picture, scale, png));
    }
    m_model.load(picture, scale, QString(), false);
    m_thumbnail.show(picture, screen, m_services.clipboard.offered());
    keep(picture, rows, png, file);
}

void Flow::keep(const QImage &picture, QFuture<std::shared_ptr<const Render::PngRows>> rows,
    QFuture<QByteArray> after, const QByteArray &file)
{
    if (m_waiting >= mostWaiting) {
        notKept(Text::tr("the captures before it are still being written."));
        return;
    }
    ++m_waiting;
    const QDateTime now = QDateTime::currentDateTime();
    after
        .then(QtFuture::Launch::Async,
            [picture, rows, now, file](const QByteArray &) {
                if (!file.isEmpty()) {
                    // Stored at one pixel per point, as the files encoded here are.
                    const auto marked = Render::withResolution(file, Render::dotsPerMetre(1));
                    return CaptureHistory::addPng(
                        marked.value_or(file), CaptureHistory::folder(), now);
                }
                const std::shared_ptr<const Render::PngRows> made = rows.result();
                const auto bytes = made
                    ? made->bytes(Render::dotsPerMetre(1), Render::PngEffort::smaller)
                    : std::nullopt;
                if (!bytes) // as a picture is stored without the work shared: it says why
                    return CaptureHistory::add(picture, CaptureHistory::folder(), now);
                return CaptureHistory::addPng(*bytes, CaptureHistory::folder(), now);
            })
        .then(&m_context, [this](const std::optional<QString> &problem) {
            --m_waiting;
            if (problem)
                notKept(*problem);
            else
                m_told = false;
        });
}

void Flow::notKept(const QString &reason)
{
    m_model.setMessage(notKeptText(reason));
    // Told once while the trouble lasts, not at every capture of a burst.
    if (m_told)
        return;
    m_told = true;
    m_services.desktop.alert({ notKeptText(reason),
        Text::tr("The capture is on the clipboard and in the editor."), {} });
}

void Flow::fail(const CaptureFailure &failure)
{
    // The desktop's file was offered, but its picture could not be read: nothing of it stays.
    if (std::exchange(m_offered, std::nullopt))
        m_services.clipboard.setData(std::make_unique<QMimeData>());
    if (failure.error == CaptureError::cancelled) {
        m_running = false; // a cancel is silent
        return;
    }
    Platform::Desktop &d = m_services.desktop;
    d.activate();
    if (failure.error == CaptureError::notAllowed) {
        // The desktop asks each time (portals): nothing to relaunch, only where to allow it.
        const auto link = d.privacySettings();
        const QStringList buttons
            = link ? QStringList { Text::tr("Open Settings"), Text::tr("Cancel") } : QStringList {};
        const auto button = d.alert({ Text::tr("Vimbrel was not allowed to take a screenshot"),
            Text::tr("You can allow it in your desktop's privacy settings."), buttons });
        if (link && button == Platform::AlertButton::first)
            d.openLink(*link);
        m_running = false;
        return;
    }
    d.alert({ Text::tr("The screenshot could not be taken"), failure.description(), {} });
    m_running = false; // only once the alert is closed: no capture starts while it is up
}

template <typename Shot> void Flow::deliverShot(Outcome<Shot> outcome)
{
    if (auto *failure = std::get_if<CaptureFailure>(&outcome))
        return fail(*failure);
    const Shot &shot = std::get<Shot>(outcome);
    deliver(shot.image, shot.scale, shot.screen, shot.asEncoded);
    m_running = false;
}

void Flow::captureScreen()
{
    screen(
        m_services.desktop, m_services.grabber,
        [this](Outcome<ScreenShot> outcome) { deliverShot(std::move(outcome)); },
        [this](const QByteArray &png, double scale, QFuture<QImage> picture) {
            offerEncoded(png, scale, std::move(picture));
        });
}

void Flow::captureWindow()
{
    frontWindow(
        m_services.desktop, m_services.grabber,
        [this](Outcome<WindowShot> outcome) { deliverShot(std::move(outcome)); },
        [this](const QByteArray &png, double scale, QFuture<QImage> picture) {
            offerEncoded(png, scale, std::move(picture));
        });
}

void Flow::captureArea()
{
    m_services.desktop.clearForPick([this] { pickArea(); });
}

void Flow::pickArea()
{
    screen(m_services.desktop, m_services.grabber, [this](Outcome<ScreenShot> outcome) {
        if (auto *failure = std::get_if<CaptureFailure>(&outcome))
            return fail(*failure);
        const ScreenShot shot = std::get<ScreenShot>(outcome);
        AreaPicker::pick(
            m_services.desktop, shot.image, shot.screen, [this, shot](std::optional<QRect> area) {
                if (area) {
                    if (const auto cut = Render::copy(shot.image, QRectF(*area)))
                        deliver(*cut, shot.scale, shot.screen);
                }
                m_running = false;
            });
    });
}

void Flow::prepare()
{
    if (m_running)
        return;
    m_services.grabber.prepare();
    if (const auto screen = screenUnderMouse(m_services.desktop))
        AreaPicker::prepare(screen->frame.size());
}

void Flow::stepAside(QRect vacated, std::function<void()> next)
{
    // Our windows are kept out of the picture by the grabber, but a compositing manager's
    // shadow of the thumbnail, or a hole where the tray menu was, is not ours to keep out: the
    // thumbnail goes, and the capture waits until the screen there has been repainted. Portals
    // take a picture per look and step our windows aside themselves.
    const QRect area = vacated.united(m_thumbnail.shadowedPixels());
    m_thumbnail.close();
    if (area.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        next();
        return;
    }
    Settle::wait(m_services.grabber, area, &m_context, std::move(next));
}

void Flow::run(CaptureKind kind, QRect vacated)
{
    if (m_running)
        return;
    if (!m_services.desktop.mayCapture()) {
        askForScreenRecording();
        return;
    }
    m_running = true;
    // The capture runs from the event loop, never inside the caller (a key handler, a menu).
    QTimer::singleShot(0, &m_context, [this, kind, vacated] {
        stepAside(vacated, [this, kind] {
            switch (kind) {
            case CaptureKind::screen:
                return captureScreen();
            case CaptureKind::window:
                return captureWindow();
            case CaptureKind::area:
                return captureArea();
            }
        });
    });
}

void Flow::askForScreenRecording()
{
    Platform::Desktop &d = m_services.desktop;
    QSettings settings;
    if (!settings.value(askedKey, false).toBool()) {
        settings.setValue(askedKey, true);
        d.requestCapture();
        return;
    }
    d.activate();
    const auto button = d.alert({ Text::tr("Vimbrel needs Screen Recording"),
        Text::tr("Your desktop did not let Vimbrel see the screen. Check the screen-sharing "
                 "permission in your desktop's privacy settings.\n\nAlready allowed? Choose "
                 "Quit and Reopen: Vimbrel sees the screen only after it starts again."),
        { Text::tr("Open Settings"), Text::tr("Quit and Reopen"), Text::tr("Cancel") } });
    if (button == Platform::AlertButton::first) {
        if (const auto link = d.privacySettings())
            d.openLink(*link);
    } else if (button == Platform::AlertButton::second) {
        relaunch();
    }
}

void Flow::relaunch()
{
    Platform::Desktop &d = m_services.desktop;
    const auto problem = d.relaunch();
    if (!problem) {
        d.quit();
        return;
    }
    d.activate();
    d.alert({ Text::tr("Vimbrel could not reopen itself"),
        Text::tr("Please quit it from the tray icon and open it again. (%1)").arg(*problem), {} });
}

void Flow::openEditor()
{
    m_services.openEditor();
}

} // namespace CaptureFlow
