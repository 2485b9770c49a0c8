/*
 * Paints the preview window and turns pointer and accessibility input into the view's callbacks.
 * The three mouse handlers share m_pressed: a press stores the position, a move far enough from it
 * consumes it and starts a drag, and a release that still finds it becomes a close or a click.
 * Painting leaves its reduced image in m_reduced, which a later drag reuses for its pixmap. Screen
 * readers reach the same click() through an accessible object that a factory, installed by the
 * constructor, makes for the window.
 */
#include "capture/thumbnailview.h"

#include "capture/areapickerview.h"
#include "capture/caption.h"
#include "capture/thumbnail.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QDrag>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>

namespace {

constexpr double captionPadding = 3;
constexpr double smallestCaption = 0.8; // of the caption font's size

// Screen readers see the thumbnail as one button with the thumbnail's label.
class ThumbnailAccessible final : public QAccessibleObject, public QAccessibleActionInterface
{
public:
    explicit ThumbnailAccessible(ThumbnailView *view)
        : QAccessibleObject(view)
    { }

    QWindow *window() const override { return view(); }
    QAccessibleInterface *parent() const override
    {
        // The application object is the parent, which places the thumbnail among the program's
        // top-level windows in the accessibility tree.
        return QAccessible::queryAccessibleInterface(QGuiApplication::instance());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        // view() may be null once the window has gone while a screen reader still holds this
        // object; such a thumbnail reports itself invisible.
        state.invisible = !view() || !view()->isVisible();
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        // The name is the window title set in the constructor. Other kinds of text, such as a
        // description, come back empty.
        return t == QAccessible::Name && view() ? view()->title() : QString();
    }
    QRect rect() const override { return view() ? view()->geometry() : QRect(); }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt finds the action methods through this cast; without it a screen reader would see a
        // button that it cannot press.
        return type == QAccessible::ActionInterface
            ? static_cast<QAccessibleActionInterface *>(this)
            : nullptr;
    }

    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && view())
            view()->click();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    ThumbnailView *view() const { return static_cast<ThumbnailView *>(object()); }
};

// Qt offers objects of many classes to an installed factory. A null result says that this one does
// not handle the object, so that Qt goes on looking.
QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<ThumbnailView *>(object))
        return new ThumbnailAccessible(view);
    return nullptr;
}

} // namespace

ThumbnailView::ThumbnailView(const QImage &picture, bool copied)
    : m_picture(picture)
    , m_copied(copied)
{
    // The static's initialiser runs once per process, so a second thumbnail does not install the
    // factory again.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setTitle(Thumbnail::accessibleName(copied));
}

void ThumbnailView::render(QPainter &painter, QSizeF size) const
{
    const QRectF box(QPointF(0, 0), size);
    painter.fillRect(box, Qt::black);
    if (!m_picture.isNull() && m_picture.width() > 0 && m_picture.height() > 0) {
        // Scaled to fill and centred; the overflow is cut by the window's edges.
        const double factor
            = std::max(size.width() / m_picture.width(), size.height() / m_picture.height());
        // The larger factor fills both directions. A 1000 x 200 picture on 220 x 60 points gives
        // factors 0.22 and 0.3; 0.3 makes the target 300 x 60, and centring leaves 40 points to
        // cut on either side.
        QRectF target(0, 0, m_picture.width() * factor, m_picture.height() * factor);
        target.moveCenter(box.center());
        // Reduced once per size by averaging every source pixel into its target pixel: a
        // screen shrunk twelve times keeps its thin lines and text as soft grey rather than
        // the broken dots that sampling gives.
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The cache is measured in device pixels: a target of 300 x 60 points at ratio 2 needs 600
        // x 120. The lower bound of one pixel keeps a very thin picture from scaling to an empty
        // image.
        const QSize pixels = (target.size() * ratio).toSize().expandedTo(QSize(1, 1));
        // Hovering repaints the window, so the costly smooth scaling is kept until the size or the
        // ratio changes. A picture that would have to grow is stored as it is, sharing its pixels,
        // and drawImage enlarges it.
        if (m_reduced.size() != pixels) {
            m_reduced = pixels.width() < m_picture.width()
                ? m_picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                : m_picture;
        }
        painter.save();
        painter.setClipRect(box);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_reduced);
        painter.restore();
    }

    // The caption on one line, shrunk down to 80 % of its size when the width asks for it.
    QFont font = Caption::font();
    const QString text = Thumbnail::caption(m_copied);
    const double room = size.width() - 2 * captionPadding;
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    // At 220 points the room is 214. A caption 250 wide gets 214 / 250, about 86 % of its size;
    // one 300 wide would need 71 %, stops at 80 % and is elided below. The point size is not
    // positive for a font set in pixels, which is then left alone.
    if (advance > room && advance > 0 && font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * std::max(smallestCaption, room / advance));
    // Measured after the shrinking, so that the bar's height and the eliding fit the font really
    // drawn.
    const QFontMetricsF metrics(font);
    const double barHeight = metrics.height() + 2 * captionPadding;
    const QRectF bar(0, size.height() - barHeight, size.width(), barHeight);
    painter.fillRect(bar, AreaPickerView::label());
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, room);
    painter.drawText(bar.adjusted(captionPadding, captionPadding, -captionPadding, -captionPadding),
        Qt::AlignCenter | Qt::TextSingleLine, shown);

    // A one-pixel edge of half-dark grey, so that the thumbnail never melts into a desktop of
    // its own colours.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // One device pixel in points, 0.5 at ratio 2. The outline is drawn that much short on the
    // right and bottom, since it would otherwise fall just outside the window there.
    const double px = 1 / std::max(ratio, 1.0);
    painter.setPen(QPen(QColor(128, 128, 128, 200), 0));
    painter.drawRect(box.adjusted(0, 0, -px, -px));
    painter.restore();

    // The close button: a white cross on a dark disc, clear on any picture.
    const QRectF close = closeBox(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1));
    // The disc darkens while the pointer is anywhere on the thumbnail, not just over the button.
    painter.setBrush(QColor(0, 0, 0, m_hovered ? 200 : 140));
    painter.drawEllipse(close.adjusted(1, 1, -1, -1));
    // Insets of 6.5 on a 20-point box leave a cross 7 points across.
    const QRectF cross = close.adjusted(6.5, 6.5, -6.5, -6.5);
    painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
    painter.restore();
}

QRectF ThumbnailView::closeBox(QSizeF size)
{
    constexpr double inset = 4;
    // On a thumbnail 220 points wide the button runs from x 196 to 216. Drawing and the release
    // test both use this box, so the visible button and the one that reacts stay the same.
    return { size.width() - inset - closeSize, inset, closeSize, closeSize };
}

void ThumbnailView::click()
{
    // Calling an empty std::function throws, so an unset callback has to be tested for.
    if (onClick)
        onClick();
}

void ThumbnailView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    render(painter, size());
}

void ThumbnailView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = event->position();
}

void ThumbnailView::mouseMoveEvent(QMouseEvent *event)
{
    // With no onDragOut the press is kept, so moving the pointer about still ends in a click.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton) || !onDragOut)
        return;
    // Movement below the platform's drag distance leaves m_pressed set, so a slightly shaky click
    // still counts as one.
    if ((event->position() - *m_pressed).manhattanLength()
        < QGuiApplication::styleHints()->startDragDistance())
        return;
    m_pressed.reset(); // a drag, not a click
    QMimeData *data = onDragOut();
    // Without data there is no drag, and as the press is already forgotten, the release that
    // follows does nothing either.
    if (!data)
        return;
    auto *drag = new QDrag(this);
    // The drag takes ownership of the data here.
    drag->setMimeData(data);
    // The image exists once the picture has been painted. Its width is capped at 160 pixels, and
    // the minimum keeps a smaller one from being enlarged.
    if (!m_reduced.isNull())
        drag->setPixmap(QPixmap::fromImage(
            m_reduced.scaledToWidth(std::min(m_reduced.width(), 160), Qt::SmoothTransformation)));
    drag->exec(Qt::CopyAction);
}

void ThumbnailView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed.reset();
    // Where the button comes up decides: pressing on the picture and releasing on the cross
    // closes, and releasing outside the window does nothing.
    if (closeBox(size()).contains(event->position())) {
        if (onClose)
            onClose();
    } else if (QRectF(QPointF(0, 0), size()).contains(event->position())) {
        click();
    }
}

bool ThumbnailView::event(QEvent *event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        m_hovered = event->type() == QEvent::Enter;
        // The disc's shade depends on m_hovered, so the change needs a repaint.
        requestUpdate();
        if (onHover)
            onHover(m_hovered);
    }
    return QRasterWindow::event(event);
}
