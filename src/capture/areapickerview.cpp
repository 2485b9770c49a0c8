#include "capture/areapickerview.h"

#include "capture/caption.h"
#include "capture/geometry.h"

#include <QCoreApplication>
#include <QCursor>
#include <QExposeEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <utility>

namespace {

constexpr double hintPadding = 10;
constexpr double hintCentreY = 60;
constexpr double labelPadding = 4;
constexpr double labelGap = 24;

QRectF textBox(const QFont &font, const QString &text, double padding)
{
    const QFontMetricsF metrics(font);
    return QRectF(
        0, 0, metrics.horizontalAdvance(text) + 2 * padding, metrics.height() + 2 * padding);
}

void drawBoxedText(QPainter &painter, const QRectF &box, const QFont &font, const QString &text)
{
    painter.fillRect(box, AreaPickerView::label());
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
}

QRectF hintBox(QSizeF size)
{
    QRectF box = textBox(QGuiApplication::font(), AreaPickerView::hint(), hintPadding);
    box.moveCenter(QPointF(size.width() * 0.5, hintCentreY));
    return box;
}

// The size label's font: the desktop's own size, bold, so that the numbers read at a glance.
QFont labelFont()
{
    QFont font = QGuiApplication::font();
    font.setBold(true);
    return font;
}

QRectF labelBox(const QRectF &selection, double scale)
{
    QRectF box = textBox(labelFont(), AreaPickerView::sizeText(selection, scale), labelPadding);
    box.moveTopLeft(AreaPickerView::labelOrigin(selection));
    return box;
}

} // namespace

AreaPickerView::AreaPickerView(const QImage &picture)
    : m_picture(picture)
{
    setSurfaceType(QSurface::RasterSurface);
}

AreaPickerView::~AreaPickerView()
{
    // The surface outlives the view: out of it before the view takes its children along.
    if (m_surface && m_surface->m_view == this)
        m_surface->uncover();
}

QString AreaPickerView::hint()
{
    //: %1 is the key that cancels: Esc
    return tr("Drag to choose an area. Press %1 to cancel.")
        .arg(QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText));
}

QColor AreaPickerView::dim()
{
    return QColor::fromRgbF(0, 0.12f, 0.4f, 0.35f);
}

QColor AreaPickerView::label()
{
    return QColor::fromRgbF(0.05f, 0.2f, 0.55f);
}

std::optional<QRectF> AreaPickerView::selection() const
{
    if (!m_a || !m_b)
        return std::nullopt;
    return QRectF(QPointF(std::min(m_a->x(), m_b->x()), std::min(m_a->y(), m_b->y())),
        QSizeF(std::abs(m_b->x() - m_a->x()), std::abs(m_b->y() - m_a->y())));
}

QPointF AreaPickerView::labelOrigin(const QRectF &selection)
{
    return { selection.left(), std::max(selection.top() - labelGap, 0.0) };
}

QString AreaPickerView::sizeText(const QRectF &selection, double scale)
{
    const QRect pixels = Geometry::pixelSpan(selection, scale).value_or(QRect());
    return QStringLiteral("%1 x %2").arg(pixels.width()).arg(pixels.height());
}

double AreaPickerView::pictureScale() const
{
    return width() > 0 && !m_picture.isNull() ? m_picture.width() / double(width()) : 1.0;
}

void AreaPickerView::drawThrough(AreaPickerSurface *surface)
{
    m_surface = surface;
    if (!surface && isExposed())
        update(QRect(QPoint(0, 0), size()));
}

void AreaPickerView::render(QPainter &painter, QSizeF size) const
{
    // Dimmed as it is drawn: only the painter's clip (the part that changed) costs anything.
    const QRectF whole(QPointF(0, 0), size);
    painter.drawImage(whole, m_picture);
    painter.fillRect(whole, dim());
    const auto rect = selection();
    if (!rect) {
        drawBoxedText(painter, hintBox(size), QGuiApplication::font(), hint());
        drawMagnifier(painter, size);
        return;
    }
    // The hole shows the undimmed picture, pixel for pixel.
    const double sx = size.width() > 0 ? m_picture.width() / size.width() : 1;
    const double sy = size.height() > 0 ? m_picture.height() / size.height() : 1;
    painter.drawImage(*rect, m_picture,
        QRectF(rect->x() * sx, rect->y() * sy, rect->width() * sx, rect->height() * sy));

    // A one-pixel border just outside the selection, black under white dashes, which shows on
    // any picture and covers none of the pixels taken.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double px = 1 / std::max(ratio, 1.0);
    // An aliased line at a whole device pixel fills the pixel right of and below it.
    const QRectF border(rect->topLeft() - QPointF(px, px), rect->bottomRight());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 0));
    painter.drawRect(border);
    QPen dashes(Qt::white, 0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashes.setDashPattern({ 4, 4 });
    painter.setPen(dashes);
    painter.drawRect(border);
    painter.restore();

    const double scale = size.width() > 0 ? m_picture.width() / size.width() : 1;
    drawBoxedText(painter, labelBox(*rect, scale), labelFont(), sizeText(*rect, scale));
    drawMagnifier(painter, size);
}

QRectF AreaPickerView::magnifierBox(QPointF pointer, QSizeF size)
{
    constexpr double gap = 24;
    QRectF box(pointer + QPointF(gap, gap), QSizeF(magnifierSize, magnifierSize));
    if (box.right() > size.width())
        box.moveRight(pointer.x() - gap);
    if (box.bottom() > size.height())
        box.moveBottom(pointer.y() - gap);
    // On a view too small for either side: against its edge.
    box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, size.width() - box.width())));
    box.moveTop(std::clamp(box.top(), 0.0, std::max(0.0, size.height() - box.height())));
    return box;
}

void AreaPickerView::drawMagnifier(QPainter &painter, QSizeF size) const
{
    if (!m_pointer || m_picture.isNull() || size.isEmpty())
        return;
    const double scale = m_picture.width() / size.width();
    const QPoint pixel(
        std::clamp(int(std::floor(m_pointer->x() * scale)), 0, m_picture.width() - 1),
        std::clamp(int(std::floor(m_pointer->y() * scale)), 0, m_picture.height() - 1));
    const QRectF box = magnifierBox(*m_pointer, size);
    const QFont font = Caption::font();
    const double captionHeight = QFontMetricsF(font).height() + 2 * labelPadding;
    const QRectF lens(box.topLeft(), QSizeF(box.width(), box.height() - captionHeight));
    const double cell = lens.width() / magnifiedPixels;
    const int half = magnifiedPixels / 2;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.fillRect(lens, Qt::black); // beyond the picture's edges
    const QRect source(
        pixel.x() - half, pixel.y() - half, magnifiedPixels, int(std::ceil(lens.height() / cell)));
    const QRect inside = source.intersected(m_picture.rect());
    if (!inside.isEmpty()) {
        const QRectF target(lens.left() + (inside.left() - source.left()) * cell,
            lens.top() + (inside.top() - source.top()) * cell, inside.width() * cell,
            inside.height() * cell);
        painter.setClipRect(lens, Qt::IntersectClip);
        painter.drawImage(target, m_picture, inside);
    }
    // The pixel under the pointer, framed in black and white.
    const QRectF under(lens.left() + half * cell, lens.top() + half * cell, cell, cell);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 0));
    painter.drawRect(under.adjusted(-1, -1, 1, 1));
    painter.setPen(QPen(Qt::white, 0));
    painter.drawRect(under);
    painter.setClipping(false);
    painter.setPen(QPen(Qt::white, 0));
    painter.drawRect(lens);
    const QRectF caption(box.left(), lens.bottom(), box.width(), captionHeight);
    drawBoxedText(painter, caption, font, QStringLiteral("%1, %2").arg(pixel.x()).arg(pixel.y()));
    painter.restore();
}

QRectF AreaPickerView::decorationBounds() const
{
    const auto rect = selection();
    QRectF bounds = rect ? rect->adjusted(-2, -2, 2, 2).united(labelBox(*rect, pictureScale()))
                         : hintBox(size());
    if (m_pointer)
        bounds = bounds.united(magnifierBox(*m_pointer, size()).adjusted(-2, -2, 2, 2));
    return bounds;
}

void AreaPickerView::hover(QPointF point)
{
    const QRectF before = decorationBounds();
    m_pointer = clamped(point);
    update(before.united(decorationBounds()).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void AreaPickerView::nudge(QPoint pixels)
{
    const double scale = pictureScale();
    const QPointF at = m_pointer.value_or(QPointF(mapFromGlobal(QCursor::pos(screen()))));
    // The window system places the pointer on whole points: at more than one pixel per point a
    // step is a point.
    QPointF step(pixels.x() / scale, pixels.y() / scale);
    if (std::abs(step.x()) > 0 && std::abs(step.x()) < 1)
        step.setX(step.x() < 0 ? -1 : 1);
    if (std::abs(step.y()) > 0 && std::abs(step.y()) < 1)
        step.setY(step.y() < 0 ? -1 : 1);
    const QPointF next = clamped(at + step);
    // Moving the real pointer: its motion then draws the selection as a drag of the hand does.
    QCursor::setPos(screen(), mapToGlobal(next.toPoint()));
    if (m_pressed && !m_done)
        moveTo(next);
    else
        hover(next);
}

QPointF AreaPickerView::clamped(QPointF point) const
{
    // A drag may leave the overlay (onto another screen); the picture ends at its edges. The
    // pointer can reach the last pixel of a row or column but not the edge beyond it: on that
    // pixel it stands for the edge, so that the last row and column can be taken.
    const double pixel = 1 / pictureScale();
    const auto edge = [pixel](double value, double end) {
        return value >= end - pixel ? end : std::clamp(value, 0.0, end);
    };
    return { edge(point.x(), double(width())), edge(point.y(), double(height())) };
}

void AreaPickerView::moveTo(QPointF point)
{
    const QRectF before = decorationBounds();
    m_a = m_pressed;
    m_b = clamped(point);
    m_pointer = m_b;
    update(before.united(decorationBounds()).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void AreaPickerView::update(const QRect &rect)
{
    m_marked += rect;
    if (m_surface)
        m_surface->requestUpdate();
    else
        requestUpdate();
}

void AreaPickerView::paint(QWindow &window, QBackingStore &store, const QRegion &region)
{
    const QRect whole(QPoint(0, 0), size());
    const QRegion area = region.intersected(whole);
    if (area.isEmpty() || !window.isExposed())
        return;
    if (store.size() != whole.size())
        store.resize(whole.size());
    store.beginPaint(area);
    if (QPaintDevice *device = store.paintDevice()) {
        QPainter painter(device);
        painter.setClipRegion(area);
        render(painter, whole.size());
    }
    store.endPaint();
    store.flush(area);
}

void AreaPickerView::paintMarked()
{
    const QRegion marked = std::exchange(m_marked, QRegion());
    if (!m_surface) {
        if (!m_store)
            m_store = std::make_unique<QBackingStore>(this);
        paint(*this, *m_store, marked);
    } else if (m_surface->m_view == this) {
        paint(*m_surface, m_surface->m_store, marked);
    }
}

void AreaPickerView::exposeEvent(QExposeEvent *)
{
    if (m_surface || !isExposed())
        return;
    m_marked = QRegion(QRect(QPoint(0, 0), size()));
    paintMarked();
}

bool AreaPickerView::event(QEvent *event)
{
    if (event->type() == QEvent::UpdateRequest) {
        if (!m_surface)
            paintMarked();
        return true;
    }
    return QWindow::event(event);
}

void AreaPickerView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_done)
        return;
    const QRectF before = decorationBounds();
    m_pressed = clamped(event->position());
    m_a.reset();
    m_b.reset();
    update(before.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void AreaPickerView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed && (event->buttons() & Qt::LeftButton) && !m_done)
        moveTo(event->position());
    else if (!m_done)
        hover(event->position());
}

void AreaPickerView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed || m_done)
        return;
    m_done = true;
    if (onDone)
        onDone(selection());
}

void AreaPickerView::keyPressEvent(QKeyEvent *event)
{
    // The arrow keys move the pointer by a pixel, ten with Shift: for the last pixel of
    // precision, while dragging or before.
    const int step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    const std::pair<int, QPoint> arrows[]
        = { { Qt::Key_Left, { -step, 0 } }, { Qt::Key_Right, { step, 0 } },
              { Qt::Key_Up, { 0, -step } }, { Qt::Key_Down, { 0, step } } };
    for (const auto &[key, by] : arrows) {
        if (event->key() == key && !m_done) {
            event->accept();
            nudge(by);
            return;
        }
    }
    if (event->key() != Qt::Key_Escape) {
        event->ignore(); // not ours: handed on unchanged
        return;
    }
    event->accept();
    if (onCancel)
        onCancel();
}

AreaPickerSurface::AreaPickerSurface()
    : m_store(this)
{
    setSurfaceType(QSurface::RasterSurface);
    // The pointer goes through to the view below; the keyboard stays with it.
    setFlags(Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
}

void AreaPickerSurface::prepare(QSize size)
{
    // Drawn once off screen, so that the pages of the shared pixels are touched now.
    if (m_view || size.isEmpty() || m_store.size() == size)
        return;
    m_store.resize(size);
    m_store.beginPaint(QRect(QPoint(0, 0), size));
    if (QPaintDevice *device = m_store.paintDevice()) {
        QPainter painter(device);
        painter.fillRect(QRect(QPoint(0, 0), size), AreaPickerView::dim());
    }
    m_store.endPaint();
}

bool AreaPickerSurface::cover(AreaPickerView &view)
{
    if (m_view != &view)
        hide();
    m_view = &view;
    setParent(&view);
    if (parent() != &view) {
        m_view = nullptr;
        return false;
    }
    setGeometry(QRect(QPoint(0, 0), view.size()));
    show();
    return true;
}

void AreaPickerSurface::uncover()
{
    hide();
    m_view = nullptr;
    if (parent())
        setParent(nullptr);
}

void AreaPickerSurface::exposeEvent(QExposeEvent *)
{
    if (!m_view || !isExposed())
        return;
    m_view->m_marked = QRegion(QRect(QPoint(0, 0), m_view->size()));
    m_view->paintMarked();
}

bool AreaPickerSurface::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::UpdateRequest:
        if (m_view)
            m_view->paintMarked();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // Where the window system cannot let the pointer through.
        if (m_view)
            QCoreApplication::sendEvent(m_view, event);
        return true;
    default:
        return QWindow::event(event);
    }
}
