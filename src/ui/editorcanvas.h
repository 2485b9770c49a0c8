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
    void drawSpinner(QPainter &painter, const QRectF &fit) const;
    void drawCropShade(QPainter &painter, const CanvasGeometry::Fit &fit) const;

    EditorModel &m_model;
    std::optional<QPointF> m_dragStart; // view space; set while the left button is down
    QTimer m_spinner;
    int m_spinnerStep = 0;
    // Redraws copy what has not changed. Pictures at the size the picture is shown at (device
    // pixels), each remade only when what it shows changes:
    //  - shown: the display picture scaled down once;
    //  - under: that picture with the committed blur and pixelate marks;
    //  - over: the other committed marks, on transparent; a mark added at the end is drawn
    //    onto it instead of drawing them all again;
    //  - merged: under and over in one.
    // A frame of a drag is then one copy and the draft, or, for a blur or pixelate draft that
    // must stay under the marks as in the finished picture, under, the draft, then over.
    struct Layers
    {
        QSize device;
        qreal ratio = 0;
        QImage shown;
        qint64 shownKey = 0;
        QImage under;
        qint64 underDisplay = 0;
        std::vector<Mark> underEffects;
        std::vector<qint64> underPieces;
        QImage over; // null while there is no mark
        std::vector<Mark> overMarks;
        bool overValid = false;
        QImage merged;
        bool mergedStale = true;
    };
    void prepareLayers(const std::optional<QImage> &display, QSize device, qreal ratio, QSizeF area,
        const std::vector<Mark> &effects, const std::vector<Mark> &others);
    Layers m_layers;
};
