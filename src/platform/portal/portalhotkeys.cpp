#include "platform/portal/portalhotkeys.h"

#include "platform/portal/portalrequest.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QTimer>

namespace {

// One shortcut as the portal takes and gives it: a(sa{sv}).
struct PortalShortcut
{
    QString id;
    QVariantMap options;
};
using PortalShortcuts = QList<PortalShortcut>;

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalShortcuts)

namespace Platform {

namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
constexpr int propertyTimeoutMs = 3000;

QStringList grantedIds(const QVariant &value)
{
    QStringList ids;
    if (!value.canConvert<QDBusArgument>())
        return ids;
    PortalShortcuts shortcuts;
    value.value<QDBusArgument>() >> shortcuts;
    for (const PortalShortcut &shortcut : std::as_const(shortcuts))
        ids << shortcut.id;
    return ids;
}

} // namespace

PortalHotKeys::PortalHotKeys(const QDBusConnection &bus, QObject *parent)
    : HotKeys(parent)
    , m_bus(bus)
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcuts>();
    m_version = Portal::interfaceVersion(m_bus, shortcutsInterface, propertyTimeoutMs);
    if (m_version > 0) {
        m_bus.connect(Portal::service, Portal::objectPath, shortcutsInterface,
            QStringLiteral("Activated"), this,
            SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    }
}

PortalHotKeys::~PortalHotKeys()
{
    closeSession();
}

QString PortalHotKeys::shortcutId(quint32 id)
{
    return QStringLiteral("shortcut-%1").arg(id);
}

QString PortalHotKeys::trigger(int key, Qt::KeyboardModifiers modifiers)
{
    QString name;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        name = QString(QChar(u'0' + (key - Qt::Key_0)));
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        name = QString(QChar(u'a' + (key - Qt::Key_A)));
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        name = QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    else if (key == Qt::Key_Print)
        name = QStringLiteral("Print");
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
    // Shortcuts are bound once per session: every bind starts a new one.
    closeSession();
    QVariantMap options { { QStringLiteral("session_handle_token"), Portal::newToken() } };
    Portal::request(m_bus, shortcutsInterface, QStringLiteral("CreateSession"), {}, options,
        m_timeoutMs, &m_requests, [this](const Portal::Response &response) {
            const QString session
                = Portal::pathValue(response.results.value(QStringLiteral("session_handle")));
            if (response.status != Portal::Response::Status::success || session.isEmpty()) {
                m_answered = response.status == Portal::Response::Status::cancelled;
                settle({});
                return;
            }
            m_session = session;
            bindIn(session);
        });
}

void PortalHotKeys::bindIn(const QString &session)
{
    PortalShortcuts shortcuts;
    QList<quint32> ids = m_entries.keys();
    std::sort(ids.begin(), ids.end());
    for (quint32 id : ids) {
        const Entry &entry = m_entries[id];
        QVariantMap options;
        const QString text = description(id);
        options.insert(QStringLiteral("description"),
            text.isEmpty() ? QStringLiteral("Vimbrel shortcut %1").arg(id) : text);
        const QString preferred = trigger(entry.key, entry.modifiers);
        if (!preferred.isEmpty())
            options.insert(QStringLiteral("preferred_trigger"), preferred);
        shortcuts.append({ shortcutId(id), options });
    }
    Portal::request(m_bus, shortcutsInterface, QStringLiteral("BindShortcuts"),
        { QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(shortcuts),
            QString() },
        {}, m_timeoutMs, &m_requests, [this](const Portal::Response &response) {
            using Status = Portal::Response::Status;
            m_answered = response.status == Status::success || response.status == Status::cancelled;
            QSet<quint32> granted;
            if (response.status == Status::success) {
                const QStringList ids
                    = grantedIds(response.results.value(QStringLiteral("shortcuts")));
                for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
                    if (ids.contains(shortcutId(it.key())))
                        granted.insert(it.key());
                }
            }
            settle(granted);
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
    if (m_session.isEmpty() || session.path() != m_session)
        return;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (shortcutId(it.key()) != shortcut || !m_registered.contains(it.key()))
            continue;
        // Never inside the D-Bus delivery itself: the action may open windows and loops.
        QMetaObject::invokeMethod(
            this,
            [this, id = it.key()] {
                const auto entry = m_entries.constFind(id);
                if (entry != m_entries.cend() && entry->action)
                    entry->action();
            },
            Qt::QueuedConnection);
        return;
    }
}

} // namespace Platform
