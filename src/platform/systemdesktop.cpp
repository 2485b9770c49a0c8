#include "platform/systemdesktop.h"

#include "platform/x11/xcb.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace Platform {

namespace {

Screen toScreen(const QScreen &screen)
{
    const double scale = screen.devicePixelRatio() > 0 ? screen.devicePixelRatio() : 1.0;
    const QRect frame = screen.geometry();
    // Qt keeps a screen's top-left corner where the frame buffer has it and divides only
    // the size by the screen's scale.
    const QRect pixels(
        frame.topLeft(), QSize(qRound(frame.width() * scale), qRound(frame.height() * scale)));
    return { screen.name(), frame, screen.availableGeometry(), scale, pixels };
}

QScreen *qtScreen(const Screen &screen)
{
    for (QScreen *s : QGuiApplication::screens()) {
        if (s->name() == screen.name)
            return s;
    }
    return QGuiApplication::primaryScreen();
}

bool takesFocus(const QWindow &window)
{
    const Qt::WindowType type = window.type();
    return (type == Qt::Window || type == Qt::Dialog)
        && !window.flags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

// Puts a not yet shown window on every workspace (EWMH: desktop 0xFFFFFFFF).
void setOnAllWorkspaces(QWindow &window)
{
    xcb_connection_t *c = X11::connection();
    if (!c)
        return;
    const quint32 all = 0xffffffffu;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()),
        X11::atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &all);
}

// An override-redirect window gets the keyboard only through an explicit grab, which the
// server grants once the window is viewable and no other client holds the keyboard: try again
// until it is granted, for a while counted in time (a busy machine maps windows slowly).
constexpr int keyboardGrabMs = 3000;

void grabKeyboardSoon(QWindow &overlay, const QDeadlineTimer &deadline)
{
    if (!overlay.isVisible())
        return;
    if (overlay.isExposed() && overlay.setKeyboardGrabEnabled(true))
        return;
    if (deadline.hasExpired())
        return;
    QTimer::singleShot(10, &overlay, [window = QPointer<QWindow>(&overlay), deadline] {
        if (window)
            grabKeyboardSoon(*window, deadline);
    });
}

// GNOME Shell's Activities overview: while it shows, every window (a full-screen one too) is
// drawn small inside it. Any program may read and set whether it shows.
const QString shellService = QStringLiteral("org.gnome.Shell");
const QString shellPath = QStringLiteral("/org/gnome/Shell");
const QString overviewProperty = QStringLiteral("OverviewActive");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// How long GNOME Shell may take to answer, and to close the overview (it animates for 0.25 s).
constexpr int shellAnswerMs = 500;
constexpr int overviewCloseMs = 2000;
constexpr int overviewPollMs = 30;

// Calls `answer` with whether GNOME Shell's overview shows: false where no GNOME Shell answers.
void askOverview(QObject *context, std::function<void(bool)> answer)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        shellService, shellPath, propertiesInterface, QStringLiteral("Get"));
    get << shellService << overviewProperty;
    get.setAutoStartService(false);
    auto *watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(get, shellAnswerMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
        [watcher, answer = std::move(answer)] {
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            const bool shows = reply.type() == QDBusMessage::ReplyMessage
                && !reply.arguments().isEmpty()
                && reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
            answer(shows);
        });
}

// Calls `ready` once the overview no longer shows, or when `deadline` has passed.
void whenOverviewClosed(QObject *context, QDeadlineTimer deadline, std::function<void()> ready)
{
    askOverview(context, [context, deadline, ready = std::move(ready)](bool shows) {
        if (!shows || deadline.hasExpired())
            return ready();
        QTimer::singleShot(overviewPollMs, context,
            [context, deadline, ready] { whenOverviewClosed(context, deadline, ready); });
    });
}

} // namespace

std::optional<QString> SystemDesktop::noDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return std::nullopt; // the chosen platform answers for itself
    if (platform.isEmpty() && !qgetenv("WAYLAND_DISPLAY").isEmpty())
        return std::nullopt;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QCoreApplication::translate(
            "SystemDesktop", "no desktop to show on (DISPLAY is not set).");
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    const bool failed = xcb_connection_has_error(c) != 0;
    xcb_disconnect(c);
    if (failed)
        return QCoreApplication::translate(
            "SystemDesktop", "cannot reach the desktop on display %1.")
            .arg(QString::fromLocal8Bit(display));
    return std::nullopt;
}

SystemDesktop::SystemDesktop(QObject *parent)
    : Desktop(parent)
{
    m_active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
        [this](Qt::ApplicationState state) {
            const bool wasActive = m_active;
            m_active = state == Qt::ApplicationActive;
            if (wasActive && !m_active)
                Q_EMIT deactivated();
        });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
        if (window && window->screen())
            m_lastActiveScreen = window->screen()->name();
    });
}

void SystemDesktop::activate()
{
    QWindow *target = QGuiApplication::modalWindow();
    if (!target)
        target = QGuiApplication::focusWindow();
    if (!target) {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible() && takesFocus(*window)) {
                target = window;
                break;
            }
        }
    }
    // Without a window there is nothing to bring forward; the next window shown (an alert,
    // the editor) is given the focus by the window manager.
    if (target) {
        target->raise();
        target->requestActivate();
    }
}

std::vector<Screen> SystemDesktop::screens() const
{
    std::vector<Screen> result;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        result.push_back(toScreen(*primary));
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            result.push_back(toScreen(*screen));
    }
    return result;
}

std::optional<Screen> SystemDesktop::primaryScreen() const
{
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return toScreen(*primary);
    return std::nullopt;
}

QPoint SystemDesktop::pointer() const
{
    // A Wayland compositor tells a client where the pointer is only over the client's own
    // windows, whose place on the desktop Qt does not know. There the screen of our window that
    // last had the focus stands in for the pointer's, else the primary screen.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return QCursor::pos();
    const QList<QScreen *> all = QGuiApplication::screens();
    for (QScreen *screen : all) {
        if (screen->name() == m_lastActiveScreen)
            return screen->geometry().center();
    }
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return primary->geometry().center();
    return {};
}

bool SystemDesktop::mayCapture() const
{
    // X11 lets every client read the screen. Elsewhere the grab itself says why it cannot.
    return true;
}

void SystemDesktop::requestCapture()
{ }

std::optional<QUrl> SystemDesktop::privacySettings() const
{
    return std::nullopt;
}

bool SystemDesktop::openLink(const QUrl &link)
{
    return link.isValid() && QDesktopServices::openUrl(link);
}

std::optional<QString> SystemDesktop::relaunch()
{
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(QCoreApplication::arguments().mid(1));
    // The new instance waits for this one to leave instead of handing its start to it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VIMBREL_RELAUNCH"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    if (process.startDetached())
        return std::nullopt;
    const QString reason = process.errorString();
    return reason.isEmpty()
        ? QCoreApplication::translate("SystemDesktop", "%1 could not be started.")
              .arg(process.program())
        : reason;
}

void SystemDesktop::quit()
{
    // exit(), not quit(): quit() first asks every window to close and, in Qt's widget layer,
    // goes round again while any still counts as visible, which a window whose widget and
    // native window disagree does forever. Nothing of ours waits to be asked before closing.
    QCoreApplication::exit(0);
}

QList<QWindow *> SystemDesktop::windows() const
{
    return QGuiApplication::topLevelWindows();
}

void SystemDesktop::present(QWindow &window)
{
    if (!window.isVisible())
        window.show();
    window.raise();
    window.requestActivate();
}

void SystemDesktop::showPanel(QWindow &panel, QRect frame)
{
    panel.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::WindowDoesNotAcceptFocus);
    // Read by Qt's X11 back end when the window is mapped: user time 0, so the window
    // manager does not hand it the focus.
    panel.setProperty("_q_showWithoutActivating", true);
    panel.setGeometry(frame);
    panel.create();
    setOnAllWorkspaces(panel);
    panel.show();
    panel.raise();
}

void SystemDesktop::showOverlay(QWindow &overlay, const Screen &screen)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        // A Wayland client cannot place its windows; a full-screen window on the screen's
        // output covers exactly its frame, panels included, and has the keyboard focus.
        overlay.setFlags(Qt::Window | Qt::FramelessWindowHint);
        overlay.setScreen(qtScreen(screen));
        overlay.setGeometry(screen.frame);
        overlay.showFullScreen();
        overlay.requestActivate();
        return;
    }
    // Bypassing the window manager keeps the overlay at exactly the screen's frame, above
    // panels and docks, and without decoration.
    overlay.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::X11BypassWindowManagerHint);
    overlay.setScreen(qtScreen(screen));
    overlay.setGeometry(screen.frame);
    overlay.show();
    overlay.raise();
    overlay.requestActivate();
    grabKeyboardSoon(overlay, QDeadlineTimer(keyboardGrabMs));
}

void SystemDesktop::closeOverlay(QWindow &overlay)
{
    overlay.setKeyboardGrabEnabled(false);
    overlay.hide();
}

void SystemDesktop::clearForPick(std::function<void()> ready)
{
    askOverview(this, [this, ready = std::move(ready)](bool shows) {
        if (!shows)
            return ready();
        QDBusMessage set = QDBusMessage::createMethodCall(
            shellService, shellPath, propertiesInterface, QStringLiteral("Set"));
        set << shellService << overviewProperty << QVariant::fromValue(QDBusVariant(false));
        QDBusConnection::sessionBus().send(set);
        // Only once it is gone: the picture to pick from is taken next.
        whenOverviewClosed(this, QDeadlineTimer(overviewCloseMs), ready);
    });
}

} // namespace Platform
