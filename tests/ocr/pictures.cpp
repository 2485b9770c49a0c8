/*
 * Draws the text and the sample page that the recognition tests read. orderPage() takes its words
 * from orderPageLines(), so the picture and the expected text can't drift apart, but it picks them
 * by index: 0 is the title, 1 to 5 the body and 6 the button.
 */
#include "pictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace Pictures {

void markText(QImage &picture, const QString &text, QPointF at, qreal size, const QColor &fill)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setPixelSize(qRound(size));
    QPainterPath path;
    path.addText(QPointF(0, 0.8 * size), font, text);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(at);
    p.fillPath(path, fill);
    // The pen is centred on the glyph's edge and drawn after the fill, so half of it covers ink:
    // at size 40 it is 1.2 pixels wide and takes 0.6 from each side.
    p.strokePath(path, QPen(Qt::white, 0.03 * size));
}

void plainText(QImage &picture, const QString &text, QPointF at, int size, const QColor &colour,
    const QString &family)
{
    QFont font(family);
    font.setPixelSize(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(at, text);
}

QImage orderPage()
{
    QImage page(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    page.fill(QColor::fromRgbF(0.97f, 0.98f, 1.0f));
    {
        // This painter has to end with its block, because markText() opens its own and an image
        // takes one painter at a time.
        QPainter p(&page);
        p.fillRect(QRectF(0, 0, 1600, 110), QColor::fromRgbF(0.12f, 0.32f, 0.75f));
        p.fillRect(QRectF(1100, 760, 380, 110), QColor::fromRgbF(0.13f, 0.6f, 0.3f));
    }
    const QStringList lines = orderPageLines();
    markText(page, lines[0], { 60, 32 }, 44, Qt::white);
    const QColor ink = QColor::fromRgbF(0.1f, 0.12f, 0.2f);
    for (int i = 0; i < 5; ++i)
        markText(page, lines[1 + i], { 80, 220.0 + 110 * i }, 40, ink);
    markText(page, lines[6], { 1200, 793 }, 44, Qt::white);
    return page;
}

QStringList orderPageLines()
{
    return { QStringLiteral("Order summary"), QStringLiteral("Customer: Robin Vale"),
        QStringLiteral("Card number 4242 4242 4242 4242"),
        QStringLiteral("Delivery: 3 to 5 working days"), QStringLiteral("Total due: 129.00"),
        QStringLiteral("Reference ORD-58213"), QStringLiteral("Pay now") };
}

} // namespace Pictures
