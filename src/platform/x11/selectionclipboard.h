#pragma once

#include "platform/clipboard.h"

#include <QObject>

#include <memory>

class QMimeData;

namespace Platform {

// The clipboard through an X11 connection of our own beside the Wayland one: the X server of
// the Wayland desktop (Xwayland), whose CLIPBOARD selection the compositor hands on to its
// Wayland programs. An X11 client may own that selection without the keyboard focus, where the
// Wayland clipboard is given only to the focused program and the compositor offers no data
// control (GNOME): a capture taken through a bound key while another program is in front still
// reaches the clipboard. Formats are produced when a program pastes, on the main thread; large
// ones go in increments (INCR). Main thread.
class SelectionClipboard final : public QObject, public Clipboard
{
public:
    // Connects to the X server of DISPLAY; null when there is none.
    [[nodiscard]] static std::unique_ptr<SelectionClipboard> connect();
    ~SelectionClipboard() override;

    void setData(std::unique_ptr<QMimeData> data) override;
    void setText(const QString &text) override;
    // Our own offer while we own the selection.
    [[nodiscard]] const QMimeData *pasted() const override;
    // Whether the server made us the owner of the selection, and still has.
    [[nodiscard]] bool offered() const override;

    struct Connection;

private:
    explicit SelectionClipboard(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> m_connection;
};

} // namespace Platform
