/*
 * Turns a symbol name into a QIcon. icon() tries the freedesktop names listed in themeNames() and
 * falls back to drawn(), which wraps the name in a SymbolEngine. The engine prepares the painter
 * (scale, pen, no brush) and hands it to the matching function from drawings(), so those functions
 * can use fixed 24 x 24 coordinates and never deal with size or palette. Both tables are built on
 * first use and then stay unchanged, and the drawings may alter the painter freely because the
 * engine saves and restores it.
 */
#include "ui/symbols.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QStringList>

#include <cmath>
#include <functional>

namespace {

// Theme names tried in order before our own drawing.
const QHash<QString, QStringList> &themeNames()
{
    // A symbol without an entry here, such as "rectangle.inset.filled.and.person.filled", goes
    // straight to our own drawing. Where a list has two names, as for "pin", the first one the
    // theme holds wins.
    static const QHash<QString, QStringList> names = {
        { QStringLiteral("cursorarrow"), { QStringLiteral("edit-select") } },
        { QStringLiteral("arrow.up.right"), { QStringLiteral("draw-arrow") } },
        { QStringLiteral("rectangle"), { QStringLiteral("draw-rectangle") } },
        { QStringLiteral("circle"), { QStringLiteral("draw-ellipse") } },
        { QStringLiteral("line.diagonal"), { QStringLiteral("draw-line") } },
        { QStringLiteral("scribble"), { QStringLiteral("draw-freehand") } },
        { QStringLiteral("textformat"), { QStringLiteral("draw-text") } },
        { QStringLiteral("highlighter"), { QStringLiteral("draw-highlight") } },
        { QStringLiteral("1.circle"), { QStringLiteral("draw-number") } },
        { QStringLiteral("drop"), { QStringLiteral("blurfx") } },
        { QStringLiteral("square.grid.3x3"), { QStringLiteral("pixelate") } },
        { QStringLiteral("rectangle.fill"), { QStringLiteral("draw-rectangle-filled") } },
        { QStringLiteral("flashlight.on.fill"), { QStringLiteral("flashlight-on") } },
        { QStringLiteral("crop"), { QStringLiteral("transform-crop") } },
        { QStringLiteral("crop.rotate"), { QStringLiteral("transform-crop-and-resize") } },
        { QStringLiteral("arrow.uturn.backward"), { QStringLiteral("edit-undo") } },
        { QStringLiteral("arrow.uturn.forward"), { QStringLiteral("edit-redo") } },
        { QStringLiteral("trash"), { QStringLiteral("edit-clear-all") } },
        { QStringLiteral("arrow.uturn.backward.square"), { QStringLiteral("document-revert") } },
        { QStringLiteral("clock.arrow.circlepath"), { QStringLiteral("document-open-recent") } },
        { QStringLiteral("pin"), { QStringLiteral("window-pin"), QStringLiteral("view-pin") } },
        { QStringLiteral("text.viewfinder"), { QStringLiteral("edit-select-text") } },
        { QStringLiteral("doc.on.doc"), { QStringLiteral("edit-copy") } },
        { QStringLiteral("square.and.arrow.down"), { QStringLiteral("document-save") } },
        { QStringLiteral("rectangle.dashed"), { QStringLiteral("select-rectangular") } },
        { QStringLiteral("macwindow"), { QStringLiteral("window") } },
        { QStringLiteral("display"), { QStringLiteral("video-display") } },
        { QStringLiteral("photo"), { QStringLiteral("image-x-generic") } },
        { QStringLiteral("rectangle.split.1x2"), { QStringLiteral("view-split-top-bottom") } },
        { QStringLiteral("gearshape"), { QStringLiteral("preferences-system") } },
        { QStringLiteral("camera.viewfinder"), { QStringLiteral("camera-photo") } },
    };
    return names;
}

using Drawing = std::function<void(QPainter &)>;

// Joins the points in order with straight lines and leaves the shape open; a caller that wants a
// closed outline adds closeSubpath(). An empty list gives an empty path.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &p : points) {
        // A new path stands at (0, 0), so without this moveTo a line would run in from the corner
        // of the box.
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    return path;
}

// Draws the outline alone. The brush is cleared because drawPath() would also fill an open path as
// if its ends were joined.
void stroke(QPainter &p, const QPainterPath &path)
{
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Paints the inside in the pen's colour and adds no outline, so solid shapes follow the palette as
// the lines do without being told a colour.
void fill(QPainter &p, const QPainterPath &path)
{
    p.fillPath(path, p.pen().color());
}

// The undo arrow: a head with its tip at (4, 10), then a shaft that runs right and curls back
// below. The redo arrow is the same path mirrored.
QPainterPath uturn(bool forward)
{
    QPainterPath path = polyline({ { 9, 5 }, { 4, 10 }, { 9, 15 } });
    // Back to the tip for the shaft, which would otherwise start from the head's lower end at (9,
    // 15).
    path.moveTo(4, 10);
    path.lineTo(14, 10);
    path.cubicTo(18, 10, 20, 12.5, 20, 15);
    path.cubicTo(20, 17.5, 18, 20, 14, 20);
    path.lineTo(10, 20);
    // x becomes 24 - x, which mirrors within the box: the tip moves from (4, 10) to (20, 10).
    if (forward)
        path = QTransform(-1, 0, 0, 1, 24, 0).map(path);
    return path;
}

// Four separate brackets, each running along one side into a corner of `r` and out along the other
// for `length` units. With QRectF(3, 3, 18, 18) and 5, the top left one goes (3, 8), (3, 3), (8,
// 3).
QPainterPath corners(const QRectF &r, double length)
{
    QPainterPath path;
    path.addPath(polyline(
        { r.topLeft() + QPointF(0, length), r.topLeft(), r.topLeft() + QPointF(length, 0) }));
    path.addPath(polyline(
        { r.topRight() - QPointF(length, 0), r.topRight(), r.topRight() + QPointF(0, length) }));
    path.addPath(polyline({ r.bottomLeft() - QPointF(0, length), r.bottomLeft(),
        r.bottomLeft() + QPointF(length, 0) }));
    path.addPath(polyline({ r.bottomRight() - QPointF(length, 0), r.bottomRight(),
        r.bottomRight() - QPointF(0, length) }));
    return path;
}

// Centres bold text in `box`. The size is in units of the 24 box, so the painter's scale enlarges
// the letters with the lines; a point size would also depend on the device's resolution. A
// fraction in `size` is cut off.
void text(QPainter &p, const QRectF &box, const QString &s, double size)
{
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(int(size));
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, s);
}

// Each drawing works in a 24 x 24 box with a pen about 1.8 units wide.
const QHash<QString, Drawing> &drawings()
{
    // Maps a symbol to the function that draws it. The functions rely on what paint() has set up:
    // the pen's colour and width, and no brush, which is why a plain drawRect() or drawEllipse()
    // gives an outline.
    static const QHash<QString, Drawing> table = {
        { QStringLiteral("cursorarrow"),
            [](QPainter &p) {
                QPainterPath pointer = polyline({ { 6, 3 }, { 6, 19 }, { 10, 15 }, { 13, 21 },
                    { 15.5, 20 }, { 12.5, 14 }, { 18, 14 } });
                pointer.closeSubpath();
                stroke(p, pointer);
            } },
        { QStringLiteral("arrow.up.right"),
            [](QPainter &p) {
                stroke(p, polyline({ { 5, 19 }, { 18, 6 } }));
                stroke(p, polyline({ { 9, 6 }, { 18, 6 }, { 18, 15 } }));
            } },
        { QStringLiteral("rectangle"), [](QPainter &p) { p.drawRect(QRectF(3.5, 6, 17, 12)); } },
        { QStringLiteral("circle"), [](QPainter &p) { p.drawEllipse(QRectF(4, 4, 16, 16)); } },
        { QStringLiteral("line.diagonal"),
            [](QPainter &p) {
                stroke(p, polyline({ { 5, 19 }, { 19, 5 } }));
            } },
        { QStringLiteral("scribble"),
            [](QPainter &p) {
                QPainterPath path;
                path.moveTo(3, 17);
                path.cubicTo(7, 3, 10, 21, 13, 11);
                path.cubicTo(15, 5, 18, 19, 21, 11);
                stroke(p, path);
            } },
        { QStringLiteral("textformat"),
            [](QPainter &p) { text(p, QRectF(0, 0, 24, 24), QStringLiteral("Aa"), 13); } },
        { QStringLiteral("highlighter"),
            [](QPainter &p) {
                QPainterPath tip = polyline({ { 6, 15 }, { 15, 4 }, { 20, 9 }, { 9, 18 } });
                tip.closeSubpath();
                stroke(p, tip);
                stroke(p, polyline({ { 3, 21 }, { 21, 21 } }));
            } },
        { QStringLiteral("1.circle"),
            [](QPainter &p) {
                p.drawEllipse(QRectF(3, 3, 18, 18));
                text(p, QRectF(3, 3, 18, 18), QStringLiteral("1"), 12);
            } },
        { QStringLiteral("drop"),
            [](QPainter &p) {
                QPainterPath path;
                path.moveTo(12, 3);
                path.cubicTo(15, 8, 19, 11, 19, 15);
                path.cubicTo(19, 19, 16, 21, 12, 21);
                path.cubicTo(8, 21, 5, 19, 5, 15);
                path.cubicTo(5, 11, 9, 8, 12, 3);
                stroke(p, path);
            } },
        { QStringLiteral("square.grid.3x3"),
            [](QPainter &p) {
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) {
                        QPainterPath cell;
                        cell.addRect(QRectF(4 + i * 6, 4 + j * 6, 4.5, 4.5));
                        fill(p, cell);
                    }
            } },
        { QStringLiteral("rectangle.fill"),
            [](QPainter &p) {
                QPainterPath path;
                path.addRect(QRectF(3, 6, 18, 12));
                fill(p, path);
            } },
        { QStringLiteral("flashlight.on.fill"),
            [](QPainter &p) {
                QPainterPath body = polyline({ { 8, 9 }, { 16, 9 }, { 14, 21 }, { 10, 21 } });
                body.closeSubpath();
                fill(p, body);
                stroke(p, polyline({ { 12, 2 }, { 12, 5 } }));
                stroke(p, polyline({ { 6, 4 }, { 8, 6 } }));
                stroke(p, polyline({ { 18, 4 }, { 16, 6 } }));
            } },
        { QStringLiteral("crop"),
            [](QPainter &p) {
                stroke(p, polyline({ { 7, 2 }, { 7, 17 }, { 22, 17 } }));
                stroke(p, polyline({ { 2, 7 }, { 17, 7 }, { 17, 22 } }));
            } },
        { QStringLiteral("crop.rotate"),
            [](QPainter &p) {
                stroke(p, polyline({ { 7, 2 }, { 7, 17 }, { 22, 17 } }));
                stroke(p, polyline({ { 2, 7 }, { 17, 7 }, { 17, 22 } }));
                stroke(p, polyline({ { 3, 21 }, { 21, 3 } }));
            } },
        { QStringLiteral("rectangle.inset.filled.and.person.filled"),
            [](QPainter &p) {
                p.drawRect(QRectF(2.5, 4.5, 19, 15));
                QPainterPath inner;
                inner.addRect(QRectF(6, 8, 12, 8));
                fill(p, inner);
            } },
        { QStringLiteral("arrow.uturn.backward"), [](QPainter &p) { stroke(p, uturn(false)); } },
        { QStringLiteral("arrow.uturn.forward"), [](QPainter &p) { stroke(p, uturn(true)); } },
        { QStringLiteral("trash"),
            [](QPainter &p) {
                stroke(p, polyline({ { 3, 6 }, { 21, 6 } }));
                stroke(p, polyline({ { 9, 6 }, { 9, 3 }, { 15, 3 }, { 15, 6 } }));
                stroke(p, polyline({ { 5.5, 6 }, { 7, 21 }, { 17, 21 }, { 18.5, 6 } }));
                stroke(p, polyline({ { 10, 10 }, { 10, 17 } }));
                stroke(p, polyline({ { 14, 10 }, { 14, 17 } }));
            } },
        { QStringLiteral("arrow.uturn.backward.square"),
            [](QPainter &p) {
                p.drawRoundedRect(QRectF(2, 2, 20, 20), 3, 3);
                stroke(p, QTransform::fromTranslate(3.6, 3.4).scale(0.7, 0.7).map(uturn(false)));
            } },
        { QStringLiteral("clock.arrow.circlepath"),
            [](QPainter &p) {
                QPainterPath arc;
                // Angles run anticlockwise from three o'clock, so the arc starts at 150 degrees,
                // upper left, and sweeps 300 degrees clockwise. That leaves a gap of 60 degrees on
                // the left. arcMoveTo() comes first because arcTo() would otherwise draw a line
                // from the path's (0, 0).
                arc.arcMoveTo(QRectF(3, 3, 18, 18), 150);
                arc.arcTo(QRectF(3, 3, 18, 18), 150, -300);
                stroke(p, arc);
                stroke(p, polyline({ { 2, 6 }, { 4.2, 7.5 }, { 7, 5.5 } }));
                stroke(p, polyline({ { 12, 7 }, { 12, 12 }, { 15.5, 14 } }));
            } },
        { QStringLiteral("pin"),
            [](QPainter &p) {
                QPainterPath head;
                head.addEllipse(QRectF(8, 3, 8, 8));
                fill(p, head);
                stroke(p, polyline({ { 12, 11 }, { 12, 22 } }));
            } },
        { QStringLiteral("text.viewfinder"),
            [](QPainter &p) {
                stroke(p, corners(QRectF(3, 3, 18, 18), 5));
                stroke(p, polyline({ { 8, 10 }, { 16, 10 } }));
                stroke(p, polyline({ { 8, 14 }, { 14, 14 } }));
            } },
        { QStringLiteral("doc.on.doc"),
            [](QPainter &p) {
                p.drawRoundedRect(QRectF(8, 8, 12, 14), 2, 2);
                stroke(p, polyline({ { 4, 16 }, { 4, 2 }, { 14, 2 }, { 14, 5 } }));
            } },
        { QStringLiteral("square.and.arrow.down"),
            [](QPainter &p) {
                stroke(p, polyline({ { 4, 11 }, { 4, 21 }, { 20, 21 }, { 20, 11 } }));
                stroke(p, polyline({ { 12, 2 }, { 12, 15 } }));
                stroke(p, polyline({ { 7.5, 10.5 }, { 12, 15 }, { 16.5, 10.5 } }));
            } },
        { QStringLiteral("rectangle.dashed"),
            [](QPainter &p) {
                QPen pen = p.pen();
                // Dashes are counted in pen widths: 2 x 1.8 = 3.6 units on and 1.5 x 1.8 = 2.7
                // off. The round caps add 0.9 to both ends of a dash, so the visible gap is about
                // 0.9.
                pen.setDashPattern({ 2, 1.5 });
                p.setPen(pen);
                p.drawRect(QRectF(3, 5, 18, 14));
            } },
        { QStringLiteral("macwindow"),
            [](QPainter &p) {
                p.drawRoundedRect(QRectF(2.5, 4, 19, 16), 2, 2);
                stroke(p, polyline({ { 2.5, 8.5 }, { 21.5, 8.5 } }));
            } },
        { QStringLiteral("display"),
            [](QPainter &p) {
                p.drawRoundedRect(QRectF(2.5, 3.5, 19, 13), 1.5, 1.5);
                stroke(p, polyline({ { 12, 16.5 }, { 12, 20.5 } }));
                stroke(p, polyline({ { 8, 20.5 }, { 16, 20.5 } }));
            } },
        { QStringLiteral("photo"),
            [](QPainter &p) {
                p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2, 2);
                stroke(p, polyline({ { 3, 17 }, { 9, 11 }, { 13, 15 }, { 16, 12 }, { 21, 17 } }));
                p.drawEllipse(QRectF(14, 7, 3, 3));
            } },
        { QStringLiteral("rectangle.split.1x2"),
            [](QPainter &p) {
                p.drawRoundedRect(QRectF(4, 2.5, 16, 19), 2, 2);
                stroke(p, polyline({ { 4, 12 }, { 20, 12 } }));
            } },
        { QStringLiteral("gearshape"),
            [](QPainter &p) {
                p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
                p.drawEllipse(QRectF(5, 5, 14, 14));
                // Eight teeth, 45 degrees apart, from radius 7, where the outer circle runs, to
                // radius 10. The first goes from (19, 12) to (22, 12).
                for (int i = 0; i < 8; ++i) {
                    const double angle = i * M_PI / 4;
                    const QPointF along(std::cos(angle), std::sin(angle));
                    stroke(
                        p, polyline({ QPointF(12, 12) + along * 7, QPointF(12, 12) + along * 10 }));
                }
            } },
        { QStringLiteral("camera.viewfinder"),
            [](QPainter &p) {
                stroke(p, corners(QRectF(2, 2, 20, 20), 5));
                p.drawRoundedRect(QRectF(6.5, 8.5, 11, 8), 1.5, 1.5);
                p.drawEllipse(QRectF(10, 10.5, 4, 4));
            } },
    };
    return table;
}

// Paints one symbol in the palette's text colour (dimmed when disabled) at any size.
class SymbolEngine : public QIconEngine
{
public:
    // Holds only the name; the drawing is looked up at each paint, so an unknown name is accepted
    // here and shows as a frame.
    explicit SymbolEngine(QString symbol)
        : m_symbol(std::move(symbol))
    { }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPalette palette = QApplication::palette();
        // The palette is read at each paint, so a repaint after a palette change uses the new
        // colours. A selected icon lies on the highlight colour and needs the text colour that
        // goes with it.
        QColor color
            = palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::WindowText);
        // The drawing stays square and centred. In a 32 x 20 rectangle the side is 20, the origin
        // moves right by (32 - 20) / 2 = 6 and the scale is 20 / 24, which makes the pen 1.5 wide.
        const double side = std::min(rect.width(), rect.height());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->translate(
            rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
        painter->scale(side / 24, side / 24);
        painter->setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        const auto found = drawings().constFind(m_symbol);
        if (found != drawings().constEnd())
            (*found)(*painter);
        else
            painter->drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        // The drawings may have changed pen, brush and font, and the painter belongs to the
        // caller.
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1);
    }

    QPixmap scaledPixmap(
        const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // `size` counts logical pixels here: 20 x 20 at a scale of 1.5 gives 30 x 30 real ones.
        // With the ratio set before the painter opens, paint() can go on working in logical pixels
        // while the lines are drawn at full resolution.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's contents are undefined, and the drawings do not paint their background.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new SymbolEngine(m_symbol); }
    // The same for every symbol: it names the kind of engine, not the drawing.
    QString key() const override { return QStringLiteral("VimbrelSymbol"); }
    QString iconName() override { return m_symbol; }

private:
    QString m_symbol;
};

} // namespace

// The QIcon takes ownership of the engine.
QIcon Symbols::drawn(const QString &symbol)
{
    return QIcon(new SymbolEngine(symbol));
}

QIcon Symbols::icon(const QString &symbol)
{
    // An unlisted symbol gives an empty list and skips the loop. hasThemeIcon() is asked first
    // because fromTheme() gives an empty icon for a name the theme lacks.
    for (const QString &name : themeNames().value(symbol)) {
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return drawn(symbol);
}
