#include "platform/x11/x11hotkeys.h"

#include "platform/x11/xcb.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>
#include <array>
#include <xcb/xcb_keysyms.h>

namespace Platform {

using X11::Reply;

namespace {

constexpr xcb_keysym_t numLockSym = 0xff7f;

// The X keysym of a Qt key, for the keys a global shortcut may use; 0 for others.
xcb_keysym_t keysymOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return xcb_keysym_t(key - Qt::Key_A + 'a');
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return xcb_keysym_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return xcb_keysym_t(0xffbe + (key - Qt::Key_F1));
    if (key == Qt::Key_Print)
        return 0xff61;
    return 0;
}

uint16_t maskOf(Qt::KeyboardModifiers modifiers)
{
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace

// The keyboard's current mapping on Qt's connection.
struct X11HotKeys::Keyboard
{
    xcb_key_symbols_t *symbols = nullptr;
    uint16_t numLock = XCB_MOD_MASK_2;

    Keyboard() { symbols = xcb_key_symbols_alloc(X11::connection()); }
    ~Keyboard() { xcb_key_symbols_free(symbols); }

    std::vector<xcb_keycode_t> keycodes(xcb_keysym_t keysym) const
    {
        std::vector<xcb_keycode_t> result;
        if (!keysym)
            return result;
        Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym));
        for (const xcb_keycode_t *code = codes.get(); code && *code != XCB_NO_SYMBOL; ++code)
            result.push_back(*code);
        return result;
    }

    // Which of Mod1..Mod5 the NumLock key sets (servers differ; Mod2 is usual).
    void readNumLock()
    {
        xcb_connection_t *c = X11::connection();
        const std::vector<xcb_keycode_t> numCodes = keycodes(numLockSym);
        Reply<xcb_get_modifier_mapping_reply_t> mapping(
            xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
        if (!mapping || numCodes.empty())
            return;
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                if (code && std::find(numCodes.begin(), numCodes.end(), code) != numCodes.end()) {
                    numLock = uint16_t(1u << modifier);
                    return;
                }
            }
        }
    }

    [[nodiscard]] std::array<uint16_t, 4> lockVariants() const
    {
        return { 0, numLock, XCB_MOD_MASK_LOCK, uint16_t(numLock | XCB_MOD_MASK_LOCK) };
    }
};

// The X grabs made for one registered shortcut.
struct X11HotKeys::Grab
{
    std::vector<xcb_keycode_t> keycodes;
    uint16_t mask = 0;
};

void X11HotKeys::ungrab(const Grab &grab) const
{
    xcb_connection_t *c = X11::connection();
    for (xcb_keycode_t code : grab.keycodes) {
        for (uint16_t lock : m_keyboard->lockVariants())
            xcb_ungrab_key(c, code, X11::root(), grab.mask | lock);
    }
}

X11HotKeys::X11HotKeys(QObject *parent)
    : HotKeys(parent)
{
    if (X11::connection()) {
        m_keyboard = std::make_unique<Keyboard>();
        m_keyboard->readNumLock();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

X11HotKeys::~X11HotKeys()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    xcb_connection_t *c = X11::connection();
    if (!c || !m_keyboard)
        return;
    for (const auto &grab : std::as_const(m_refs))
        ungrab(*grab);
    xcb_flush(c);
}

bool X11HotKeys::available() const
{
    return m_keyboard != nullptr;
}

bool X11HotKeys::isRegistered(quint32 id) const
{
    return m_refs.contains(id);
}

bool X11HotKeys::registerKey(
    quint32 id, int key, Qt::KeyboardModifiers modifiers, std::function<void()> action)
{
    m_handlers[id] = std::move(action);
    m_combinations.insert(id, { key, modifiers });
    return attach(id);
}

void X11HotKeys::retryTaken()
{
    const QSet<quint32> snapshot = taken();
    for (quint32 id : snapshot)
        attach(id);
}

bool X11HotKeys::attach(quint32 id)
{
    const auto combination = m_combinations.constFind(id);
    if (combination == m_combinations.cend())
        return false;
    if (m_refs.contains(id)) {
        setTaken(id, false);
        return true;
    }
    xcb_connection_t *c = X11::connection();
    if (!c || !m_keyboard)
        return false;

    auto grab = std::make_shared<Grab>();
    grab->keycodes = m_keyboard->keycodes(keysymOf(combination->key));
    grab->mask = maskOf(combination->modifiers);
    const xcb_window_t root = X11::root();

    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t code : grab->keycodes) {
        for (uint16_t lock : m_keyboard->lockVariants()) {
            cookies.push_back(xcb_grab_key_checked(
                c, 1, root, grab->mask | lock, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    // Checked one by one after all were sent: one round trip, and every error is collected
    // so that none is left to surface later as an event.
    bool refused = grab->keycodes.empty();
    for (const xcb_void_cookie_t cookie : cookies) {
        Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
        refused = refused || error != nullptr;
    }
    if (refused) {
        // Undo the part of the set that was granted; ungrabbing a combination that another
        // client holds leaves that client's grab alone.
        ungrab(*grab);
        xcb_flush(c);
        setTaken(id, true);
        return false;
    }
    m_refs.insert(id, grab);
    setTaken(id, false);
    return true;
}

void X11HotKeys::regrabAll()
{
    const QList<quint32> ids = m_refs.keys();
    for (quint32 id : ids) {
        ungrab(*m_refs.take(id));
    }
    m_keyboard->readNumLock();
    for (quint32 id : ids)
        attach(id);
}

bool X11HotKeys::isRepeat(Held &held, xcb_timestamp_t time)
{
    // Auto-repeat comes as more presses while the key is down (detectable auto-repeat) or as
    // release-press pairs with one timestamp. A release can go to another grab (the area
    // picker's keyboard grab), so a key marked down counts as pressed again once nothing has
    // come from it for longer than the keyboard's repeat delay.
    constexpr xcb_timestamp_t repeatGap = 1000;
    const bool repeat = (held.down && time - held.pressed < repeatGap)
        || (held.released != 0 && time == held.released);
    held.down = true;
    held.pressed = time;
    return repeat;
}

bool X11HotKeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_keyboard || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY) {
        auto *mapping = reinterpret_cast<xcb_mapping_notify_event_t *>(
            const_cast<xcb_generic_event_t *>(event));
        if (mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER) {
            xcb_refresh_keyboard_mapping(m_keyboard->symbols, mapping);
            // After Qt has read the new mapping too.
            QMetaObject::invokeMethod(this, &X11HotKeys::regrabAll, Qt::QueuedConnection);
        }
        return false; // Qt needs it as well
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release events share one layout.
    const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
    if (type == XCB_KEY_RELEASE) {
        // Seen on whichever of our windows has the keyboard by then (the area picker grabs
        // it); only another application's grab keeps it from us (see isRepeat()).
        for (auto it = m_refs.cbegin(); it != m_refs.cend(); ++it) {
            const auto &codes = (*it)->keycodes;
            if (std::find(codes.begin(), codes.end(), press->detail) != codes.end()) {
                Held &held = m_held[it.key()];
                held.down = false;
                held.released = press->time;
            }
        }
        return false;
    }
    if (press->event != X11::root())
        return false;
    const uint16_t locks = m_keyboard->numLock | XCB_MOD_MASK_LOCK;
    const uint16_t mask = press->state & ~locks & 0xff;
    for (auto it = m_refs.cbegin(); it != m_refs.cend(); ++it) {
        const Grab &grab = **it;
        if (grab.mask != mask
            || std::find(grab.keycodes.begin(), grab.keycodes.end(), press->detail)
                == grab.keycodes.end()) {
            continue;
        }
        if (isRepeat(m_held[it.key()], press->time))
            return true;
        // Never inside the event handler itself: the action may open windows and loops.
        QMetaObject::invokeMethod(
            this,
            [this, id = it.key()] {
                const auto handler = m_handlers.constFind(id);
                if (handler != m_handlers.cend() && *handler)
                    (*handler)();
            },
            Qt::QueuedConnection);
        return true;
    }
    return false;
}

} // namespace Platform
