#include "ui/editorcanvas.h"

#include "editor/editormodel.h"
#include "ui/symbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Whether every pixel of a premultiplied ARGB32 picture is fully opaque.
bool opaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 255)
                return false;
        }
    }
    return true;
}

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
    setAttribute(Qt::WA_OpaquePaintEvent); // paint() covers every pixel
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
    const QBrush background = palette().brush(QPalette::Window);
    const auto &base = m_model.base();
    if (!base) {
        painter.fillRect(QRectF(QPointF(0, 0), size), background);
        drawPrompt(painter, size);
        return;
    }
    const CanvasGeometry::Fit f = CanvasGeometry::fit(QSizeF(base->size()), size);
    const auto &display = m_model.display();
    if (f.rect.isEmpty()) {
        painter.fillRect(QRectF(QPointF(0, 0), size), background);
        if (!display)
            drawSpinner(painter, f.rect);
        drawCropShade(painter, f);
        return;
    }

    // The layers are drawn on whole device pixels, so that they are plain copies.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QSize device(std::max(1, int(std::lround(f.rect.width() * ratio))),
        std::max(1, int(std::lround(f.rect.height() * ratio))));
    const QRectF area(
        QPointF(std::round(f.rect.x() * ratio), std::round(f.rect.y() * ratio)) / ratio,
        QSizeF(device) / ratio);

    const MarksOverlay all = overlay();
    std::vector<Mark> effects, others;
    for (const Mark &mark : all.marks)
        (Tools::isEffect(mark.tool) ? effects : others).push_back(mark);
    prepareLayers(display, device, ratio, area.size(), effects, others);

    if (m_layers.under.format() == QImage::Format_RGB32) {
        // The picture covers its area: only the letterbox bands need the background.
        const QRectF whole(QPointF(0, 0), size);
        painter.fillRect(QRectF(0, 0, size.width(), area.top()), background);
        painter.fillRect(
            QRectF(0, area.bottom(), size.width(), whole.bottom() - area.bottom()), background);
        painter.fillRect(QRectF(0, area.top(), area.left(), area.height()), background);
        painter.fillRect(
            QRectF(area.right(), area.top(), whole.right() - area.right(), area.height()),
            background);
    } else {
        painter.fillRect(QRectF(QPointF(0, 0), size), background);
    }
    if (!display)
        drawSpinner(painter, f.rect);

    // The draft alone, drawn in its pass.
    MarksOverlay draft { {}, all.draft, all.pieces, all.imageSize };
    const Tool draftTool = all.draft ? all.draft->tool : Tool::crop;
    if (draftTool == Tool::crop)
        draft.draft.reset();
    const auto inArea = [&](const std::function<void()> &draw) {
        painter.save();
        painter.translate(area.topLeft());
        painter.setClipRect(QRectF(QPointF(0, 0), area.size()), Qt::IntersectClip);
        draw();
        painter.restore();
    };
    if (Tools::isEffect(draftTool)) {
        painter.drawImage(area.topLeft(), m_layers.under);
        inArea([&] { draft.drawEffects(painter, area.size()); });
        painter.drawImage(area.topLeft(), m_layers.over);
    } else {
        if (m_layers.mergedStale) {
            // Shares the pixels of `under` while there is no other mark.
            m_layers.merged = m_layers.under;
            if (!m_layers.overMarks.empty()) {
                QPainter merge(&m_layers.merged);
                merge.drawImage(QPointF(0, 0), m_layers.over);
            }
            m_layers.mergedStale = false;
        }
        painter.drawImage(area.topLeft(), m_layers.merged);
        if (draft.draft)
            inArea([&] { draft.drawMarks(painter, area.size()); });
    }
    drawCropShade(painter, f);
}

void EditorCanvas::prepareLayers(const std::optional<QImage> &display, QSize device, qreal ratio,
    QSizeF area, const std::vector<Mark> &effects, const std::vector<Mark> &others)
{
    Layers &l = m_layers;
    const QSize imageSize = m_model.base()->size();
    if (l.device != device || l.ratio != ratio) {
        l = Layers();
        l.device = device;
        l.ratio = ratio;
    }
    const auto blank = [&] {
        QImage image(device, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        return image;
    };

    const qint64 displayKey = display ? display->cacheKey() : 0;
    if (display && l.shownKey != displayKey) {
        l.shown = (display->size() == device
                ? *display
                : display->scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Screenshots are opaque: without alpha every later copy of it is a plain one.
        if (opaque(l.shown))
            l.shown.convertTo(QImage::Format_RGB32);
        l.shown.setDevicePixelRatio(ratio);
        l.shownKey = displayKey;
    }

    const Render::Pieces &pieces = m_model.pieces();
    std::vector<qint64> pieceKeys;
    pieceKeys.reserve(effects.size());
    for (const Mark &mark : effects) {
        const auto found = pieces.constFind(mark.id);
        pieceKeys.push_back(found == pieces.constEnd() ? -1 : found->cacheKey());
    }
    if (l.under.isNull() || l.underDisplay != displayKey || l.underEffects != effects
        || l.underPieces != pieceKeys) {
        const bool covered = display && l.shown.format() == QImage::Format_RGB32;
        // Shares the pixels of `shown` until an effect is painted onto it.
        l.under = covered ? l.shown : blank();
        if ((display && !covered) || !effects.empty()) {
            QPainter painter(&l.under);
            if (display && !covered)
                painter.drawImage(QPointF(0, 0), l.shown);
            MarksOverlay { effects, std::nullopt, pieces, imageSize }.drawEffects(painter, area);
        }
        l.underDisplay = displayKey;
        l.underEffects = effects;
        l.underPieces = std::move(pieceKeys);
        l.mergedStale = true;
    }

    const bool extends = l.overValid && l.overMarks.size() <= others.size()
        && std::equal(l.overMarks.begin(), l.overMarks.end(), others.begin());
    if (!extends) {
        l.over = QImage(); // made when there is a mark to draw
        l.overMarks.clear();
        l.overValid = true;
        l.mergedStale = true;
    }
    if (l.overMarks.size() < others.size()) {
        const std::vector<Mark> added(others.begin() + qsizetype(l.overMarks.size()), others.end());
        if (l.over.isNull())
            l.over = blank();
        {
            QPainter painter(&l.over);
            MarksOverlay { added, std::nullopt, {}, imageSize }.drawMarks(painter, area);
        }
        if (!l.mergedStale) { // the new marks go onto the merged picture as well
            QPainter painter(&l.merged);
            MarksOverlay { added, std::nullopt, {}, imageSize }.drawMarks(painter, area);
        }
        l.overMarks = others;
    }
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
