#include "capture/shortcuts.h"

#include "platform/hotkeys.h"

#include <QTimer>

namespace Shortcuts {

void install(HotKeys &keys, const std::function<void(CaptureKind)> &start)
{
    for (const Entry &entry : table) {
        // HotKeys hands presses to the event loop, so the capture never starts inside the
        // keyboard event handler.
        keys.registerKey(entry.id, entry.key, modifiers, [start, kind = entry.kind] {
            if (start)
                start(kind);
        });
    }
    // Both delays count from now, not one after the other.
    for (int delay : retryMs) {
        QTimer::singleShot(delay, Qt::PreciseTimer, &keys, [&keys] {
            if (!keys.taken().isEmpty())
                keys.retryTaken();
        });
    }
}

} // namespace Shortcuts
