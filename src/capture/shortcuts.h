#pragma once

#include "capture/capturekind.h"

#include <QCoreApplication>
#include <QString>

#include <array>
#include <functional>

class HotKeys;

// The three global capture shortcuts and their start-up registration. Main thread.
namespace Shortcuts {

struct Entry
{
    quint32 id;
    int key; // a Qt::Key, pressed with Control and Shift
    CaptureKind kind;
    const char *title; // the menu item, untranslated (see title()): "Capture an area"
    const char *action; // what it does, lower case, untranslated (see action()): "capture an area"
    const char *word; // the kind in the capture command: "area"
};

inline constexpr Qt::KeyboardModifiers modifiers = Qt::ControlModifier | Qt::ShiftModifier;
// The one list of the shortcuts: the tray menu, the settings panel and the command line read it.
inline constexpr std::array<Entry, 3> table { {
    { 1, Qt::Key_1, CaptureKind::area, QT_TRANSLATE_NOOP("Shortcuts", "Capture an area"),
        QT_TRANSLATE_NOOP("Shortcuts", "capture an area"), "area" },
    { 2, Qt::Key_2, CaptureKind::window, QT_TRANSLATE_NOOP("Shortcuts", "Capture the front window"),
        QT_TRANSLATE_NOOP("Shortcuts", "capture the front window"), "window" },
    { 3, Qt::Key_3, CaptureKind::screen, QT_TRANSLATE_NOOP("Shortcuts", "Capture the whole screen"),
        QT_TRANSLATE_NOOP("Shortcuts", "capture the whole screen"), "screen" },
} };

// The entry of `id`, or nullptr.
[[nodiscard]] const Entry *find(quint32 id);
// The menu item in the user's language: "Capture an area".
[[nodiscard]] QString title(const Entry &entry);
// What it does in the user's language, lower case: "capture an area".
[[nodiscard]] QString action(const Entry &entry);
// The keys as menus write them in the user's language (Qt's native text): "Ctrl+Shift+1".
[[nodiscard]] QString hint(const Entry &entry);
// The keys spelled out in the user's language: "Control-Shift-1".
[[nodiscard]] QString spelled(const Entry &entry);
// The command that does the same from a shell or a desktop key binding:
// "vimbrel capture area".
[[nodiscard]] QString command(const Entry &entry);
// When refused shortcuts are tried again, in milliseconds after install().
inline constexpr std::array<int, 2> retryMs { 1500, 4000 };

// Registers the table's shortcuts with `keys`, in order, each calling `start` with its kind
// from the event loop; then schedules the two retries of the refused ones.
void install(HotKeys &keys, const std::function<void(CaptureKind)> &start);

} // namespace Shortcuts
