#pragma once

#include "capture/capturekind.h"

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
};

inline constexpr Qt::KeyboardModifiers modifiers = Qt::ControlModifier | Qt::ShiftModifier;
inline constexpr std::array<Entry, 3> table { {
    { 1, Qt::Key_1, CaptureKind::area },
    { 2, Qt::Key_2, CaptureKind::window },
    { 3, Qt::Key_3, CaptureKind::screen },
} };
// When refused shortcuts are tried again, in milliseconds after install().
inline constexpr std::array<int, 2> retryMs { 1500, 4000 };

// Registers the table's shortcuts with `keys`, in order, each calling `start` with its kind
// from the event loop; then schedules the two retries of the refused ones.
void install(HotKeys &keys, const std::function<void(CaptureKind)> &start);

} // namespace Shortcuts
