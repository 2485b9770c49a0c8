#include "capture/shortcuts.h"

#include "platform/hotkeys.h"

#include <QKeySequence>
#include <QTimer>

namespace Shortcuts {

namespace {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(Shortcuts)
};

// What the desktop lists for the shortcut where it shows shortcuts (portals).
QString description(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::area:
        return Text::tr("Capture an area of the screen");
    case CaptureKind::window:
        return Text::tr("Capture the window in front");
    case CaptureKind::screen:
        return Text::tr("Capture the whole screen");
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

QString title(const Entry &entry)
{
    return QCoreApplication::translate("Shortcuts", entry.title);
}

QString action(const Entry &entry)
{
    return QCoreApplication::translate("Shortcuts", entry.action);
}

QString hint(const Entry &entry)
{
    return QKeySequence(modifiers | Qt::Key(entry.key)).toString(QKeySequence::NativeText);
}

QString spelled(const Entry &entry)
{
    //: The keys of a shortcut written out, %1 the key: "Control-Shift-1"
    return Text::tr("Control-Shift-%1").arg(QChar(char16_t(entry.key)));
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
