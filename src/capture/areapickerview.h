#pragma once

#include <QColor>
#include <QImage>
#include <QRasterWindow>

#include <functional>
#include <optional>

// The overlay window of the area picker. Shows the frozen picture stretched over the whole
// window, dims it, and leaves the selection as a clear hole with its outline and size label.
// All geometry is in window points (top-left origin, y down).
class AreaPickerView : public QRasterWindow
{
    Q_OBJECT
public:
    explicit AreaPickerView(const QImage &picture);

    // The dimming colour and the label background, shared with the thumbnail.
    static QColor dim();
    static QColor label();
    static constexpr char16_t hint[] = u"Drag to choose an area. Press Esc to cancel.";

    // Called once when a drag ends, with the selection, or with nothing when the pointer never
    // moved while pressed.
    std::function<void(std::optional<QRectF>)> onDone;
    // Called when Esc is pressed.
    std::function<void()> onCancel;

    // The rectangle between where the drag started and where the pointer is now.
    [[nodiscard]] std::optional<QRectF> selection() const;
    // Where the size label's top-left corner goes for a selection.
    [[nodiscard]] static QPointF labelOrigin(const QRectF &selection);
    // The size label's text: the selection's width and height in whole points.
    [[nodiscard]] static QString sizeText(const QRectF &selection);

    // Draws the view over `size` points; what paintEvent draws.
    void render(QPainter &painter, QSizeF size) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    [[nodiscard]] QRectF decorationBounds() const;
    [[nodiscard]] QPointF clamped(QPointF point) const;
    void moveTo(QPointF point);

    QImage m_picture;
    std::optional<QPointF> m_pressed;
    std::optional<QPointF> m_a;
    std::optional<QPointF> m_b;
    bool m_done = false;
};
