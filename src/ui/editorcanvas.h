#pragma once

#include "document/markedit.h"
#include "ui/canvasgeometry.h"
#include "ui/canvaslayers.h"
#include "ui/marksoverlay.h"
#include "ui/marktexteditor.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class EditorModel;
class QScrollBar;

// The area that shows the picture with its marks and takes the drawing drags. The picture is
// fitted into the widget (never above 100 %), or zoomed from 25 % to 800 % with scroll bars
// when it is larger than the area; drags are mapped into picture pixels, clamped into the
// picture and handed to the model. With the Select tool a drag moves or reshapes the marks it
// picks up. Without a picture it shows a short prompt instead; while the display copy is being
// made, a spinner where the picture will be.
class EditorCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit EditorCanvas(EditorModel &model, QWidget *parent = nullptr);
    ~EditorCanvas() override;

    // Where the picture sits at the widget's current size, zoom and scroll.
    [[nodiscard]] CanvasGeometry::Fit fit() const;
    // The overlay as the model describes it now.
    [[nodiscard]] MarksOverlay overlay() const;

    // Draws what the canvas shows at `size` points into `painter`, whose device may be anything.
    void paint(QPainter &painter, QSizeF size);

    // The zoom in device pixels per picture pixel (the fitted one while fitting).
    [[nodiscard]] double zoom() const;
    [[nodiscard]] bool fitting() const { return m_zoom == 0; }
    // Whether the marks show as drawn at this zoom and size, not a scaled stand-in.
    [[nodiscard]] bool settled() const { return m_layers.settled(); }
    // Sets the zoom (clamped to 25 %–800 %), keeping the picture point under view point `anchor`
    // (the centre of the area when none) where it is.
    void setZoom(double zoom, std::optional<QPointF> anchor = std::nullopt);
    void zoomIn(std::optional<QPointF> anchor = std::nullopt);
    void zoomOut(std::optional<QPointF> anchor = std::nullopt);
    void zoomToFit();
    void zoomToActualSize();
    // The top-left of the area inside the zoomed picture, in points; (0, 0) when it all fits.
    [[nodiscard]] QPointF scroll() const;
    void setScroll(QPointF scroll);

    // Drops the draft being drawn or the move being dragged; else the selection.
    void escape();
    // Edits the text of text mark `id` in place, all of it selected so that typing replaces it;
    // false when there is no such mark. Return, a click elsewhere or leaving the field keep the
    // text (Shift+Return starts a new line); Escape does too for a mark just `placed` (its text
    // then joins the step that placed it) and otherwise gives the edit up.
    bool editText(const QUuid &id, bool placed = false);
    [[nodiscard]] MarkTextEditor *textEditor() const { return m_textEditor; }

    [[nodiscard]] QSize sizeHint() const override { return { 800, 500 }; }

Q_SIGNALS:
    // The zoom changed (also by fitting a new picture or a new size).
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The picture's place on an area of `size` points, with the part the scroll bars leave.
    struct Placement
    {
        CanvasGeometry::Fit fit;
        QSizeF view; // the area without the scroll bars
        QRectF content; // the picture and its decoration, picture pixels
        double scale = 1; // view points per picture pixel
        bool horizontal = false, vertical = false; // scroll bars needed
    };
    [[nodiscard]] Placement place(QSizeF size) const;
    [[nodiscard]] QRectF content() const;
    [[nodiscard]] double ratio() const;
    void syncBars();
    void changed(int field);
    void drag(QPointF now);
    void followSpinner();
    void endDrag();
    void pressSelecting(QMouseEvent *event);
    void dragSelection(QPointF now);
    void drawPrompt(QPainter &painter, QSizeF size) const;
    void drawSpinner(QPainter &painter, const QRectF &fit) const;
    void drawCropShade(QPainter &painter, const CanvasGeometry::Fit &fit) const;
    void drawSelection(QPainter &painter, const CanvasGeometry::Fit &fit) const;
    void drawBackdrop(QPainter &painter, const Placement &p, bool corners);
    [[nodiscard]] std::optional<MarkEdit::Handle> handleAt(QPointF view) const;
    [[nodiscard]] double slack() const;
    void closeTextEditor(bool keep);

    EditorModel &m_model;
    double m_zoom = 0; // 0: fit
    QPointF m_scroll;
    double m_lastZoom = 0;
    QScrollBar *m_horizontal = nullptr;
    QScrollBar *m_vertical = nullptr;
    bool m_syncing = false;
    std::optional<QPointF> m_dragStart; // view space; set while the left button draws
    std::optional<QPointF> m_pan; // the last point of a pan (middle button, or Space held)
    bool m_space = false;
    // A move or reshape of the selection being dragged.
    struct Grab
    {
        QPointF start; // picture space, not clamped
        std::optional<MarkEdit::Handle> handle; // none: the selection moves
        std::vector<Mark> originals;
    };
    std::optional<Grab> m_grab;
    // A rubber band being dragged with the Select tool from a place with no mark, view space.
    struct Band
    {
        QPointF start, now;
        std::vector<QUuid> before; // the selection it adds to
    };
    std::optional<Band> m_band;
    void dragBand(QPointF now);
    QPointer<MarkTextEditor> m_textEditor;
    QUuid m_textMark;
    bool m_textPlaced = false; // the mark being typed was placed by the last click
    QTimer m_spinner;
    int m_spinnerStep = 0;
    CanvasLayers m_layers; // what redraws copy instead of drawing again
    // The decorated background at a reduced size, remade when its settings or frame change.
    struct BackdropCache
    {
        QImage image;
        QString key;
    };
    BackdropCache m_backdrop;
};
