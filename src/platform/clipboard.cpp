#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace Platform {

const QMimeData *Clipboard::pasted() const
{
    return QGuiApplication::clipboard()->mimeData();
}

namespace {

// Whether the compositor would take the clipboard from us now: on Wayland only a program with
// the keyboard focus may set it (Qt cannot tell when it was refused).
bool mayCopy()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
        || QGuiApplication::focusWindow() != nullptr;
}

} // namespace

void SystemClipboard::setData(std::unique_ptr<QMimeData> data)
{
    m_focused = mayCopy();
    QGuiApplication::clipboard()->setMimeData(data.release());
}

void SystemClipboard::setText(const QString &text)
{
    m_focused = mayCopy();
    QGuiApplication::clipboard()->setText(text);
}

bool SystemClipboard::offered() const
{
    return m_focused && QGuiApplication::clipboard()->ownsClipboard();
}

} // namespace Platform
