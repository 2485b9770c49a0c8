#pragma once

#include <QByteArray>
#include <QString>
#include <Qt>

#include <memory>
#include <optional>

namespace Platform {

// What a key press gives: the key symbol's name ("numbersign") and the modifiers it leaves for
// a shortcut, those the layout did not take to make that symbol (Shift+3 on a US layout makes
// "numbersign", and Shift is taken).
struct KeyChord
{
    QString symbol;
    Qt::KeyboardModifiers modifiers;
    bool operator==(const KeyChord &) const = default;
};

// A keyboard layout (XKB), read from the compositor or made from layout names, and what its
// keys give. Main thread.
class Keymap
{
public:
    // The keymap the compositor of WAYLAND_DISPLAY sends its clients (its first layout);
    // nothing where there is none.
    [[nodiscard]] static std::optional<Keymap> fromCompositor();
    // The keymap of an XKB layout by name ("us", "de", "fr"), from the system's layout data;
    // without a name, XKB's default layout (XKB_DEFAULT_LAYOUT, else us).
    [[nodiscard]] static std::optional<Keymap> fromLayout(const QString &layout);
    // The keymap in XKB's text form.
    [[nodiscard]] static std::optional<Keymap> fromText(const QByteArray &text);

    // What the key with the evdev code `code` gives with `modifiers` held, in the first layout;
    // nothing when it gives no symbol.
    [[nodiscard]] std::optional<KeyChord> press(int code, Qt::KeyboardModifiers modifiers) const;

    // The evdev code of a digit key of the main keyboard's number row (0 to 9); -1 for others.
    [[nodiscard]] static int digitKeyCode(int digit);

    struct Data;
    Keymap(Keymap &&) noexcept;
    Keymap &operator=(Keymap &&) noexcept;
    ~Keymap();

private:
    explicit Keymap(std::unique_ptr<Data> data);
    std::unique_ptr<Data> m_data;
};

} // namespace Platform
