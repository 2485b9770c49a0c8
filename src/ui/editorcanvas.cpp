#include "ui/editorcanvas.h"

#include "editor/editormodel.h"
#include "ui/symbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QColor accent(const QWidget &widget)
{
    return widget.palette().color(QPalette::Highlight);
}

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
    m_spinner.setInterval(80);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerStep = (m_spinnerStep + 1) % 12;
        update();
    });
    connect(&m_model, &EditorModel::changed, this,
        [this](EditorModel::Field field) { changed(int(field)); });
    followSpinner();
}

void EditorCanvas::changed(int field)
{
    switch (EditorModel::Field(field)) {
    case EditorModel::Field::base:
    case EditorModel::Field::display:
        setCursor(m_model.base() ? Qt::CrossCursor : Qt::ArrowCursor);
        followSpinner();
        update();
        break;
    case EditorModel::Field::history:
    case EditorModel::Field::draft:
    case EditorModel::Field::pieces:
        update();
        break;
    default:
        break;
    }
}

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
    followSpinner();
}

void EditorCanvas::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_dragStart) { // no release will come
        m_dragStart.reset();
        m_model.finish();
    }
    followSpinner();
}

CanvasGeometry::Fit EditorCanvas::fit() const
{
    const auto &base = m_model.base();
    return CanvasGeometry::fit(base ? QSizeF(base->size()) : QSizeF(), QSizeF(size()));
}

MarksOverlay EditorCanvas::overlay() const
{
    const auto &base = m_model.base();
    return { m_model.history().state.marks, m_model.draft(), m_model.pieces(),
        base ? base->size() : QSize() };
}

void EditorCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QSizeF(size()));
}

void EditorCanvas::paint(QPainter &painter, QSizeF size)
{
    const auto &base = m_model.base();
    if (!base) {
        drawPrompt(painter, size);
        return;
    }
    const CanvasGeometry::Fit f = CanvasGeometry::fit(QSizeF(base->size()), size);
    if (const auto &display = m_model.display())
        drawPicture(painter, *display, f.rect);
    else
        drawSpinner(painter, f.rect);

    if (!f.rect.isEmpty()) {
        painter.save();
        painter.translate(f.rect.topLeft());
        painter.setClipRect(QRectF(QPointF(0, 0), f.rect.size()), Qt::IntersectClip);
        overlay().draw(painter, f.rect.size());
        painter.restore();
    }
    drawCropShade(painter, f);
}

void EditorCanvas::drawPrompt(QPainter &painter, QSizeF size) const
{
    constexpr int symbolSize = 48;
    constexpr int spacing = 10;
    const QString text = tr("Take a screenshot or open a picture to start.");
    const double width = std::max(1.0, size.width() - 32);
    const QRectF textBox = painter.fontMetrics().boundingRect(
        QRect(0, 0, int(width), 10000), Qt::AlignHCenter | Qt::TextWordWrap, text);
    const double total = symbolSize + spacing + textBox.height();
    const double top = (size.height() - total) / 2;

    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    QPixmap symbol = Symbols::drawn(QStringLiteral("camera.viewfinder"))
                         .pixmap(QSize(symbolSize, symbolSize), ratio);
    {
        QPainter tint(&symbol);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRect(QPoint(0, 0), symbol.size()), accent(*this));
    }
    painter.drawPixmap(QPointF((size.width() - symbolSize) / 2, top), symbol);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(
        QRectF((size.width() - width) / 2, top + symbolSize + spacing, width, textBox.height()),
        Qt::AlignHCenter | Qt::TextWordWrap, text);
}

void EditorCanvas::drawPicture(QPainter &painter, const QImage &display, const QRectF &fit)
{
    if (fit.isEmpty() || display.isNull())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QSize device(std::max(1, int(std::lround(fit.width() * ratio))),
        std::max(1, int(std::lround(fit.height() * ratio))));
    if (m_shownKey != display.cacheKey() || m_shown.size() != device
        || m_shown.devicePixelRatio() != ratio) {
        m_shown = display.size() == device
            ? display.convertToFormat(QImage::Format_ARGB32_Premultiplied)
            : display.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_shown.setDevicePixelRatio(ratio);
        m_shownKey = display.cacheKey();
    }
    painter.drawImage(fit, m_shown);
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
    if (event->button() != Qt::LeftButton || !m_model.base()) {
        QWidget::mousePressEvent(event);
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
    if (!m_dragStart) {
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
    if (event->button() != Qt::LeftButton || !m_dragStart) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragStart.reset();
    m_model.finish();
    event->accept();
}

void EditorCanvas::drag(QPointF now)
{
    const auto &base = m_model.base();
    if (!base || !m_dragStart)
        return;
    const QSizeF picture(base->size());
    const CanvasGeometry::Fit f = fit();
    m_model.update(CanvasGeometry::toPicture(*m_dragStart, f, picture),
        CanvasGeometry::toPicture(now, f, picture));
}
