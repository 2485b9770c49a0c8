#include "capture/areapickerview.h"

#include "capture/caption.h"

#include <QCoreApplication>
#include <QExposeEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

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
    QRectF box
        = textBox(QGuiApplication::font(), QString::fromUtf16(AreaPickerView::hint), hintPadding);
    box.moveCenter(QPointF(size.width() * 0.5, hintCentreY));
    return box;
}

QRectF labelBox(const QRectF &selection)
{
    QRectF box = textBox(Caption::font(), AreaPickerView::sizeText(selection), labelPadding);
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

QString AreaPickerView::sizeText(const QRectF &selection)
{
    // Whole points, the fraction dropped.
    return QStringLiteral("%1 x %2")
        .arg(static_cast<long long>(selection.width()))
        .arg(static_cast<long long>(selection.height()));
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
        drawBoxedText(painter, hintBox(size), QGuiApplication::font(), QString::fromUtf16(hint));
        return;
    }
    // The hole shows the undimmed picture, pixel for pixel.
    const double sx = size.width() > 0 ? m_picture.width() / size.width() : 1;
    const double sy = size.height() > 0 ? m_picture.height() / size.height() : 1;
    painter.drawImage(*rect, m_picture,
        QRectF(rect->x() * sx, rect->y() * sy, rect->width() * sx, rect->height() * sy));

    QPen outline(Qt::white, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    outline.setMiterLimit(10);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(*rect);

    drawBoxedText(painter, labelBox(*rect), Caption::font(), sizeText(*rect));
}

QRectF AreaPickerView::decorationBounds() const
{
    const auto rect = selection();
    if (!rect)
        return hintBox(size());
    return rect->adjusted(-2, -2, 2, 2).united(labelBox(*rect));
}

QPointF AreaPickerView::clamped(QPointF point) const
{
    // A drag may leave the overlay (onto another screen); the picture ends at its edges.
    return { std::clamp(point.x(), 0.0, double(width())),
        std::clamp(point.y(), 0.0, double(height())) };
}

void AreaPickerView::moveTo(QPointF point)
{
    const QRectF before = decorationBounds();
    m_a = m_pressed;
    m_b = clamped(point);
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
