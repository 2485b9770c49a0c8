#pragma once

#include "platform/hotkeys.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QHash>
#include <QVariantMap>

namespace Platform {

// Global shortcuts over the desktop portal (org.freedesktop.portal.GlobalShortcuts): one
// session, in which every registered shortcut is bound with its combination as the preferred
// trigger. The desktop decides, often in a dialog of its own: registration completes after
// registerKey() has returned (which then yields false); isRegistered() turns true for the
// shortcuts granted, and those not granted go into taken(). A desktop that answered is not
// asked again by retryTaken() (it would only show its dialog again); one that failed or did
// not answer is. Main thread.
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
    [[nodiscard]] static QString trigger(int key, Qt::KeyboardModifiers modifiers);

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
    void scheduleBind();
    void bind();
    void bindIn(const QString &session);
    void settle(const QSet<quint32> &granted);
    void closeSession();
    static QString shortcutId(quint32 id);

    QDBusConnection m_bus;
    uint m_version = 0;
    int m_timeoutMs = 120000;
    QHash<quint32, Entry> m_entries;
    QSet<quint32> m_registered;
    QString m_session;
    bool m_bindPending = false;
    bool m_binding = false;
    bool m_rebind = false; // registrations arrived while a bind was in flight
    bool m_answered = false; // the desktop answered the last bind (granting or not)
    QObject m_requests; // owns the requests in flight; they end with it
};

} // namespace Platform
