#pragma once

#include <QBackingStore>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>

class AreaPickerSurface;

// The overlay window of the area picker. Shows the frozen picture stretched over the whole
// window, dims it, and leaves the selection as a clear hole with its outline and size label.
// All geometry is in window points (top-left origin, y down). The view draws itself, or, once
// given a surface (below), through that surface laid over it.
class AreaPickerView : public QWindow
{
    Q_OBJECT
public:
    explicit AreaPickerView(const QImage &picture);
    ~AreaPickerView() override;

    // The dimming colour and the label background, shared with the thumbnail.
    static QColor dim();
    static QColor label();
    // "Drag to choose an area. Press Esc to cancel.", in the user's language.
    static QString hint();

    // Called once when a drag ends, with the selection, or with nothing when the pointer never
    // moved while pressed.
    std::function<void(std::optional<QRectF>)> onDone;
    // Called when Esc is pressed.
    std::function<void()> onCancel;

    // The rectangle between where the drag started and where the pointer is now.
    [[nodiscard]] std::optional<QRectF> selection() const;
    // Where the size label's top-left corner goes for a selection.
    [[nodiscard]] static QPointF labelOrigin(const QRectF &selection);
    // The size label's text: the width and height in pixels of the picture that `selection`
    // (points) gives at `scale` picture pixels per point, as the picker answers it.
    [[nodiscard]] static QString sizeText(const QRectF &selection, double scale);
    // Picture pixels per view point (1 before the view has a size).
    [[nodiscard]] double pictureScale() const;

    // Draws the view over `size` points; what the view shows.
    void render(QPainter &painter, QSizeF size) const;

    // The magnifier: the pixels around the pointer at `pointer` (view points), enlarged, with
    // the pointer's position in picture pixels. Where it goes on a view of `size` points: beside
    // the pointer, flipped to stay on the view.
    [[nodiscard]] static QRectF magnifierBox(QPointF pointer, QSizeF size);
    static constexpr double magnifierSize = 132; // points, square, caption included
    static constexpr int magnifiedPixels = 15; // picture pixels across
    // The pointer position the view knows (last motion or press), in view points.
    [[nodiscard]] std::optional<QPointF> pointer() const { return m_pointer; }
    // Moves the pointer by `pixels` picture pixels (the arrow keys), as the pointer itself would.
    void nudge(QPoint pixels);

    // From now on the view is drawn by `surface` and not by itself: called before the view is
    // shown, and AreaPickerSurface::cover() once it is. With nothing, the view draws itself again.
    void drawThrough(AreaPickerSurface *surface);

protected:
    void exposeEvent(QExposeEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class AreaPickerSurface;

    [[nodiscard]] QRectF decorationBounds() const;
    [[nodiscard]] QPointF clamped(QPointF point) const;
    void moveTo(QPointF point);
    // The pointer is now at `point` (view points): the magnifier follows.
    void hover(QPointF point);
    void drawMagnifier(QPainter &painter, QSizeF size) const;
    // Marks `rect` for drawing on the next update of whichever window draws the view.
    void update(const QRect &rect);
    // Draws `region` (points) of the view into `store`, the backing store of `window` (the view
    // or its surface, laid exactly over it), and puts it on screen.
    void paint(QWindow &window, QBackingStore &store, const QRegion &region);
    // Draws what update() marked, into whichever window draws the view.
    void paintMarked();

    QImage m_picture;
    std::optional<QPointF> m_pressed;
    std::optional<QPointF> m_a;
    std::optional<QPointF> m_b;
    std::optional<QPointF> m_pointer;
    bool m_done = false;
    QRegion m_marked;
    std::unique_ptr<QBackingStore> m_store; // made when the view draws itself
    QPointer<AreaPickerSurface> m_surface;
};

// A child window laid over an area picker's view that draws the view and hands the pointer's
// events on to it. One surface serves pick after pick: its backing store, a whole screen of
// pixels shared with the X server, is then not made afresh each time. Fresh memory is what made
// the first frame slow (each page's first touch, on both sides of the connection, cost more than
// drawing the frame). The surface takes no keyboard focus. Main thread.
class AreaPickerSurface : public QWindow
{
    Q_OBJECT
public:
    AreaPickerSurface();

    // Makes the surface a child of `view` (shown, and drawn through this surface), covering it
    // exactly, and shows it; the view's earlier surface, if it had one in another view, leaves
    // that view. False when the surface could not be put in the view (then it stays hidden).
    bool cover(AreaPickerView &view);
    // Hides the surface and takes it out of its view, which may then go.
    void uncover();
    // Makes its backing store for a view of `size` points ahead of the first pick, while no view
    // has it.
    void prepare(QSize size);

protected:
    void exposeEvent(QExposeEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class AreaPickerView;

    QBackingStore m_store;
    QPointer<AreaPickerView> m_view;
};
