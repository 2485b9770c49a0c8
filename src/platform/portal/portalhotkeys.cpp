#include "platform/portal/portalhotkeys.h"

#include "platform/portal/portalreplies.h"
#include "platform/portal/portalrequest.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QTimer>

namespace Platform {

namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
constexpr int propertyTimeoutMs = 3000;

// The key's name in the portal's notation, as the key gives it without Shift; empty for a key
// it has no name for.
QString keyName(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(u'0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    if (key == Qt::Key_Print)
        return QStringLiteral("Print");
    return {};
}

} // namespace

PortalHotKeys::PortalHotKeys(const QDBusConnection &bus, QObject *parent)
    : HotKeys(parent)
    , m_bus(bus)
{
    Portal::registerShortcutTypes();
    m_version = Portal::interfaceVersion(m_bus, shortcutsInterface, propertyTimeoutMs);
    if (m_version > 0) {
        // A compositor whose seat has no keyboard yet sends no keymap: XKB's default then.
        m_keymap = Keymap::fromCompositor();
        if (!m_keymap)
            m_keymap = Keymap::fromLayout({});
    }
}

PortalHotKeys::~PortalHotKeys()
{
    closeSession();
}

QString PortalHotKeys::trigger(int key, Qt::KeyboardModifiers modifiers, const Keymap *keymap)
{
    QString name;
    if (key >= Qt::Key_0 && key <= Qt::Key_9 && keymap && (modifiers & Qt::ShiftModifier)) {
        // The digit keys are keys of the number row, whatever they give. With Shift they give
        // another symbol on most layouts ("#" for 3 on a US one), which is what the desktop
        // matches a press against: Shift is then part of the symbol, not of the trigger.
        if (const auto press = keymap->press(Keymap::digitKeyCode(key - Qt::Key_0), modifiers)) {
            name = press->symbol;
            modifiers = press->modifiers;
        }
    }
    if (name.isEmpty())
        name = keyName(key);
    if (name.isEmpty())
        return {};
    QStringList parts;
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    parts << name;
    return parts.join(u'+');
}

bool PortalHotKeys::registerKey(
    quint32 id, int key, Qt::KeyboardModifiers modifiers, std::function<void()> action)
{
    Entry &entry = m_entries[id];
    entry.key = key;
    entry.modifiers = modifiers;
    entry.action = std::move(action);
    if (!available())
        return false;
    m_registered.remove(id);
    scheduleBind();
    return false;
}

bool PortalHotKeys::isRegistered(quint32 id) const
{
    return m_registered.contains(id);
}

void PortalHotKeys::retryTaken()
{
    if (!available() || taken().isEmpty() || m_answered)
        return;
    scheduleBind();
}

void PortalHotKeys::scheduleBind()
{
    // The three registrations at start-up make one request, so the desktop asks once.
    if (m_bindPending)
        return;
    m_bindPending = true;
    QTimer::singleShot(0, &m_requests, [this] {
        m_bindPending = false;
        bind();
    });
}

void PortalHotKeys::bind()
{
    if (m_binding) {
        // Once the request in flight ends, with everything registered since.
        m_rebind = true;
        return;
    }
    m_binding = true;
    // Shortcuts are bound once per session: every bind starts a new one. Some desktops (KDE
    // Plasma 5.27) take the shortcuts only from the session's options and open their settings
    // at BindShortcuts: they are given here too, and bound without a dialog when the session
    // already holds them.
    closeSession();
    QVariantMap options { { QStringLiteral("session_handle_token"), Portal::newToken() },
        { QStringLiteral("shortcuts"), QVariant::fromValue(wanted()) } };
    Portal::request(m_bus, shortcutsInterface, QStringLiteral("CreateSession"), {}, options,
        m_timeoutMs, &m_requests, [this](const Portal::Response &response) {
            const QString session = Portal::sessionHandle(response.results);
            if (response.status != Portal::Response::Status::success || session.isEmpty()) {
                m_answered = response.status == Portal::Response::Status::cancelled;
                settle({});
                return;
            }
            m_session = session;
            listen();
            if (!settledBy(response.results))
                listIn(session);
        });
}

PortalHotKeys::PortalShortcutList PortalHotKeys::wanted() const
{
    Portal::Shortcuts shortcuts;
    QList<quint32> ids = m_entries.keys();
    std::sort(ids.begin(), ids.end());
    for (quint32 id : ids) {
        const Entry &entry = m_entries[id];
        QVariantMap options;
        const QString text = description(id);
        options.insert(QStringLiteral("description"),
            text.isEmpty()
                ? QCoreApplication::translate("PortalHotKeys", "Vimbrel shortcut %1").arg(id)
                : text);
        const QString preferred
            = trigger(entry.key, entry.modifiers, m_keymap ? &*m_keymap : nullptr);
        if (!preferred.isEmpty())
            options.insert(QStringLiteral("preferred_trigger"), preferred);
        shortcuts.append({ Portal::shortcutId(id), options });
    }
    return QVariant::fromValue(shortcuts);
}

QSet<quint32> PortalHotKeys::listedIn(const QVariantMap &results, bool keyed) const
{
    return Portal::listedIn(results, m_entries.keys(), keyed);
}

bool PortalHotKeys::settledBy(const QVariantMap &results)
{
    // The session holds every shortcut, with a key or without: the desktop has decided.
    if (m_entries.isEmpty() || listedIn(results, false).size() != m_entries.size())
        return false;
    m_answered = true;
    settle(listedIn(results, true));
    return true;
}

void PortalHotKeys::listIn(const QString &session)
{
    Portal::request(m_bus, shortcutsInterface, QStringLiteral("ListShortcuts"),
        { QVariant::fromValue(QDBusObjectPath(session)) }, {}, m_timeoutMs, &m_requests,
        [this, session](const Portal::Response &response) {
            if (session != m_session)
                return;
            if (response.status != Portal::Response::Status::success
                || !settledBy(response.results)) {
                bindIn(session);
            }
        });
}

void PortalHotKeys::bindIn(const QString &session)
{
    Portal::request(m_bus, shortcutsInterface, QStringLiteral("BindShortcuts"),
        { QVariant::fromValue(QDBusObjectPath(session)), wanted(), QString() }, {}, m_timeoutMs,
        &m_requests, [this](const Portal::Response &response) {
            using Status = Portal::Response::Status;
            m_answered = response.status == Status::success || response.status == Status::cancelled;
            settle(response.status == Status::success ? listedIn(response.results, true)
                                                      : QSet<quint32>());
        });
}

void PortalHotKeys::settle(const QSet<quint32> &granted)
{
    m_binding = false;
    m_registered = granted;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        setTaken(it.key(), !granted.contains(it.key()));
    if (std::exchange(m_rebind, false))
        scheduleBind();
}

void PortalHotKeys::listen()
{
    // By the portal's unique name, read now: a signal hook made by the well-known name while
    // Qt has not yet learned its owner may never see a signal (the presses would be lost).
    QString owner = Portal::service;
    if (QDBusConnectionInterface *bus = m_bus.interface()) {
        const QDBusReply<QString> reply = bus->serviceOwner(Portal::service);
        if (reply.isValid() && !reply.value().isEmpty())
            owner = reply.value();
    }
    if (owner == m_listening)
        return;
    if (!m_listening.isEmpty()) {
        m_bus.disconnect(m_listening, Portal::objectPath, shortcutsInterface,
            QStringLiteral("Activated"), this,
            SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    }
    m_listening = owner;
    m_bus.connect(m_listening, Portal::objectPath, shortcutsInterface, QStringLiteral("Activated"),
        this, SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
}

void PortalHotKeys::closeSession()
{
    if (m_session.isEmpty())
        return;
    m_bus.send(QDBusMessage::createMethodCall(Portal::service, m_session,
        QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
    m_session.clear();
    m_registered.clear();
}

void PortalHotKeys::onActivated(
    const QDBusObjectPath &session, const QString &shortcut, qulonglong, const QVariantMap &)
{
    const std::optional<quint32> pressed
        = Portal::activated(m_session, session.path(), shortcut, m_entries.keys(), m_registered);
    if (!pressed)
        return;
    // Never inside the D-Bus delivery itself: the action may open windows and loops.
    QMetaObject::invokeMethod(
        this,
        [this, id = *pressed] {
            const auto entry = m_entries.constFind(id);
            if (entry != m_entries.cend() && entry->action)
                entry->action();
        },
        Qt::QueuedConnection);
}

} // namespace Platform
