#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

// The global keyboard shortcuts: key combinations that reach this application whichever window
// has the focus. A combination the desktop refuses because another application holds it puts
// its id into taken(). Main thread only; presses reach their action through the event loop,
// never from inside the call that delivered them.
class HotKeys : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Stores `action` and the combination of `key` (a Qt::Key such as Qt::Key_1) and
    // `modifiers` under `id`, and asks the desktop for it. True when registered. False when
    // another application holds it (the id is then in taken()) or when the desktop offers no
    // global shortcuts (see available(); the id is then in neither).
    virtual bool registerKey(
        quint32 id, int key, Qt::KeyboardModifiers modifiers, std::function<void()> action)
        = 0;
    // Tries again every shortcut in taken().
    virtual void retryTaken() = 0;

    // What the desktop shows for the shortcut `id` where it lists shortcuts (portals); call
    // before registerKey().
    void describe(quint32 id, const QString &text) { m_descriptions.insert(id, text); }
    [[nodiscard]] QString description(quint32 id) const { return m_descriptions.value(id); }

    [[nodiscard]] const QSet<quint32> &taken() const { return m_taken; }
    [[nodiscard]] virtual bool isRegistered(quint32 id) const = 0;
    // False where global shortcuts cannot be had on this desktop.
    [[nodiscard]] virtual bool available() const = 0;

Q_SIGNALS:
    // taken() changed; emitted after the change.
    void takenChanged();

protected:
    // Puts `id` into taken() or takes it out, announcing a change.
    void setTaken(quint32 id, bool taken);

private:
    QSet<quint32> m_taken;
    QHash<quint32, QString> m_descriptions;
};
