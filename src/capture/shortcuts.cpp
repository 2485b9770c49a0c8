#include "capture/shortcuts.h"

#include "platform/hotkeys.h"

#include <QTimer>

namespace Shortcuts {

namespace {

QString description(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::area:
        return QStringLiteral("Capture an area of the screen");
    case CaptureKind::window:
        return QStringLiteral("Capture the window in front");
    case CaptureKind::screen:
        return QStringLiteral("Capture the whole screen");
    }
    return {};
}

} // namespace

const Entry *find(quint32 id)
{
    for (const Entry &entry : table) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

QString hint(const Entry &entry)
{
    return QStringLiteral("Ctrl+Shift+") + QChar(char16_t(entry.key));
}

QString spelled(const Entry &entry)
{
    return QStringLiteral("Control-Shift-") + QChar(char16_t(entry.key));
}

QString command(const Entry &entry)
{
    return QStringLiteral("vimbrel capture ") + QString::fromLatin1(entry.word);
}

void install(HotKeys &keys, const std::function<void(CaptureKind)> &start)
{
    for (const Entry &entry : table) {
        keys.describe(entry.id, description(entry.kind));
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
