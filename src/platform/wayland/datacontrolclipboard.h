#pragma once

#include "platform/clipboard.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class QMimeData;

namespace Platform {

// Writes all of `bytes` to the pipe `fd` and closes it, on a thread of its own: a slow reader
// does not hold the application, a non-blocking pipe still gets every byte, and a reader that
// goes away only ends the write (SIGPIPE is kept to that thread and taken back).
void writeDetached(int fd, QByteArray bytes);

// The Wayland clipboard through the compositor's data-control extension (wlroots desktops such as
// sway and Hyprland, KDE Plasma). Qt's own clipboard on Wayland sets the selection through the
// data device, which compositors accept only from the client with keyboard focus and a recent
// input serial: a capture taken through a bound key or a global shortcut, while another program is
// in front, would never reach the clipboard. Data control has neither condition. The connection
// to the compositor is our own, beside Qt's, and served on the main thread.
class DataControlClipboard final : public QObject, public Clipboard
{
public:
    // Connects to the compositor of WAYLAND_DISPLAY; null when there is none, or when it offers
    // no data control or no seat.
    [[nodiscard]] static std::unique_ptr<DataControlClipboard> connect();
    ~DataControlClipboard() override;

    // Offers the formats of `data`; each is produced only when a program pastes, and written to
    // it from a thread of its own.
    void setData(std::unique_ptr<QMimeData> data) override;
    void setText(const QString &text) override;
    // Our own offer while it is on the clipboard: read through the compositor, it would come
    // back through a pipe that the main thread, blocked reading it, could never fill.
    [[nodiscard]] const QMimeData *pasted() const override;
    // Whether our offer is on the clipboard still (the compositor took it at once).
    [[nodiscard]] bool offered() const override;

    struct Connection;

private:
    explicit DataControlClipboard(std::unique_ptr<Connection> connection);
    void dispatch();

    std::unique_ptr<Connection> m_connection;
};

} // namespace Platform
