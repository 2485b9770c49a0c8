#pragma once

#include <QImage>
#include <QRasterWindow>

#include <functional>

// The thumbnail's content: the picture filling the window (cut to keep its proportions, reduced
// by area averaging) with the caption along the bottom, inside a one-pixel edge. Any click runs
// onClick.
class ThumbnailView : public QRasterWindow
{
    Q_OBJECT
public:
    // `copied`: the picture is on the clipboard, and the caption says so.
    explicit ThumbnailView(const QImage &picture, bool copied = true);

    std::function<void()> onClick;

    // Draws the view over `size` points; what paintEvent draws.
    void render(QPainter &painter, QSizeF size) const;
    // Runs onClick, as a click or the accessibility action does.
    void click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    bool m_copied;
    mutable QImage m_reduced; // m_picture at the size last drawn
};
