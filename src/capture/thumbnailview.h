#pragma once

#include <QImage>
#include <QRasterWindow>

#include <functional>
#include <optional>

class QMimeData;

// The thumbnail's content: the picture filling the window (cut to keep its proportions, reduced
// by area averaging) with the caption along the bottom and a small close button at the top
// right, inside a one-pixel edge. A click on the close button runs onClose, any other click
// onClick; a drag hands onDragOut's data to the program it is dropped on.
class ThumbnailView : public QRasterWindow
{
    Q_OBJECT
public:
    // `copied`: the picture is on the clipboard, and the caption says so.
    explicit ThumbnailView(const QImage &picture, bool copied = true);

    std::function<void()> onClick;
    std::function<void()> onClose;
    // The pointer came onto the thumbnail (true) or left it (false).
    std::function<void(bool)> onHover;
    // What a drag out of the thumbnail carries (owned by the drag); none: no drag.
    std::function<QMimeData *()> onDragOut;

    static constexpr double closeSize = 20; // points, the close button's side
    // Where the close button is on a thumbnail of `size` points.
    [[nodiscard]] static QRectF closeBox(QSizeF size);

    // Draws the view over `size` points; what paintEvent draws.
    void render(QPainter &painter, QSizeF size) const;
    // Runs onClick, as a click or the accessibility action does.
    void click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QImage m_picture;
    bool m_copied;
    mutable QImage m_reduced; // m_picture at the size last drawn
    std::optional<QPointF> m_pressed; // where the left button went down, until released
    bool m_hovered = false;
};
