/*
 * Compiles XKB keymaps from text, a layout name or the running compositor, and works out what a
 * key gives under chosen modifiers. Asking the compositor opens a short-lived Wayland connection,
 * whose listener callbacks fill a KeymapReader on the stack; the text it collects then goes
 * through fromText() like any other. Each factory returns nothing when a step fails, so a Keymap
 * that is handed out starts with a compiled keymap. press() builds a fresh key state for each
 * call, so one call leaves nothing behind for the next.
 */
#include "platform/wayland/keymap.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace Platform {

// Owns one reference to the context and one to the keymap. Both start null, so a factory can
// return early at any step and the destructor releases only what was made.
struct Keymap::Data
{
    xkb_context *context = nullptr;
    xkb_keymap *keymap = nullptr;
    ~Data()
    {
        if (keymap)
            xkb_keymap_unref(keymap);
        if (context)
            xkb_context_unref(context);
    }
};

namespace {

// Reads the keymap a compositor sends with a seat's keyboard.
struct KeymapReader
{
    wl_seat *seat = nullptr;
    wl_keyboard *keyboard = nullptr;
    QByteArray text;
    bool hasKeyboard = false;

    static void global(
        void *self, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
    {
        auto *reader = static_cast<KeymapReader *>(self);
        // The first seat announced is the one used; later seats are ignored. Version 1 is enough,
        // as it already has the capabilities and the keymap event.
        if (!reader->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
            reader->seat
                = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        }
    }
    static void globalRemove(void *, wl_registry *, uint32_t) { }
    static constexpr wl_registry_listener registryListener { global, globalRemove };

    static void capabilities(void *self, wl_seat *, uint32_t caps)
    {
        static_cast<KeymapReader *>(self)->hasKeyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    }
    static void seatName(void *, wl_seat *, const char *) { }
    static constexpr wl_seat_listener seatListener { capabilities, seatName };

    // The descriptor is ours once the event arrives, so it is closed on each path, also when the
    // format is another one or the mapping fails. In those cases `text` stays empty, which
    // fromText() turns into nothing.
    static void keymap(void *self, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size)
    {
        auto *reader = static_cast<KeymapReader *>(self);
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
            void *mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                // The text ends with a NUL inside `size`.
                reader->text = QByteArray(static_cast<const char *>(mapped),
                    qsizetype(::strnlen(static_cast<const char *>(mapped), size)));
                ::munmap(mapped, size);
            }
        }
        ::close(fd);
    }
    static void enter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) { }
    static void leave(void *, wl_keyboard *, uint32_t, wl_surface *) { }
    static void key(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t) { }
    static void modifiers(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)
    { }
    // The last entry is for repeat information, an event that came with version 4 of the protocol.
    // The seat is bound at version 1 and the keyboard inherits that, so the null is not called.
    static constexpr wl_keyboard_listener keyboardListener { keymap, enter, leave, key, modifiers,
        nullptr };
};

// Modifier bits are numbered by each keymap, so they are looked up by name. Where Shift has index
// 0 and Control index 2, the two together give 1 | 4 = 5. A modifier the keymap does not know is
// left out of the mask.
xkb_mod_mask_t maskOf(xkb_keymap *keymap, Qt::KeyboardModifiers modifiers)
{
    xkb_mod_mask_t mask = 0;
    const auto add = [&](Qt::KeyboardModifier modifier, const char *name) {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
        if ((modifiers & modifier) && index != XKB_MOD_INVALID)
            mask |= xkb_mod_mask_t(1) << index;
    };
    add(Qt::ShiftModifier, XKB_MOD_NAME_SHIFT);
    add(Qt::ControlModifier, XKB_MOD_NAME_CTRL);
    add(Qt::AltModifier, XKB_MOD_NAME_ALT);
    add(Qt::MetaModifier, XKB_MOD_NAME_LOGO);
    return mask;
}

} // namespace

Keymap::Keymap(std::unique_ptr<Data> data)
    : m_data(std::move(data))
{ }
Keymap::Keymap(Keymap &&) noexcept = default;
Keymap &Keymap::operator=(Keymap &&) noexcept = default;
Keymap::~Keymap() = default;

std::optional<Keymap> Keymap::fromText(const QByteArray &text)
{
    auto data = std::make_unique<Data>();
    data->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!data->context || text.isEmpty())
        return std::nullopt;
    // The size is passed along, so the parser does not depend on a closing NUL.
    data->keymap = xkb_keymap_new_from_buffer(data->context, text.constData(), size_t(text.size()),
        XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!data->keymap)
        return std::nullopt;
    return Keymap(std::move(data));
}

std::optional<Keymap> Keymap::fromLayout(const QString &layout)
{
    auto data = std::make_unique<Data>();
    // Without a name, XKB's defaults: XKB_DEFAULT_LAYOUT and the like, else its own (us).
    data->context = xkb_context_new(
        layout.isEmpty() ? XKB_CONTEXT_NO_FLAGS : XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!data->context)
        return std::nullopt;
    // `names` only points at these bytes, so they must live until the keymap is compiled.
    const QByteArray name = layout.toUtf8();
    // Null fields are filled with defaults. With a layout given, the context flag above keeps the
    // environment out of that, so a variant set there for another layout is not mixed in.
    const xkb_rule_names names { nullptr, nullptr, layout.isEmpty() ? nullptr : name.constData(),
        nullptr, nullptr };
    data->keymap = xkb_keymap_new_from_names(data->context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!data->keymap)
        return std::nullopt;
    return Keymap(std::move(data));
}

std::optional<Keymap> Keymap::fromCompositor()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return std::nullopt;
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return std::nullopt;
    KeymapReader reader;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &KeymapReader::registryListener, &reader);
    // Each roundtrip brings the events the next step needs: first the globals, during which the
    // seat is bound, then the seat's capabilities, then the keyboard's keymap. A listener has to
    // be in place before the roundtrip that delivers its events.
    if (wl_display_roundtrip(display) >= 0 && reader.seat) {
        wl_seat_add_listener(reader.seat, &KeymapReader::seatListener, &reader);
        if (wl_display_roundtrip(display) >= 0 && reader.hasKeyboard) {
            reader.keyboard = wl_seat_get_keyboard(reader.seat);
            wl_keyboard_add_listener(reader.keyboard, &KeymapReader::keyboardListener, &reader);
            wl_display_roundtrip(display);
        }
    }
    // Proxies belong to the connection, so they are destroyed before it is closed.
    if (reader.keyboard)
        wl_keyboard_destroy(reader.keyboard);
    if (reader.seat)
        wl_seat_destroy(reader.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return fromText(reader.text);
}

std::optional<KeyChord> Keymap::press(int code, Qt::KeyboardModifiers modifiers) const
{
    xkb_keymap *keymap = m_data->keymap;
    xkb_state *state = xkb_state_new(keymap);
    if (!state)
        return std::nullopt;
    // Evdev codes are XKB's less 8; the first layout.
    const xkb_keycode_t key = xkb_keycode_t(code + 8);
    // The modifiers count as held down; nothing is latched or locked, so Caps Lock on the real
    // keyboard has no influence. The zeros at the end select the first layout.
    xkb_state_update_mask(state, maskOf(keymap, modifiers), 0, 0, 0, 0, 0);
    const xkb_keysym_t symbol = xkb_state_key_get_one_sym(state, key);
    std::optional<KeyChord> chord;
    // No symbol is also the answer for a key that gives several symbols at once.
    if (symbol != XKB_KEY_NoSymbol) {
        char name[64];
        if (xkb_keysym_get_name(symbol, name, sizeof name) > 0) {
            Qt::KeyboardModifiers left = modifiers;
            const auto consumed = [&](Qt::KeyboardModifier modifier, const char *modName) {
                const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, modName);
                if ((left & modifier) && index != XKB_MOD_INVALID
                    && xkb_state_mod_index_is_consumed(state, key, index) == 1) {
                    left &= ~modifier;
                }
            };
            // Only Shift can be taken away; Control, Alt and Meta stay in the chord whatever the
            // layout does with them. On a US layout, digitKeyCode(3) is 4, which becomes XKB key
            // 12; with Control and Shift held it gives "numbersign" and leaves Control.
            consumed(Qt::ShiftModifier, XKB_MOD_NAME_SHIFT);
            chord = KeyChord { QString::fromLatin1(name), left };
        }
    }
    xkb_state_unref(state);
    return chord;
}

int Keymap::digitKeyCode(int digit)
{
    // KEY_1 is 2 ... KEY_9 is 10, KEY_0 is 11.
    if (digit == 0)
        return 11;
    if (digit >= 1 && digit <= 9)
        return digit + 1;
    return -1;
}

} // namespace Platform
