#pragma once

#include "platform/hotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

#include <memory>
#include <xcb/xproto.h>

namespace Platform {

// Global shortcuts on X11: each is a passive key grab on the root window, made for every
// combination of the NumLock and CapsLock states so that it works whatever the lock keys say.
// A grab the X server refuses (BadAccess) marks the id taken. One press is one action however
// long the keys are held: the keyboard's auto-repeat is not a press. Off X11 nothing is
// available.
class X11HotKeys final : public HotKeys, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit X11HotKeys(QObject *parent = nullptr);
    // Releases the grabs.
    ~X11HotKeys() override;

    bool registerKey(quint32 id, int key, Qt::KeyboardModifiers modifiers,
        std::function<void()> action) override;
    void retryTaken() override;
    [[nodiscard]] bool isRegistered(quint32 id) const override;
    [[nodiscard]] bool available() const override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Combination
    {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
    };
    struct Grab;
    // Whether a combination's key is down, to tell the keyboard's auto-repeat from presses.
    struct Held
    {
        bool down = false;
        xcb_timestamp_t pressed = 0; // the last press, repeats included
        xcb_timestamp_t released = 0;
    };
    struct Keyboard;

    bool attach(quint32 id);
    void ungrab(const Grab &grab) const;
    void regrabAll();
    // Whether a press at `time` is the keyboard's auto-repeat; notes the press.
    static bool isRepeat(Held &held, xcb_timestamp_t time);

    QHash<quint32, std::function<void()>> m_handlers;
    QHash<quint32, Combination> m_combinations;
    QHash<quint32, std::shared_ptr<Grab>> m_refs;
    QHash<quint32, Held> m_held;
    std::unique_ptr<Keyboard> m_keyboard;
};

} // namespace Platform
