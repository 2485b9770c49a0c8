#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

// Pictures kept floating above every other window, so that a screenshot stays in view while the
// user works elsewhere. Each pin opens one small panel in the top-right corner of the primary
// screen; panels never take the keyboard focus, keep their aspect ratio when resized and are
// freed when the user closes them. The pinner owns the panels still open: closeAll() and its
// destructor close and free them (the application does so as it quits). Main thread only.
class Pinner
{
public:
    Pinner() = default;
    ~Pinner();
    Pinner(const Pinner &) = delete;
    Pinner &operator=(const Pinner &) = delete;

    // Opens one more panel showing `image`; `scale` is pixels per point (below 1 counts as 1).
    // Nothing for a null image.
    void pin(const QImage &image, double scale);

    // The panels still open, oldest first.
    [[nodiscard]] QList<QWidget *> panels() const;

    // Closes and frees every panel.
    void closeAll();

    // The panel size in points for a picture of `pixels` at `scale` on a screen whose visible
    // area is `visible`: its natural size, shrunk to fit 40 % of the visible width and 50 % of
    // the visible height, and never smaller than 120 x 80.
    [[nodiscard]] static QSizeF panelSize(QSizeF pixels, double scale, const QRectF &visible);
    // The panel's content rectangle: 40 points in from the right and top edges of `visible`.
    [[nodiscard]] static QRectF panelFrame(QSizeF size, const QRectF &visible);

private:
    QList<QPointer<QWidget>> m_panels; // a panel the user closed deletes itself
};
