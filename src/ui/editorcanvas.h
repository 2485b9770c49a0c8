#pragma once

#include "ui/canvasgeometry.h"
#include "ui/marksoverlay.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <optional>

class EditorModel;

// The area that shows the picture with its marks and takes the drawing drags. The picture is
// fitted into the widget, centred and letterboxed; drags are mapped into picture pixels, clamped
// into the picture and handed to the model. Without a picture it shows a short prompt instead;
// while the display copy is being made, a spinner where the picture will be.
class EditorCanvas : public QWidget
{
    Q_OBJECT
public:
    explicit EditorCanvas(EditorModel &model, QWidget *parent = nullptr);

    // Where the picture sits at the widget's current size.
    [[nodiscard]] CanvasGeometry::Fit fit() const;
    // The overlay as the model describes it now.
    [[nodiscard]] MarksOverlay overlay() const;

    // Draws what the canvas shows at `size` points into `painter`, whose device may be anything.
    void paint(QPainter &painter, QSizeF size);

    [[nodiscard]] QSize sizeHint() const override { return { 800, 500 }; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void changed(int field);
    void drag(QPointF now);
    void followSpinner();
    void drawPrompt(QPainter &painter, QSizeF size) const;
    void drawPicture(QPainter &painter, const QImage &display, const QRectF &fit);
    void drawSpinner(QPainter &painter, const QRectF &fit) const;
    void drawCropShade(QPainter &painter, const CanvasGeometry::Fit &fit) const;

    EditorModel &m_model;
    std::optional<QPointF> m_dragStart; // view space; set while the left button is down
    QTimer m_spinner;
    int m_spinnerStep = 0;
    // The display picture already scaled to the size it is shown at, so that a redraw is a
    // plain copy; remade when the picture or that size changes.
    QImage m_shown;
    qint64 m_shownKey = 0;
};
