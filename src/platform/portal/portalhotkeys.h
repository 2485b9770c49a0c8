#pragma once

#include "platform/hotkeys.h"
#include "platform/wayland/keymap.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QHash>
#include <QVariantMap>

#include <optional>

namespace Platform {

// Global shortcuts over the desktop portal (org.freedesktop.portal.GlobalShortcuts): one
// session, in which every registered shortcut is bound with its combination as the preferred
// trigger. The shortcuts go with the session's creation too, and where the session then holds
// them all (KDE Plasma) nothing more is asked. The desktop decides, often in a dialog of its own:
// registration completes after registerKey() has returned (which then yields false); isRegistered()
// turns true for the shortcuts granted, and those not granted go into taken(). A desktop that
// answered is not asked again by retryTaken() (it would only show its dialog again); one that
// failed or did not answer is. Main thread.
class PortalHotKeys final : public HotKeys
{
    Q_OBJECT
public:
    explicit PortalHotKeys(const QDBusConnection &bus, QObject *parent = nullptr);
    // Closes the session, which releases the shortcuts.
    ~PortalHotKeys() override;

    bool registerKey(quint32 id, int key, Qt::KeyboardModifiers modifiers,
        std::function<void()> action) override;
    void retryTaken() override;
    [[nodiscard]] bool isRegistered(quint32 id) const override;
    [[nodiscard]] bool available() const override { return m_version > 0; }

    // How long a request may wait for the desktop's answer, in ms.
    void setTimeout(int ms) { m_timeoutMs = ms; }

    // The trigger in the portal's notation ("CTRL+SHIFT+1"); empty for a key it has no name for.
    // With `keymap`, a digit with Shift is named by what that key gives on the layout, as the
    // desktop matches presses ("CTRL+numbersign" for Ctrl+Shift+3 on a US layout).
    [[nodiscard]] static QString trigger(
        int key, Qt::KeyboardModifiers modifiers, const Keymap *keymap = nullptr);

private Q_SLOTS:
    void onActivated(const QDBusObjectPath &session, const QString &shortcut, qulonglong timestamp,
        const QVariantMap &options);

private:
    struct Entry
    {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        std::function<void()> action;
    };
    using PortalShortcutList = QVariant; // a(sa{sv}), as the portal takes them
    void scheduleBind();
    void bind();
    [[nodiscard]] PortalShortcutList wanted() const;
    // The ids of ours that `results` lists; with `keyed`, only those bound to a key.
    [[nodiscard]] QSet<quint32> listedIn(const QVariantMap &results, bool keyed) const;
    // Settles the shortcuts when `results` lists all of them; false when it does not.
    bool settledBy(const QVariantMap &results);
    void listIn(const QString &session);
    void bindIn(const QString &session);
    void settle(const QSet<quint32> &granted);
    // Listens for the Activated signal of the portal's present owner.
    void listen();
    void closeSession();

    QDBusConnection m_bus;
    uint m_version = 0;
    std::optional<Keymap> m_keymap; // the compositor's layout, for the triggers
    int m_timeoutMs = 120000;
    QHash<quint32, Entry> m_entries;
    QSet<quint32> m_registered;
    QString m_session;
    QString m_listening; // whose Activated signals are heard
    bool m_bindPending = false;
    bool m_binding = false;
    bool m_rebind = false; // registrations arrived while a bind was in flight
    bool m_answered = false; // the desktop answered the last bind (granting or not)
    QObject m_requests; // owns the requests in flight; they end with it
};

} // namespace Platform
