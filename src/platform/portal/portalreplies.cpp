/*
 * Turns the portal's D-Bus answers into plain values and holds no state of its own. PortalHotKeys
 * passes a Response's results through sessionHandle() and listedIn(), and a signal's arguments
 * through activated(). Both matching directions build the id with shortcutId() and compare
 * strings, so a portal id is never parsed back into a number. The shortcut types must be
 * registered before a list of them is sent or read.
 */
#include "platform/portal/portalreplies.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QUrl>

namespace Platform::Portal {

QDBusArgument &operator<<(QDBusArgument &argument, const Shortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.options;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Shortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.options;
    argument.endStructure();
    return argument;
}

void registerShortcutTypes()
{
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<Shortcuts>();
}

Response::Status statusOf(uint code)
{
    return code == 0 ? Response::Status::success
        : code == 1  ? Response::Status::cancelled
                     : Response::Status::failed;
}

QString pathValue(const QVariant &value)
{
    // The exact type is checked as well, so a plain string goes to toString(); a missing result
    // ends up as an empty string.
    if (value.canConvert<QDBusObjectPath>() && value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

std::optional<QString> screenshotFile(const QVariantMap &results)
{
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile() || !uri.host().isEmpty())
        return std::nullopt;
    const QString file = uri.toLocalFile();
    if (!file.startsWith(u'/') || file.contains(QChar(0)))
        return std::nullopt;
    return file;
}

QString sessionHandle(const QVariantMap &results)
{
    return pathValue(results.value(QStringLiteral("session_handle")));
}

QString shortcutId(quint32 id)
{
    return QStringLiteral("shortcut-%1").arg(id);
}

QStringList listedIds(const QVariant &value, bool keyed)
{
    QStringList ids;
    if (!value.canConvert<QDBusArgument>())
        return ids;
    const QDBusArgument argument = value.value<QDBusArgument>();
    // Read as a(sa{sv}) only what is one.
    if (argument.currentSignature() != QLatin1String("a(sa{sv})"))
        return ids;
    Shortcuts shortcuts;
    argument >> shortcuts;
    const QString trigger = QStringLiteral("trigger_description");
    for (const Shortcut &shortcut : std::as_const(shortcuts)) {
        // A missing trigger description counts as having a key; only one present and empty does
        // not. With "Ctrl+1", "" and none for shortcuts 1, 2 and 3, `keyed` keeps 1 and 3.
        if (!keyed || !shortcut.options.contains(trigger)
            || !shortcut.options.value(trigger).toString().isEmpty()) {
            ids << shortcut.id;
        }
    }
    return ids;
}

QSet<quint32> listedIn(const QVariantMap &results, const QList<quint32> &ours, bool keyed)
{
    const QStringList ids = listedIds(results.value(QStringLiteral("shortcuts")), keyed);
    QSet<quint32> listed;
    // Walking our own ids drops foreign ones and makes duplicates harmless.
    for (quint32 id : ours) {
        if (ids.contains(shortcutId(id)))
            listed.insert(id);
    }
    return listed;
}

std::optional<quint32> activated(const QString &ours, const QString &session,
    const QString &shortcut, const QList<quint32> &entries, const QSet<quint32> &registered)
{
    // Without the empty check, a signal with an empty session would match while we have none.
    if (ours.isEmpty() || session != ours)
        return std::nullopt;
    for (quint32 id : entries) {
        if (shortcutId(id) == shortcut && registered.contains(id))
            return id;
    }
    return std::nullopt;
}

} // namespace Platform::Portal
