/*
 * Shows the picture with its marks, zoomed and scrolled, and turns mouse, wheel and key input into
 * calls on the EditorModel. Painting and hit testing both start from place(), which works out
 * scale, scroll bars and position from a size, m_zoom and m_scroll, so that what is clicked is
 * what was drawn. Gestures in progress are held in m_pan, m_grab, m_band and m_dragStart, while
 * the model keeps the draft or preview and reports back through changed(), which asks for a
 * repaint. paint() then copies the cached layers and draws on top just what is in motion.
 */
#include "ui/editorcanvas.h"

#include "editor/editormodel.h"
#include "render/draw.h"
#include "render/flatten.h"
#include "render/surface.h"
#include "ui/symbols.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

QColor accent(const QWidget &widget)
{
    return widget.palette().color(QPalette::Highlight);
}

double measureText(const QString &text, double size)
{
    return Surface::textWidth(text, size);
}

bool listed(const std::vector<QUuid> &ids, const QUuid &id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Handles are drawn this wide at every zoom, while handleAt() accepts a point up to this far from
// the centre on each axis, so the area that can be grabbed is 16 points wide, twice what is drawn.
constexpr double handleSize = 8; // points
constexpr double slackPoints = 5;

} // namespace

EditorCanvas::EditorCanvas(EditorModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("canvas"));
    setAccessibleName(tr("The picture you are marking up"));
    setAccessibleDescription(tr("Drag to draw with the chosen tool"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(1, 1);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent); // paint() covers every pixel
    m_horizontal = new QScrollBar(Qt::Horizontal, this);
    m_vertical = new QScrollBar(Qt::Vertical, this);
    m_horizontal->setObjectName(QStringLiteral("horizontalScroll"));
    m_vertical->setObjectName(QStringLiteral("verticalScroll"));
    for (QScrollBar *bar : { m_horizontal, m_vertical }) {
        bar->hide();
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setCursor(Qt::ArrowCursor);
        connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
            // valueChanged also fires when syncBars() sets a bar. A bar holds whole numbers, so
            // letting that through would round the scroll it was set from: 10.4 would come back as
            // 10. For a real move only the bar's own axis is replaced.
            if (m_syncing)
                return;
            QPointF s = scroll();
            (bar == m_horizontal ? s.rx() : s.ry()) = value;
            setScroll(s);
        });
    }
    m_spinner.setInterval(80);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerStep = (m_spinnerStep + 1) % 12;
        update();
    });
    connect(&m_model, &EditorModel::changed, this,
        [this](EditorModel::Field field) { changed(int(field)); });
    m_layers.setOnSettled([this] { update(); });
    followSpinner();
}

EditorCanvas::~EditorCanvas() = default;

void EditorCanvas::changed(int field)
{
    switch (EditorModel::Field(field)) {
    case EditorModel::Field::base:
        // The editor, the grab and the band refer to marks or places of the previous picture, so
        // they go without being applied, and the view returns to fit.
        closeTextEditor(false);
        m_grab.reset();
        m_band.reset();
        m_zoom = 0;
        m_scroll = QPointF();
        syncBars();
        [[fallthrough]];
    case EditorModel::Field::display:
        setCursor(m_model.base() ? Qt::CrossCursor : Qt::ArrowCursor);
        followSpinner();
        update();
        break;
    case EditorModel::Field::backdrop:
        syncBars();
        update();
        break;
    case EditorModel::Field::history:
        // An undo can take away the mark being typed in. The editor then closes without writing,
        // as there is no mark left to receive the text.
        if (m_textEditor) {
            const auto &marks = m_model.history().state.marks;
            if (std::none_of(
                    marks.begin(), marks.end(), [&](const Mark &m) { return m.id == m_textMark; }))
                closeTextEditor(false);
        }
        if (m_model.history().state.crop != std::nullopt || m_model.backdrop().enabled)
            syncBars(); // the decorated frame follows the crop
        update();
        break;
    case EditorModel::Field::selecting:
        if (!m_model.selecting()) {
            m_grab.reset();
            m_band.reset();
        }
        setCursor(m_model.base() ? (m_model.selecting() ? Qt::ArrowCursor : Qt::CrossCursor)
                                 : Qt::ArrowCursor);
        update();
        break;
    case EditorModel::Field::draft:
    case EditorModel::Field::pieces:
    case EditorModel::Field::selection:
    case EditorModel::Field::preview:
        update();
        break;
    default:
        break;
    }
}

// Has to run when one of its conditions may have changed: the widget's visibility, the picture, or
// its display copy. The timer runs only while a picture is shown without its display copy, and
// start() is skipped when it is running because it would begin the interval again.
void EditorCanvas::followSpinner()
{
    const bool spinning = isVisible() && m_model.base() && !m_model.display();
    if (spinning && !m_spinner.isActive())
        m_spinner.start();
    else if (!spinning)
        m_spinner.stop();
}

void EditorCanvas::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncBars();
    followSpinner();
}

void EditorCanvas::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    endDrag();
    m_space = false;
    followSpinner();
}

// Ends a pan, a drawing or a move as if the button had been released: the draft is finished and
// the preview committed, not thrown away.
void EditorCanvas::endDrag()
{
    m_pan.reset();
    if (m_dragStart) { // no release will come
        m_dragStart.reset();
        m_model.finish();
    }
    if (m_grab) {
        m_grab.reset();
        m_model.commitPreview();
    }
}

void EditorCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    syncBars();
}

double EditorCanvas::ratio() const
{
    return devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
}

// The area that can be scrolled to, in picture pixels. With a background its origin can be
// negative: a 1000 x 600 picture without a crop and with padding 0.1 has a pad of 100, so the
// content starts at (-100, -100) and is 1200 x 800. The whole picture stays included when the crop
// is smaller, since the part outside it is still shown under the shade.
QRectF EditorCanvas::content() const
{
    const auto &base = m_model.base();
    if (!base)
        return {};
    const QRectF picture(QPointF(0, 0), QSizeF(base->size()));
    const Backdrop &b = m_model.backdrop();
    if (!b.enabled)
        return picture;
    // The finished picture is the cropped one on its background, padded as flatten does it.
    const QRectF framed = m_model.history().state.crop.value_or(picture);
    const double pad = std::round(std::max(framed.width(), framed.height()) * b.padding);
    return picture.united(framed.adjusted(-pad, -pad, pad, pad));
}

// Three units meet here: m_zoom is device pixels per picture pixel, with 0 meaning fit to the
// view; scale is points per picture pixel; sizes are in points. At ratio 2 a zoom of 1 gives a
// scale of 0.5. paint() hands in its own size, so the code works from the argument and not from
// the widget's size.
EditorCanvas::Placement EditorCanvas::place(QSizeF size) const
{
    Placement p;
    p.view = size;
    const auto &base = m_model.base();
    const QSizeF picture = base ? QSizeF(base->size()) : QSizeF();
    p.content = content();
    const double r = ratio();
    const double bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const double zoom
        = m_zoom > 0 ? m_zoom : CanvasGeometry::fitZoom(p.content.size(), size * r, bar * r);
    if (!(zoom > 0) || !(size.width() > 0) || !(size.height() > 0)) {
        p.fit = CanvasGeometry::fit(picture, size); // empty: nothing to place
        return p;
    }
    p.scale = zoom / r;
    const double w = p.content.width() * p.scale, h = p.content.height() * p.scale;
    // A fitted picture comes out about as large as the view; the tolerance keeps a rounding error
    // from calling up a bar.
    constexpr double tolerance = 0.01;
    p.horizontal = w > size.width() + tolerance;
    p.vertical = h > size.height() + tolerance;
    // One bar takes room from the other axis. With a 16 point bar, an 800 x 600 view and 900 x 590
    // content, the width calls for the horizontal bar, which leaves 584 points of height, so the
    // vertical bar is needed as well.
    if (p.horizontal && !p.vertical)
        p.vertical = h > size.height() - bar + tolerance;
    if (p.vertical && !p.horizontal)
        p.horizontal = w > size.width() - bar + tolerance;
    p.view = QSizeF(std::max(1.0, size.width() - (p.vertical ? bar : 0)),
        std::max(1.0, size.height() - (p.horizontal ? bar : 0)));
    p.fit = CanvasGeometry::place(p.content, picture, p.view, p.scale, m_scroll);
    return p;
}

CanvasGeometry::Fit EditorCanvas::fit() const
{
    return place(QSizeF(size())).fit;
}

double EditorCanvas::zoom() const
{
    return m_zoom > 0 ? m_zoom : place(QSizeF(size())).scale * ratio();
}

QPointF EditorCanvas::scroll() const
{
    const Placement p = place(QSizeF(size()));
    return CanvasGeometry::clampScroll(p.content.size(), p.view, p.scale, m_scroll);
}

void EditorCanvas::setScroll(QPointF scroll)
{
    const Placement p = place(QSizeF(size()));
    const QPointF next = CanvasGeometry::clampScroll(p.content.size(), p.view, p.scale, scroll);
    if (next == m_scroll)
        return;
    m_scroll = next;
    syncBars();
    update();
}

void EditorCanvas::setZoom(double zoom, std::optional<QPointF> anchor)
{
    if (!m_model.base() || !std::isfinite(zoom))
        return;
    zoom = std::clamp(zoom, CanvasGeometry::minZoom, CanvasGeometry::maxZoom);
    const Placement before = place(QSizeF(size()));
    const QPointF at = anchor.value_or(QPointF(before.view.width() / 2, before.view.height() / 2));
    // The picture point under the anchor has to be read before m_zoom changes. Along one axis,
    // with content from 0, point 300 under anchor 100 at a new scale of 2 gives a scroll of 300 *
    // 2 - 100 = 500, which puts the point back at 100.
    const QPointF picturePoint = before.fit.fromView(at);
    m_zoom = zoom;
    const double scale = zoom / ratio();
    // Scroll so that the same picture point lies under the anchor again.
    m_scroll = (picturePoint - before.content.topLeft()) * scale - at;
    // Placed again because the new zoom can add or remove bars and so change the view that the
    // scroll is clamped to.
    const Placement after = place(QSizeF(size()));
    m_scroll = CanvasGeometry::clampScroll(after.content.size(), after.view, scale, m_scroll);
    syncBars();
    update();
}

void EditorCanvas::zoomIn(std::optional<QPointF> anchor)
{
    setZoom(CanvasGeometry::stepZoom(zoom(), 1), anchor);
}

void EditorCanvas::zoomOut(std::optional<QPointF> anchor)
{
    setZoom(CanvasGeometry::stepZoom(zoom(), -1), anchor);
}

void EditorCanvas::zoomToFit()
{
    m_zoom = 0;
    m_scroll = QPointF();
    syncBars();
    update();
}

void EditorCanvas::zoomToActualSize()
{
    setZoom(1);
}

// Brings the bars and the reported zoom in line with the placement, so it has to run after a
// change of size, zoom, scroll or content. A resize or a new background can change the fitted zoom
// without a call to setZoom(), which is why zoomChanged is sent from here, and only when the value
// differs.
void EditorCanvas::syncBars()
{
    const Placement p = place(QSizeF(size()));
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QPointF s = CanvasGeometry::clampScroll(p.content.size(), p.view, p.scale, m_scroll);
    m_syncing = true;
    const auto set = [&](QScrollBar *scrollBar, bool needed, double length, double page,
                         double value, const QRect &place) {
        scrollBar->setVisible(needed && m_model.base());
        if (!needed)
            return;
        scrollBar->setGeometry(place);
        // Rounded up so that the last fraction can be reached: content 1000.4 long with a page of
        // 800 gives a range of 0 to 201.
        scrollBar->setRange(0, std::max(0, int(std::ceil(length - page))));
        scrollBar->setPageStep(std::max(1, int(page)));
        scrollBar->setSingleStep(std::max(1, int(page / 20)));
        scrollBar->setValue(int(std::lround(value)));
    };
    set(m_horizontal, p.horizontal, p.content.width() * p.scale, p.view.width(), s.x(),
        QRect(0, height() - bar, int(p.view.width()), bar));
    set(m_vertical, p.vertical, p.content.height() * p.scale, p.view.height(), s.y(),
        QRect(width() - bar, 0, bar, int(p.view.height())));
    m_syncing = false;
    const double now = zoom();
    if (now != m_lastZoom) {
        m_lastZoom = now;
        Q_EMIT zoomChanged(now);
    }
}

// The state's marks, with those being moved replaced by their preview, matched by id. The vector
// is a copy, so the state itself stays as it was.
MarksOverlay EditorCanvas::overlay() const
{
    const auto &base = m_model.base();
    std::vector<Mark> marks = m_model.history().state.marks;
    for (const Mark &changed : m_model.preview()) {
        for (Mark &mark : marks) {
            if (mark.id == changed.id)
                mark = changed;
        }
    }
    return { marks, m_model.draft(), m_model.pieces(), base ? base->size() : QSize() };
}

void EditorCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QSizeF(size()));
}

// The order matters: background, surroundings of the frame, edge, layers with the marks in motion
// in their pass, rounded corners, crop shade, selection. Size and ratio come from the argument and
// the painter's device, not from the widget.
void EditorCanvas::paint(QPainter &painter, QSizeF size)
{
    const QBrush background = palette().brush(QPalette::Window);
    const auto &base = m_model.base();
    if (!base) {
        painter.fillRect(QRectF(QPointF(0, 0), size), background);
        drawPrompt(painter, size);
        return;
    }
    const Placement placement = place(size);
    const CanvasGeometry::Fit &f = placement.fit;
    const auto &display = m_model.display();
    const QRectF viewRect(QPointF(0, 0), placement.view);
    if (f.rect.isEmpty()) {
        painter.fillRect(QRectF(QPointF(0, 0), size), background);
        if (!display)
            drawSpinner(painter, f.rect);
        drawCropShade(painter, f);
        return;
    }

    // The layers are drawn on whole device pixels, so that they are plain copies.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // The whole picture at this zoom, rounded, and at least one pixel each way so that an extreme
    // zoom out still has something to draw. At ratio 1.5 a width of 333.4 points is 500.1 device
    // pixels, so 500, and area becomes 333.33 points wide.
    const QSize zoomed(std::max(1, int(std::lround(f.rect.width() * ratio))),
        std::max(1, int(std::lround(f.rect.height() * ratio))));
    // The origin is put on the device grid in the same way: x 10.3 at ratio 1.5 is 15.45, rounded
    // to 15, which is 10 points. Marks in motion are drawn relative to area and not to f.rect, to
    // stay in step with the layers.
    const QRectF area(
        QPointF(std::round(f.rect.x() * ratio), std::round(f.rect.y() * ratio)) / ratio,
        QSizeF(zoomed) / ratio);
    // The part of the zoomed picture in view, in its device pixels.
    const QRect visible
        = QRectF((viewRect.intersected(area).translated(-area.topLeft())).topLeft() * ratio,
            viewRect.intersected(area).size() * ratio)
              .toAlignedRect()
              .intersected(QRect(QPoint(0, 0), zoomed));
    painter.save();
    painter.setClipRect(viewRect, Qt::IntersectClip);

    // The layers hold the marks of the state, less the ones being moved.
    const auto &preview = m_model.preview();
    // During a move the layers are asked for the same marks at each step, so they need not be
    // remade for it; the moved marks are drawn afresh further down.
    std::vector<Mark> held;
    for (const Mark &mark : m_model.history().state.marks) {
        if (std::none_of(preview.begin(), preview.end(),
                [&](const Mark &moving) { return moving.id == mark.id; }))
            held.push_back(mark);
    }
    m_layers.prepare({ *base, display, m_model.pieces(), held }, zoomed, ratio, visible);
    const QRect window = m_layers.window();

    const QRectF layerRect(
        area.topLeft() + QPointF(window.topLeft()) / ratio, QSizeF(window.size()) / ratio);
    // RGB32 has no alpha, so under hides whatever is beneath it, and filling there first would be
    // work for nothing.
    const bool covered = m_layers.under().format() == QImage::Format_RGB32
        && layerRect.contains(viewRect.intersected(area));
    if (covered && !m_model.backdrop().enabled) {
        // The picture covers its area: only the bands around it need the background.
        const QRectF shown = viewRect.intersected(area);
        const QRectF all(QPointF(0, 0), size);
        painter.fillRect(QRectF(0, 0, size.width(), shown.top()), background);
        painter.fillRect(
            QRectF(0, shown.bottom(), size.width(), all.bottom() - shown.bottom()), background);
        painter.fillRect(QRectF(0, shown.top(), shown.left(), shown.height()), background);
        painter.fillRect(
            QRectF(shown.right(), shown.top(), all.right() - shown.right(), shown.height()),
            background);
    } else {
        painter.fillRect(QRectF(QPointF(0, 0), size), background);
    }
    if (m_model.backdrop().enabled) {
        // Only the surroundings of the frame, beneath the layers; the second call near the end
        // lays the rounded corners over the picture.
        drawBackdrop(painter, placement, false);
    } else {
        // A thin edge, so that a white capture does not melt into a light canvas.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        // A pen of width 0 is one device pixel wide. With the rectangle moved out by one pixel at
        // the left and top, the edge lies just outside the picture, so the layers drawn next do
        // not cover it.
        painter.setPen(QPen(QColor(0, 0, 0, 70), 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(area.adjusted(-1.0 / ratio, -1.0 / ratio, 0, 0));
        painter.restore();
    }
    if (!display)
        drawSpinner(painter, f.rect);

    // The draft and the marks being moved, drawn in their pass over the layers.
    std::vector<Mark> movedEffects, movedOthers;
    // Effects sit beneath the other marks in the finished picture, so moved marks are split by
    // kind to be drawn in the matching pass.
    for (const Mark &mark : preview)
        (Tools::isEffect(mark.tool) ? movedEffects : movedOthers).push_back(mark);
    std::optional<Mark> draft = m_model.draft();
    // An unfinished crop is shown by drawCropShade(), not drawn as a mark.
    if (draft && draft->tool == Tool::crop)
        draft.reset();
    const QSize imageSize = base->size();
    const bool effectDraft = (draft && Tools::isEffect(draft->tool)) || !movedEffects.empty();
    // Makes the top left of area the origin, as the overlay is given only a size to draw into, and
    // cuts off what falls outside. The clip is translated too, since it is set after the move.
    const auto inArea = [&](const std::function<void()> &draw) {
        painter.save();
        painter.translate(area.topLeft());
        painter.setClipRect(
            viewRect.intersected(area).translated(-area.topLeft()), Qt::IntersectClip);
        draw();
        painter.restore();
    };
    // With no effect in motion one copy of merged will do. With one, the two layers go down apart,
    // so that the effect lies on the picture but stays below the other marks.
    if (effectDraft) {
        painter.drawImage(layerRect.topLeft(), m_layers.under());
        inArea([&] {
            // Pieces of moved marks belong to their old place: placeholders until remade.
            MarksOverlay { movedEffects,
                draft && Tools::isEffect(draft->tool) ? draft : std::nullopt, {}, imageSize }
                .drawEffects(painter, area.size());
        });
        if (!m_layers.over().isNull())
            painter.drawImage(layerRect.topLeft(), m_layers.over());
    } else {
        painter.drawImage(layerRect.topLeft(), m_layers.merged());
    }
    const bool drawnDraft = draft && !Tools::isEffect(draft->tool);
    if (drawnDraft || !movedOthers.empty()) {
        inArea([&] {
            MarksOverlay { movedOthers, drawnDraft ? draft : std::nullopt, {}, imageSize }
                .drawMarks(painter, area.size());
        });
    }
    if (m_model.backdrop().enabled)
        drawBackdrop(painter, placement, true);
    drawCropShade(painter, f);
    drawSelection(painter, f);
    painter.restore();
}

// The frame is the crop or the whole picture, and outer is that plus padding. For a frame of 2000
// x 1000 and padding 0.1, pad is 200, outer 2400 x 1400 and reduce 0.5, so the background is made
// around a blank of 1000 x 500 and then stretched to outer.
void EditorCanvas::drawBackdrop(QPainter &painter, const Placement &p, bool corners)
{
    const Backdrop &b = m_model.backdrop();
    const QSizeF picture(m_model.base()->size());
    const QRectF framed = m_model.history().state.crop.value_or(QRectF(QPointF(0, 0), picture));
    if (framed.isEmpty())
        return;
    const double pad = std::round(std::max(framed.width(), framed.height()) * b.padding);
    const QRectF outer = framed.adjusted(-pad, -pad, pad, pad);
    // Gradient and shadow are smooth: made once at a modest size and stretched.
    constexpr double longest = 1200;
    const double reduce = std::min(1.0, longest / std::max(outer.width(), outer.height()));
    const QSize small(std::max(1, int(std::lround(framed.width() * reduce))),
        std::max(1, int(std::lround(framed.height() * reduce))));
    // Names what the background image is made from, so that a repaint, a scroll or a zoom reuses
    // it. A new setting that alters the background has to be added here, or changing it would not
    // show.
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6x%7")
                            .arg(b.style)
                            .arg(b.padding)
                            .arg(b.corner)
                            .arg(b.shadow)
                            .arg(pad)
                            .arg(small.width())
                            .arg(small.height());
    if (m_backdrop.key != key) {
        QImage blank(small, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::white);
        m_backdrop.image = Render::beautify(blank, b).value_or(QImage());
        // Kept for a failed result too, so that a null image is not tried again at each repaint.
        m_backdrop.key = key;
    }
    if (m_backdrop.image.isNull())
        return;
    const QRectF target = p.fit.toView(outer);
    const QRectF frame = p.fit.toView(framed);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (corners) {
        // Only the rounded-off corners of the frame, over the picture.
        QPainterPath outside;
        outside.addRect(frame);
        outside = outside.subtracted(
            Surface::roundedRect(frame, std::min(frame.width(), frame.height()) * b.corner));
        painter.setClipPath(outside, Qt::IntersectClip);
    } else {
        QPainterPath around;
        around.addRect(target);
        QPainterPath hole;
        hole.addRect(frame);
        painter.setClipPath(around.subtracted(hole), Qt::IntersectClip);
    }
    painter.drawImage(target, m_backdrop.image);
    painter.restore();
}

void EditorCanvas::drawSelection(QPainter &painter, const CanvasGeometry::Fit &fit) const
{
    if (m_band) {
        painter.save();
        QColor fill = accent(*this);
        painter.setPen(QPen(fill, 1));
        fill.setAlphaF(0.15f);
        painter.setBrush(fill);
        painter.drawRect(QRectF(m_band->start, m_band->now).normalized());
        painter.restore();
    }
    const auto &selection = m_model.selection();
    if (selection.empty())
        return;
    const MarksOverlay shown = overlay();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor color = accent(*this);
    QPen outline(color, 1, Qt::DashLine);
    for (const Mark &mark : shown.marks) {
        if (!listed(selection, mark.id))
            continue;
        QRectF box = MarkEdit::bounds(mark, measureText);
        if (mark.tool == Tool::spotlight)
            box = mark.rect();
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(fit.toView(box).adjusted(-2, -2, 2, 2));
        // handleAt() finds handles only for a single selected mark, so they are drawn only then.
        if (selection.size() != 1)
            continue;
        painter.setPen(QPen(color, 1.5));
        painter.setBrush(Qt::white);
        for (const auto &[handle, at] : MarkEdit::handles(mark)) {
            const QPointF centre = fit.toView(at);
            painter.drawRect(QRectF(
                centre - QPointF(handleSize / 2, handleSize / 2), QSizeF(handleSize, handleSize)));
        }
    }
    painter.restore();
}

// The tolerance grows as the picture shrinks: at a scale of 0.5, five points are ten picture
// pixels. The floor keeps a scale of 0 from dividing by zero.
double EditorCanvas::slack() const
{
    return slackPoints / std::max(1e-6, fit().scale);
}

std::optional<MarkEdit::Handle> EditorCanvas::handleAt(QPointF view) const
{
    const auto &selection = m_model.selection();
    if (selection.size() != 1)
        return std::nullopt;
    const CanvasGeometry::Fit f = fit();
    for (const Mark &mark : m_model.history().state.marks) {
        if (mark.id != selection.front())
            continue;
        for (const auto &[handle, at] : MarkEdit::handles(mark)) {
            const QPointF d = f.toView(at) - view;
            if (std::abs(d.x()) <= handleSize && std::abs(d.y()) <= handleSize)
                return handle;
        }
    }
    return std::nullopt;
}

// A press is tried against the handles first, then the marks, and otherwise starts a band. Handles
// go first because they may lie over another mark, which would then take the press.
void EditorCanvas::pressSelecting(QMouseEvent *event)
{
    const CanvasGeometry::Fit f = fit();
    const QPointF at = f.fromView(event->position());
    const auto &marks = m_model.history().state.marks;
    if (const auto handle = handleAt(event->position())) {
        for (const Mark &mark : marks) {
            if (mark.id == m_model.selection().front())
                m_grab = Grab { at, handle, { mark } };
        }
        return;
    }
    const auto index = MarkEdit::topmost(marks, at, slack(), measureText);
    const bool adding = event->modifiers() & Qt::ShiftModifier;
    if (!index) {
        // On no mark: a rubber band picks up every mark it touches (Shift adds them).
        if (!adding)
            m_model.select({});
        // The selection is read after the select() above: with Shift the band adds to what was
        // chosen, without it the band starts from nothing.
        m_band = Band { event->position(), event->position(), m_model.selection() };
        update();
        return;
    }
    const QUuid id = marks[*index].id;
    std::vector<QUuid> selection = m_model.selection();
    if (adding) {
        if (listed(selection, id))
            std::erase(selection, id);
        else
            selection.push_back(id);
        m_model.select(std::move(selection));
        return;
    }
    // A press on a mark already chosen keeps the whole selection, so a group can be moved by any
    // of its marks.
    if (!listed(selection, id))
        m_model.select({ id });
    Grab grab { at, std::nullopt, {} };
    for (const Mark &mark : marks) {
        if (listed(m_model.selection(), mark.id))
            grab.originals.push_back(mark);
    }
    m_grab = std::move(grab);
}

void EditorCanvas::dragBand(QPointF now)
{
    if (!m_band)
        return;
    m_band->now = now;
    const CanvasGeometry::Fit f = fit();
    const QRectF area = QRectF(f.fromView(m_band->start), f.fromView(now)).normalized();
    // Starts from the selection at the press each time, not from the latest one, so marks that the
    // band has left again are dropped.
    std::vector<QUuid> picked = m_band->before;
    for (const Mark &mark : m_model.history().state.marks) {
        const QRectF box
            = mark.tool == Tool::spotlight ? mark.rect() : MarkEdit::bounds(mark, measureText);
        // QRectF::intersects() is false for a rectangle without width or height. Widened by half a
        // pixel each way, a flat box at y 50 reaches from 49.5 to 50.5 and can be picked. A band
        // that has not moved has no size itself and picks nothing.
        if (box.normalized().adjusted(-0.5, -0.5, 0.5, 0.5).intersects(area)
            && !listed(picked, mark.id))
            picked.push_back(mark.id);
    }
    if (picked != m_model.selection())
        m_model.select(std::move(picked));
    update();
}

// Each step is worked out from the originals copied at the press, so nothing adds up: a pointer 30
// to the right of the start and then 20 to the right moves the marks by 30, then by 20, not by 50.
// The result goes to the model as a preview only.
void EditorCanvas::dragSelection(QPointF now)
{
    if (!m_grab || !m_model.base())
        return;
    const QSizeF picture(m_model.base()->size());
    const QPointF at = fit().fromView(now);
    std::vector<Mark> changed;
    if (m_grab->handle) {
        changed.push_back(
            MarkEdit::resized(m_grab->originals.front(), *m_grab->handle, at, picture));
    } else {
        const QPointF delta = at - m_grab->start;
        for (const Mark &mark : m_grab->originals)
            changed.push_back(MarkEdit::moved(mark, delta, picture));
    }
    m_model.setPreview(std::move(changed));
}

// Opens a typing field over a text mark, and returns false for an id that is gone or not a text.
// placed says that the mark was just put down by a click: cancelling then keeps what was typed,
// while for an older mark it drops the change.
bool EditorCanvas::editText(const QUuid &id, bool placed)
{
    const auto &marks = m_model.history().state.marks;
    const auto at = std::find_if(marks.begin(), marks.end(),
        [&](const Mark &m) { return m.id == id && m.tool == Tool::text; });
    if (at == marks.end())
        return false;
    closeTextEditor(true);
    const CanvasGeometry::Fit f = fit();
    const double size = MarkEdit::textSize(*at) * f.scale;
    QFont font = this->font();
    font.setBold(true);
    // Measured in the view: a mark of size 40 at scale 0.5 is 20 here and gets a 16 pixel font.
    // The least is 8, so that typing stays readable when zoomed far out.
    font.setPixelSize(std::max(8, int(std::lround(size * 0.8))));
    const double width = std::max(120.0, MarkEdit::bounds(*at, measureText).width() * f.scale + 40);
    auto *editor = new MarkTextEditor(font, width, this);
    editor->setObjectName(QStringLiteral("markText"));
    editor->setAccessibleName(tr("Text of the mark"));
    editor->setAccessibleDescription(tr("Return ends the typing, Shift+Return starts a new line"));
    editor->setText(at->text);
    editor->move((f.toView(at->a) - QPointF(4, 4)).toPoint());
    m_textEditor = editor;
    m_textMark = id;
    m_textPlaced = placed;
    connect(editor, &MarkTextEditor::cancelled, this, [this] { closeTextEditor(m_textPlaced); });
    connect(editor, &MarkTextEditor::finished, this, [this] { closeTextEditor(true); });
    editor->show();
    editor->selectAll();
    editor->setFocus(Qt::OtherFocusReason);
    return true;
}

void EditorCanvas::closeTextEditor(bool keep)
{
    if (!m_textEditor)
        return;
    MarkTextEditor *editor = m_textEditor;
    m_textEditor.clear(); // before the edit: it may close the editor again
    editor->disconnect(this); // hiding it takes its focus away, which would end it again
    const QString text = editor->text();
    editor->hide();
    // Deleted later because this can run inside a signal of the editor itself, which must still
    // exist when the emission returns.
    editor->deleteLater();
    if (keep) {
        const auto &marks = m_model.history().state.marks;
        // The mark is looked up again, since it may have gone while the text was typed; unchanged
        // text makes no edit.
        const auto at = std::find_if(
            marks.begin(), marks.end(), [&](const Mark &m) { return m.id == m_textMark; });
        if (at != marks.end() && at->text != text)
            m_model.editText(m_textMark, text, m_textPlaced);
    }
    m_textPlaced = false;
    setFocus(Qt::OtherFocusReason);
}

// Ends one thing per press, in this order: typing, a drawing, a move, a draft left over, and last
// the selection. m_dragStart and m_grab are cleared so that the rest of that drag and its release
// have no effect on the model.
void EditorCanvas::escape()
{
    if (m_textEditor) {
        closeTextEditor(m_textPlaced);
    } else if (m_dragStart) {
        m_dragStart.reset();
        m_model.dropDraft();
    } else if (m_grab) {
        m_grab.reset();
        m_model.cancelPreview();
    } else if (m_model.draft()) {
        m_model.dropDraft();
    } else {
        m_model.select({});
    }
}

void EditorCanvas::drawPrompt(QPainter &painter, QSizeF size) const
{
    constexpr int symbolSize = 48;
    constexpr int spacing = 10;
    const QString text = tr("Take a screenshot or open a picture to start.");
    const double width = std::max(1.0, size.width() - 32);
    // Measured with the same width and flags as the drawing below, so that the height fits the
    // wrapped text. In a view 600 high with 20 of text, the total is 78 and the symbol starts at
    // 261.
    const QRectF textBox = painter.fontMetrics().boundingRect(
        QRect(0, 0, int(width), 10000), Qt::AlignHCenter | Qt::TextWordWrap, text);
    const double total = symbolSize + spacing + textBox.height();
    const double top = (size.height() - total) / 2;

    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    QPixmap symbol = Symbols::drawn(QStringLiteral("camera.viewfinder"))
                         .pixmap(QSize(symbolSize, symbolSize), ratio);
    {
        QPainter tint(&symbol);
        // SourceIn keeps the symbol's shape and replaces its colour. The block ends this painter
        // before the pixmap is drawn.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRect(QPoint(0, 0), symbol.size()), accent(*this));
    }
    painter.drawPixmap(QPointF((size.width() - symbolSize) / 2, top), symbol);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(
        QRectF((size.width() - width) / 2, top + symbolSize + spacing, width, textBox.height()),
        Qt::AlignHCenter | Qt::TextWordWrap, text);
}

void EditorCanvas::drawSpinner(QPainter &painter, const QRectF &fit) const
{
    constexpr double radius = 14;
    const QPointF centre = fit.isEmpty() ? QPointF(width() / 2.0, height() / 2.0) : fit.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor color = accent(*this);
    for (int i = 0; i < 12; ++i) {
        // The spokes fade behind the leading one.
        const int age = (m_spinnerStep - i + 12) % 12;
        // With m_spinnerStep at 3, spoke 3 has age 0 and full colour, spoke 2 has age 1 and 12/13
        // of it, and spoke 4 has age 11 and 2/13. The 12 added above keeps the remainder from
        // going negative.
        color.setAlphaF(float(1.0 - age / 13.0));
        painter.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
        const double angle = i * M_PI / 6;
        const QPointF along(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + along * radius * 0.5, centre + along * radius);
    }
    painter.restore();
}

void EditorCanvas::drawCropShade(QPainter &painter, const CanvasGeometry::Fit &fit) const
{
    std::optional<QRectF> crop;
    if (const auto &draft = m_model.draft(); draft && draft->tool == Tool::crop)
        crop = draft->rect();
    else
        crop = m_model.history().state.crop;
    if (!crop)
        return;

    const QRectF shown = fit.toView(*crop);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shade;
    // Under the odd-even rule the crop, lying inside both rectangles, counts twice and stays
    // clear, so only the rest of the picture is shaded.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(fit.rect);
    shade.addRect(shown);
    painter.fillPath(shade, QColor::fromRgbF(0.03f, 0.09f, 0.3f, 0.6f));

    constexpr double lineWidth = 1.5;
    QPen border(Qt::white, lineWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    border.setDashPattern({ 6 / lineWidth, 4 / lineWidth }); // in line widths: 6 on, 4 off
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(shown);
    painter.restore();
}

void EditorCanvas::mousePressEvent(QMouseEvent *event)
{
    // The middle button, or the left one with Space held, pans whatever the tool is, so this is
    // settled before selecting and drawing.
    const bool panning
        = event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && m_space);
    if (panning && m_model.base()) {
        m_pan = event->position();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !m_model.base()) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (m_textEditor)
        closeTextEditor(true);
    if (m_model.selecting()) {
        if (m_grab) { // the last release went elsewhere
            m_grab.reset();
            m_model.commitPreview();
        }
        pressSelecting(event);
        event->accept();
        return;
    }
    if (m_dragStart) // the last release went elsewhere: that drag is over
        m_model.finish();
    m_dragStart = event->position();
    drag(event->position()); // a press without motion already counts
    event->accept();
}

void EditorCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pan) {
        if (!(event->buttons() & (Qt::MiddleButton | Qt::LeftButton))) {
            m_pan.reset();
            return;
        }
        // The content follows the pointer: 10 to the right lowers the scroll by 10. m_pan then
        // moves on, so that each event counts just its own step.
        setScroll(scroll() - (event->position() - *m_pan));
        m_pan = event->position();
        event->accept();
        return;
    }
    if (m_grab) {
        if (!(event->buttons() & Qt::LeftButton)) { // the release went elsewhere
            m_grab.reset();
            m_model.commitPreview();
            return;
        }
        dragSelection(event->position());
        event->accept();
        return;
    }
    if (m_band) {
        if (!(event->buttons() & Qt::LeftButton)) { // the release went elsewhere
            m_band.reset();
            update();
            return;
        }
        dragBand(event->position());
        event->accept();
        return;
    }
    if (!m_dragStart) {
        if (m_model.selecting() && m_model.base() && !m_space) {
            const auto handle = handleAt(event->position());
            // topmost() yields an optional index, tested here for having a value, so a mark at
            // index 0 still counts as hit.
            const bool over = handle
                || MarkEdit::topmost(m_model.history().state.marks,
                    fit().fromView(event->position()), slack(), measureText);
            setCursor(handle ? Qt::SizeAllCursor : over ? Qt::OpenHandCursor : Qt::ArrowCursor);
        }
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) { // the release went elsewhere
        m_dragStart.reset();
        m_model.finish();
        return;
    }
    drag(event->position());
    event->accept();
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pan && (event->button() == Qt::MiddleButton || event->button() == Qt::LeftButton)) {
        m_pan.reset();
        setCursor(m_space ? Qt::OpenHandCursor
                          : (m_model.selecting() ? Qt::ArrowCursor : Qt::CrossCursor));
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && m_grab) {
        // The release can be at another place than the last move, so its position is applied
        // before the commit.
        dragSelection(event->position());
        m_grab.reset();
        m_model.commitPreview();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && m_band) {
        dragBand(event->position());
        m_band.reset();
        update();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !m_dragStart) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragStart.reset();
    // A text mark placed by this click is typed in place at once.
    const std::optional<QUuid> placing = m_model.draft() && m_model.draft()->tool == Tool::text
        ? std::optional<QUuid>(m_model.draft()->id)
        : std::nullopt;
    // The draft's id is taken above, before finish(). editText() then looks the mark up in the
    // state and opens nothing if it is not there.
    m_model.finish();
    if (placing)
        editText(*placing, true);
    event->accept();
}

void EditorCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_model.base() && m_model.selecting()) {
        const auto &marks = m_model.history().state.marks;
        const auto index
            = MarkEdit::topmost(marks, fit().fromView(event->position()), slack(), measureText);
        if (index && marks[*index].tool == Tool::text) {
            m_grab.reset();
            m_model.cancelPreview();
            editText(marks[*index].id);
            event->accept();
            return;
        }
    }
    // Qt sends a double click in place of the second press, so without this call the second of two
    // quick strokes would be lost.
    mousePressEvent(event); // otherwise a second press, as before
}

void EditorCanvas::wheelEvent(QWheelEvent *event)
{
    if (!m_model.base()) {
        QWidget::wheelEvent(event);
        return;
    }
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        if (angle.y() > 0)
            zoomIn(event->position());
        else if (angle.y() < 0)
            zoomOut(event->position());
        event->accept();
        return;
    }
    // Pixel deltas are used as they are when the device gives them; otherwise a wheel notch of 120
    // becomes 60 points.
    QPointF by = !event->pixelDelta().isNull() ? QPointF(event->pixelDelta())
                                               : QPointF(angle) / 120.0 * 60.0;
    if (event->modifiers() & Qt::ShiftModifier)
        by = QPointF(by.y(), by.x());
    setScroll(scroll() - by);
    event->accept();
}

void EditorCanvas::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        // A held key sends further presses as auto-repeat, and each would replace the closed hand
        // of a pan in progress.
        if (!event->isAutoRepeat() && m_model.base()) {
            m_space = true;
            setCursor(Qt::OpenHandCursor);
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        escape();
        event->accept();
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        m_model.deleteSelection();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void EditorCanvas::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_space = false;
        // Letting Space go does not end a pan; the release of the mouse button then sets the
        // cursor.
        if (!m_pan)
            setCursor(m_model.selecting() || !m_model.base() ? Qt::ArrowCursor : Qt::CrossCursor);
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void EditorCanvas::drag(QPointF now)
{
    const auto &base = m_model.base();
    if (!base || !m_dragStart)
        return;
    const QSizeF picture(base->size());
    const CanvasGeometry::Fit f = fit();
    // The start is kept in view points, and both ends are converted with the same fit. update()
    // here is the model's and not the widget's repaint, which follows when the model reports a
    // changed draft.
    m_model.update(CanvasGeometry::toPicture(*m_dragStart, f, picture),
        CanvasGeometry::toPicture(now, f, picture));
}
