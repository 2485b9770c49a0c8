#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

// The global keyboard shortcuts: key combinations that reach this application whichever
// window has the focus. On X11 each is a passive key grab on the root window, made for every
// combination of the NumLock and CapsLock states so that it works whatever the lock keys say.
// A grab the X server refuses because another client holds the combination puts the id into
// taken(). Main thread only; presses reach their action through the event loop.
class HotKeys : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit HotKeys(QObject *parent = nullptr);
    // Releases the grabs.
    ~HotKeys() override;

    // Stores `action` and the combination of `key` (a Qt::Key such as Qt::Key_1) and
    // `modifiers` under `id`, and grabs it. True when registered. False when another
    // application holds it (the id is then in taken()) or when the desktop offers no global
    // shortcuts (see available(); the id is then in neither).
    bool registerKey(
        quint32 id, int key, Qt::KeyboardModifiers modifiers, std::function<void()> action);
    // Tries again every shortcut in taken().
    void retryTaken();

    [[nodiscard]] const QSet<quint32> &taken() const { return m_taken; }
    [[nodiscard]] bool isRegistered(quint32 id) const;
    // False where global shortcuts cannot be had (no X11 connection).
    [[nodiscard]] bool available() const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    // taken() changed; emitted after the change.
    void takenChanged();

private:
    struct Combination
    {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
    };
    struct Grab;
    struct Keyboard;

    bool attach(quint32 id);
    void setTaken(quint32 id, bool taken);
    void regrabAll();

    QHash<quint32, std::function<void()>> m_handlers;
    QHash<quint32, Combination> m_combinations;
    QHash<quint32, std::shared_ptr<Grab>> m_refs;
    QSet<quint32> m_taken;
    std::unique_ptr<Keyboard> m_keyboard;
};
