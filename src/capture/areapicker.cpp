#include "capture/areapicker.h"

#include "capture/areapickerview.h"
#include "capture/geometry.h"
#include "platform/desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <limits>
#include <memory>

namespace AreaPicker {

namespace {

// While the picker is up it owns the keyboard: it holds the keyboard grab, but Qt hands keys to
// whichever of our windows it believes has the focus (the editor, when it was in front). Every
// key goes to the picker instead, and no other window's shortcut fires.
class KeyboardFilter : public QObject
{
public:
    KeyboardFilter(QWindow *picker, QObject *parent)
        : QObject(parent)
        , m_picker(picker)
    { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease
            && type != QEvent::ShortcutOverride && type != QEvent::Shortcut) {
            return QObject::eventFilter(watched, event);
        }
        if (!m_picker || watched == m_picker)
            return QObject::eventFilter(watched, event);
        if (type == QEvent::ShortcutOverride) {
            event->accept(); // no shortcut of another window
            return true;
        }
        // A key already being handed to a picker goes where it was sent: two filters alive at
        // once (a pick started before the last one's filter went) must not bounce it between
        // their pickers.
        if (s_forwarding)
            return QObject::eventFilter(watched, event);
        // Only the key event sent to a window (not its repeats to focus widgets) is handed on.
        if (type != QEvent::Shortcut && watched->isWindowType()) {
            const QScopedValueRollback forwarding(s_forwarding, true);
            QCoreApplication::sendEvent(m_picker, event);
        }
        return true;
    }

private:
    QPointer<QWindow> m_picker;
    // Events are delivered on the window thread only.
    static inline bool s_forwarding = false;
};

// The surface that draws every view on X (see AreaPickerSurface), made on the first pick and
// kept until the application quits; nothing elsewhere, where a child window is not moved from
// one window to another as simply.
AreaPickerSurface *sharedSurface()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    static QPointer<AreaPickerSurface> surface;
    if (!surface) {
        surface = new AreaPickerSurface;
        QObject::connect(
            qGuiApp, &QCoreApplication::aboutToQuit, surface.data(), &QObject::deleteLater);
    }
    return surface.data();
}

constexpr int minimumPixels = 4;
} // namespace

void prepare(QSize points)
{
    if (AreaPickerSurface *surface = sharedSurface())
        surface->prepare(points);
}

std::optional<QRect> pixelRect(const QRectF &points, double scale)
{
    const auto span = Geometry::pixelSpan(points, scale);
    if (!span || span->width() < minimumPixels || span->height() < minimumPixels)
        return std::nullopt;
    return span;
}

void pick(Platform::Desktop &desktop, const QImage &picture, const Platform::Screen &screen,
    std::function<void(std::optional<QRect>)> done)
{
    if (picture.isNull()) {
        QTimer::singleShot(
            0, QCoreApplication::instance(), [done = std::move(done)] { done(std::nullopt); });
        return;
    }

    // Shared by the three ways of finishing; only the first one counts.
    struct State
    {
        bool finished = false;
        QPointer<AreaPickerView> view;
        QPointer<QObject> keyboard;
        QMetaObject::Connection deactivated;
        std::function<void(std::optional<QRect>)> done;
    };
    auto state = std::make_shared<State>();
    state->done = std::move(done);
    auto *view = new AreaPickerView(picture);
    state->view = view;
    AreaPickerSurface *surface = sharedSurface();
    if (surface)
        view->drawThrough(surface);

    auto finish = [state, desktop = &desktop](std::optional<QRect> answer) {
        if (state->finished)
            return;
        state->finished = true;
        QObject::disconnect(state->deactivated);
        // The keys are free as soon as the pick ends, not when the view is deleted later: a
        // new pick may start before that. This may run inside the filter's own forwarding (Esc),
        // so the filter is only taken out here and deleted from the event loop.
        if (state->keyboard) {
            qGuiApp->removeEventFilter(state->keyboard);
            state->keyboard->deleteLater();
        }
        if (state->view) {
            desktop->closeOverlay(*state->view);
            state->view->deleteLater();
        }
        // The caller goes on from the event loop, not from inside the overlay's handler.
        QTimer::singleShot(0, QCoreApplication::instance(),
            [done = std::move(state->done), answer] { done(answer); });
    };
    const int frameWidth = std::max(screen.frame.width(), 1);
    view->onDone
        = [finish, view, frameWidth, pictureWidth = picture.width()](std::optional<QRectF> rect) {
              // The picture is stretched over the view: its width decides the pixels per point.
              const int viewWidth = view->width() > 0 ? view->width() : frameWidth;
              finish(rect ? pixelRect(*rect, pictureWidth / double(viewWidth)) : std::nullopt);
          };
    view->onCancel = [finish] { finish(std::nullopt); };
    // Parented to the view so that it goes with it at the latest; taken out when the pick ends.
    state->keyboard = new KeyboardFilter(view, view);
    qGuiApp->installEventFilter(state->keyboard);
    state->deactivated = QObject::connect(
        &desktop, &Platform::Desktop::deactivated, view, [finish] { finish(std::nullopt); });

    desktop.showOverlay(*view, screen);
    if (surface && !surface->cover(*view))
        view->drawThrough(nullptr);
}

} // namespace AreaPicker
