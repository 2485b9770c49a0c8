/*
 * Paints a fixed sample page and builds marks whose coordinates fit what is painted there, both in
 * the pixels of the same layout. The page and the marks share no constants, so moving a text line
 * or the button means moving the marks that cover it too.
 */
#include "editor/demo.h"

#include "render/surface.h"

#include <QPainter>

namespace {

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// Text placed like a text mark: `at` is about its top-left corner, the baseline 0.8 x size below.
void text(QPainter &painter, const QString &string, QPointF at, double size, const QColor &fill)
{
    // The title, placed at y 32 with size 44, gets its baseline at 32 + 35.2 = 67.2, inside the
    // 110 pixel header band.
    Surface::drawText(
        painter, string, at + QPointF(0, 0.8 * size), size, fill, Surface::TextOutline::white);
}

Mark mark(Tool tool, QPointF a, QPointF b, const char *color, const QString &text = QString())
{
    Mark m;
    m.id = QUuid::createUuid();
    m.tool = tool;
    m.a = a;
    m.b = b;
    m.text = text;
    m.colorHex = QString::fromLatin1(color);
    m.width = 6;
    m.number = 0;
    return m;
}

} // namespace

QImage Demo::sample(int width, int height)
{
    auto bitmap = Surface::makeBitmap(QSize(width, height), QColorSpace(QColorSpace::SRgb));
    if (!bitmap)
        return {};
    QImage page = *bitmap;
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, width, height), rgb(0.97, 0.98, 1.0));
    painter.fillRect(QRectF(0, 0, width, 110), rgb(0.12, 0.32, 0.75));
    text(painter, QStringLiteral("Order summary"), { 60, 32 }, 44, Qt::white);

    const QString lines[] = {
        QStringLiteral("Customer: Robin Vale"),
        QStringLiteral("Card number 4242 4242 4242 4242"),
        QStringLiteral("Delivery: 3 to 5 working days"),
        QStringLiteral("Total due: 129.00"),
        QStringLiteral("Reference ORD-58213"),
    };
    // The lines start at y 220, 330, 440, 550 and 660. The blur mark (208 to 268) lies on the
    // first, the pixelate mark (318 to 378) on the second and the highlight (538 to 598) on the
    // fourth.
    for (int i = 0; i < 5; ++i)
        text(painter, lines[i], { 80.0, 220.0 + 110 * i }, 40, rgb(0.1, 0.12, 0.2));

    painter.fillRect(QRectF(1100, 760, 380, 110), rgb(0.13, 0.6, 0.3));
    text(painter, QStringLiteral("Pay now"), { 1200, 793 }, 44, Qt::white);
    // Lets go of the image before it is returned; the painter's destructor would run only after
    // that.
    painter.end();
    return page;
}

std::vector<Mark> Demo::marks()
{
    // The box leaves 20 pixels on each side of the button, which spans 1100 to 1480 by 760 to 870.
    return {
        mark(Tool::pixelate, { 70, 318 }, { 760, 378 }, "FF2D2D"),
        mark(Tool::blur, { 70, 208 }, { 560, 268 }, "FF2D2D"),
        mark(Tool::highlight, { 70, 538 }, { 420, 598 }, "FFD60A"),
        mark(Tool::box, { 1080, 740 }, { 1500, 890 }, "FF2D2D"),
        mark(Tool::arrow, { 820, 620 }, { 1070, 790 }, "FF2D2D"),
        mark(Tool::line, { 70, 700 }, { 700, 700 }, "0A84FF"),
        mark(Tool::text, { 820, 560 }, { 820, 560 }, "FF2D2D", QStringLiteral("Click here")),
        mark(Tool::step, { 1530, 740 }, { 1530, 740 }, "FF2D2D"),
    };
}
