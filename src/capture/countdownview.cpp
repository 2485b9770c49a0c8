/*
 * Paints the remaining seconds as a bold white number centred on the picker's label colour.
 * setSeconds() stores a changed number and asks for a repaint, which paintEvent() passes to
 * render().
 */
#include "capture/countdownview.h"

#include "capture/areapickerview.h"

#include <QGuiApplication>
#include <QPainter>

CountdownView::CountdownView(int seconds)
    : m_seconds(seconds)
{
    setTitle(tr("Self-timer"));
}

void CountdownView::setSeconds(int seconds)
{
    if (seconds == m_seconds)
        return;
    m_seconds = seconds;
    requestUpdate();
    update();
}

void CountdownView::render(QPainter &painter, QSizeF size) const
{
    const QRectF box(QPointF(0, 0), size);
    painter.fillRect(box, AreaPickerView::label());
    QFont font = QGuiApplication::font();
    font.setBold(true);
    // The height sets the digits' size, with a floor of 8 pixels: 100 gives 55, 10 gives 8.
    font.setPixelSize(std::max(8, int(size.height() * 0.55)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, QString::number(m_seconds));
}

void CountdownView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    render(painter, size());
}
