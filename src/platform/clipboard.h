#pragma once

#include <QString>

#include <memory>

class QMimeData;

namespace Platform {

// The desktop's clipboard, as this application writes to it. Main thread only.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    // Replaces the clipboard's contents with `data`, which the clipboard keeps until another
    // copy replaces it. Formats may be produced only when a program pastes.
    virtual void setData(std::unique_ptr<QMimeData> data) = 0;
    // Replaces the clipboard's contents with plain text.
    virtual void setText(const QString &text) = 0;
    // What a paste in this application reads: the desktop's clipboard, or our own offer where
    // the desktop would otherwise hand it back to us through a pipe that only our blocked main
    // thread could fill. Valid until the clipboard changes; may be null.
    [[nodiscard]] virtual const QMimeData *pasted() const;
    // Whether the desktop's clipboard took what was set last and offers it still, as far as this
    // application can tell: a Wayland compositor gives the clipboard only to the program with
    // the keyboard focus.
    [[nodiscard]] virtual bool offered() const { return true; }
};

// The clipboard of the desktop Qt runs on (X11 selections, or the Wayland data device).
class SystemClipboard final : public Clipboard
{
public:
    void setData(std::unique_ptr<QMimeData> data) override;
    void setText(const QString &text) override;
    [[nodiscard]] bool offered() const override;

private:
    bool m_focused = true; // a window of ours had the focus at the last copy
};

} // namespace Platform
