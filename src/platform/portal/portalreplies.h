#pragma once

#include "platform/portal/portalrequest.h"

#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class QDBusArgument;

// What the desktop portal answers, read without the bus: the results of a request's Response
// and the arguments of the signals we listen to. Whatever the portal sends, these only read.
namespace Platform::Portal {

// One shortcut as the GlobalShortcuts portal takes and gives it: (sa{sv}).
struct Shortcut
{
    QString id;
    QVariantMap options;
};
using Shortcuts = QList<Shortcut>;

QDBusArgument &operator<<(QDBusArgument &argument, const Shortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, Shortcut &shortcut);

// Makes Shortcut and Shortcuts known to Qt's D-Bus marshalling (once is enough; more is harmless).
void registerShortcutTypes();

// The status of a Response with the portal's `code`.
[[nodiscard]] Response::Status statusOf(uint code);

// The value of an object-path result, whether the portal sent it as "o" or as "s".
[[nodiscard]] QString pathValue(const QVariant &value);

// The local file a Screenshot Response's "uri" names: only from a file URI without a host, and
// only an absolute path without NUL; nothing otherwise.
[[nodiscard]] std::optional<QString> screenshotFile(const QVariantMap &results);

// The session a CreateSession Response's "session_handle" names; empty when it names none.
[[nodiscard]] QString sessionHandle(const QVariantMap &results);

// The id of the shortcut the GlobalShortcuts portal knows ours by.
[[nodiscard]] QString shortcutId(quint32 id);

// The ids of the shortcuts a(sa{sv}) lists as bound; with `keyed`, only those that have a key.
// One listed with an empty trigger has none (another program holds the combination). Empty
// when `value` is not an a(sa{sv}).
[[nodiscard]] QStringList listedIds(const QVariant &value, bool keyed);

// Which of `ours` the "shortcuts" of `results` lists; with `keyed`, only those bound to a key.
[[nodiscard]] QSet<quint32> listedIn(
    const QVariantMap &results, const QList<quint32> &ours, bool keyed);

// Which of ours an Activated signal for `shortcut` in `session` presses: one of `registered`,
// only in our own session `ours` (none while we have no session).
[[nodiscard]] std::optional<quint32> activated(const QString &ours, const QString &session,
    const QString &shortcut, const QList<quint32> &entries, const QSet<quint32> &registered);

} // namespace Platform::Portal

Q_DECLARE_METATYPE(Platform::Portal::Shortcut)
Q_DECLARE_METATYPE(Platform::Portal::Shortcuts)
