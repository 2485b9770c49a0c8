/*
 * Paints a one-pixel line by filling the widget's whole rectangle with the palette's highlight
 * colour at 35 % opacity.
 */
#include "ui/separator.h"

#include <QPainter>

Separator::Separator(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Separator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = palette().color(QPalette::Highlight);
    color.setAlphaF(0.35f);
    painter.fillRect(rect(), color);
}
