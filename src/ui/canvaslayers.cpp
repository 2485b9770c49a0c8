#include "ui/canvaslayers.h"

#include "document/markedit.h"
#include "render/surface.h"
#include "ui/marksoverlay.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Whether every pixel of a premultiplied ARGB32 picture is fully opaque.
bool opaque(const QImage &image)
{
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) != 255)
                return false;
        }
    }
    return true;
}

double measureText(const QString &text, double size)
{
    return Surface::textWidth(text, size);
}

// The zoomed picture is held whole up to this many device pixels past the visible part;
// beyond, the layers hold the visible part and a margin.
constexpr double wholeFactor = 1.6;
// Fewer marks than this are drawn at once at a new zoom: quicker than a stand-in.
constexpr size_t standInMarks = 16;

QImage blankLayer(QSize size, qreal ratio)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The threads that draw marks in the background. The painting thread hands its larger scaling
// and conversion passes to Qt's own threads and waits for them; were the background drawing as
// urgent as those, a frame would wait for the cores it takes. Its threads run at a lower
// priority instead: they take what the frame leaves and all of an idle machine. A pool of its
// own keeps the lowered priority off the application's shared threads.
QThreadPool &drawingPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        // Owned by the application, so that it is done with before Qt is torn down.
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(2); // a zoom's marks and the whole picture's at once
    }
    return *pool;
}

QImage drawnInBackground(const std::function<QImage()> &draw)
{
    // Niceness is per thread on Linux; 10 still leaves the drawing a share on a busy machine.
    constexpr int backgroundNice = 10;
    thread_local bool lowered = false;
    if (!lowered) {
        setpriority(PRIO_PROCESS, id_t(gettid()), backgroundNice);
        lowered = true;
    }
    return draw();
}

} // namespace

CanvasLayers::CanvasLayers()
{
    QObject::connect(&m_watcher, &QFutureWatcher<QImage>::finished, [this] { drawn(); });
    QObject::connect(&m_fittedWatcher, &QFutureWatcher<QImage>::finished, [this] { fitted(); });
    QObject::connect(&m_wholeWatcher, &QFutureWatcher<QImage>::finished, [this] {
        if (!m_wholeRunning)
            return;
        m_wholeOver = { std::move(m_wholeRunning->marks), m_wholeRunning->zoomed, 1,
            m_wholeWatcher.result() };
        m_wholeRunning.reset();
        if (m_wholeNext) {
            const WholeAsk next = std::move(*m_wholeNext);
            m_wholeNext.reset();
            if (!wholeOverFits(next.marks))
                drawWhole(next.marks, next.zoomed, next.imageSize);
        }
    });
}

// A drawing still running finishes on its own copies and is dropped.
CanvasLayers::~CanvasLayers() = default;

QRect CanvasLayers::windowFor(QSize zoomed, qreal ratio, QRect visible) const
{
    const QRect all(QPoint(0, 0), zoomed);
    if (visible.isEmpty()
        || double(zoomed.width()) * zoomed.height()
            <= wholeFactor * visible.width() * visible.height())
        return all;
    const bool sameZoom = m_layers.zoomed == zoomed && m_layers.ratio == ratio;
    if (sameZoom && m_layers.window.contains(visible))
        return m_layers.window;
    // The first frame at a new zoom holds only what is seen; once it scrolls, a margin around
    // it so that the next frames are copies.
    if (sameZoom) {
        return visible
            .adjusted(-visible.width() / 4, -visible.height() / 2, visible.width() / 4,
                visible.height() / 2)
            .intersected(all);
    }
    return visible;
}

void CanvasLayers::prepare(const Scene &scene, QSize zoomed, qreal ratio, QRect visible)
{
    const QRect window = windowFor(zoomed, ratio, visible);
    const bool sameZoom = m_layers.zoomed == zoomed && m_layers.ratio == ratio;
    if (!sameZoom || m_layers.window != window) {
        const Layers &last = m_layers;
        if (last.window == QRect(QPoint(0, 0), last.zoomed) && last.overValid && !last.standIn)
            m_wholeOver = { std::move(m_layers.overMarks), last.zoomed, last.ratio,
                std::move(m_layers.over) };
        m_layers = Layers();
        m_layers.window = window;
        m_keptOver.clear();
    }
    m_layers.zoomed = zoomed;
    m_layers.ratio = ratio;

    Layers &l = m_layers;
    const QImage &base = scene.base;
    const QSize imageSize = base.size();
    const QSize device = window.size();
    const QSizeF area = QSizeF(zoomed) / ratio; // the whole zoomed picture, points
    const QPointF shift = -QPointF(window.topLeft()) / ratio;
    const auto blank = [&] { return blankLayer(device, ratio); };
    const auto paintOn = [&](QImage &image, const std::function<void(QPainter &)> &draw) {
        QPainter painter(&image);
        painter.translate(shift);
        draw(painter);
    };

    // The marks held: those touching the window.
    const bool whole = window == QRect(QPoint(0, 0), zoomed);
    const double devicePerPixel
        = imageSize.width() > 0 ? double(zoomed.width()) / imageSize.width() : 1;
    // A pixel of slack for the rounding of the zoomed size.
    const QRectF windowInPicture
        = QRectF(QPointF(window.topLeft()) / devicePerPixel, QSizeF(window.size()) / devicePerPixel)
              .adjusted(-1, -1, 1, 1);
    std::vector<Mark> effects, others;
    for (const Mark &mark : scene.marks) {
        if (!whole && !MarkEdit::bounds(mark, measureText).intersects(windowInPicture))
            continue;
        (Tools::isEffect(mark.tool) ? effects : others).push_back(mark);
    }

    // The picture is taken from the display copy unless the zoom asks for more pixels than
    // it has; the first pixels of a picture being prepared are not there yet.
    const auto &display = scene.display;
    const bool sharp
        = display && display->width() < zoomed.width() && display->cacheKey() != base.cacheKey();
    const QImage *source = display ? (sharp ? &base : &*display) : nullptr;
    const qint64 displayKey = source ? source->cacheKey() : 0;
    if (display && m_opaqueKey != display->cacheKey()) {
        m_opaque = opaque(*display);
        m_opaqueKey = display->cacheKey();
    }
    if (source && l.shownKey != displayKey)
        makeShown(&native(*source), displayKey);

    const Render::Pieces &pieces = scene.pieces;
    std::vector<qint64> pieceKeys;
    pieceKeys.reserve(effects.size());
    for (const Mark &mark : effects) {
        const auto found = pieces.constFind(mark.id);
        pieceKeys.push_back(found == pieces.constEnd() ? -1 : found->cacheKey());
    }
    if (l.under.isNull() || l.underDisplay != displayKey || l.underEffects != effects
        || l.underPieces != pieceKeys) {
        l.underDisplay = displayKey;
        l.underEffects = effects;
        l.underPieces = std::move(pieceKeys);
        l.underPieceImages = pieces;
        l.imageSize = imageSize;
        makeUnder();
    }

    const bool extends = l.overValid && l.overMarks.size() <= others.size()
        && std::equal(l.overMarks.begin(), l.overMarks.end(), others.begin());
    if (!extends) {
        keepOver();
        l.standIn = false;
        const auto kept = std::find_if(m_keptOver.begin(), m_keptOver.end(),
            [&](const KeptOver &k) { return k.marks == others; });
        if (kept != m_keptOver.end()) { // back to a list drawn a moment ago
            l.over = kept->over;
            l.overMarks = others;
        } else if (whole && m_wholeOver.zoomed == zoomed && m_wholeOver.ratio == ratio
            && wholeOverFits(scene.marks)) { // back to the whole picture at that zoom
            l.over = m_wholeOver.over;
            l.overMarks = others;
        } else if (others.size() >= standInMarks && wholeOverFits(scene.marks)) {
            l.over = standIn(window, zoomed);
            l.overMarks = others;
            l.standIn = true;
            request({ zoomed, ratio, window, imageSize, others });
        } else {
            l.over = QImage(); // made when there is a mark to draw
            l.overMarks.clear();
        }
        l.overValid = true;
        l.mergedStale = true;
    }
    if (l.overMarks.size() < others.size()) {
        keepOver();
        const std::vector<Mark> added(others.begin() + qsizetype(l.overMarks.size()), others.end());
        if (l.over.isNull())
            l.over = blank();
        paintOn(l.over, [&](QPainter &painter) {
            MarksOverlay { added, std::nullopt, {}, imageSize }.drawMarks(painter, area);
        });
        // Merged is made again from under and over: marks drawn straight onto it would blend
        // their translucent edges with other roundings than over on under has.
        l.mergedStale = true;
        l.overMarks = others;
    }
    // While a part is held, the whole picture's marks are kept for the next zoom step too.
    if (!whole && !l.standIn && others.size() >= standInMarks) {
        if (!m_wholeRunning && !wholeOverFits(scene.marks))
            drawWhole(scene.marks, zoomed, imageSize);
        else if (m_wholeRunning && !(m_wholeNext && m_wholeNext->marks == scene.marks))
            m_wholeNext = WholeAsk { scene.marks, zoomed, imageSize };
    }
}

bool CanvasLayers::wholeOverFits(const std::vector<Mark> &marks) const
{
    if (m_wholeOver.marks.empty())
        return false;
    auto kept = m_wholeOver.marks.begin();
    for (const Mark &mark : marks) {
        if (Tools::isEffect(mark.tool))
            continue;
        if (kept == m_wholeOver.marks.end() || !(*kept == mark))
            return false;
        ++kept;
    }
    return kept == m_wholeOver.marks.end();
}

QImage CanvasLayers::standIn(QRect window, QSize zoomed) const
{
    if (m_wholeOver.over.isNull())
        return blankLayer(window.size(), m_layers.ratio);
    // Shown for a frame or two until the marks are drawn at this zoom: the quickest scaling
    // does, and it covers every pixel.
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const double sx = double(m_wholeOver.zoomed.width()) / zoomed.width();
        const double sy = double(m_wholeOver.zoomed.height()) / zoomed.height();
        const QRectF from(
            window.x() * sx, window.y() * sy, window.width() * sx, window.height() * sy);
        QImage whole = m_wholeOver.over;
        whole.setDevicePixelRatio(1);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(window.size())), whole, from);
    }
    image.setDevicePixelRatio(m_layers.ratio);
    return image;
}

QImage CanvasLayers::drawOver(const Job &job)
{
    QImage image = blankLayer(job.window.size(), job.ratio);
    QPainter painter(&image);
    painter.translate(-QPointF(job.window.topLeft()) / job.ratio);
    MarksOverlay { job.marks, std::nullopt, {}, job.imageSize }.drawMarks(
        painter, QSizeF(job.zoomed) / job.ratio);
    return image;
}

void CanvasLayers::drawWhole(const std::vector<Mark> &marks, QSize zoomed, QSize imageSize)
{
    // Enough pixels for a stand-in of a frame or two, few enough to draw quickly.
    constexpr double pixels = 2.5e6;
    const double reduce
        = std::min(1.0, std::sqrt(pixels / (double(zoomed.width()) * zoomed.height())));
    const QSize size(std::max(1, int(std::lround(zoomed.width() * reduce))),
        std::max(1, int(std::lround(zoomed.height() * reduce))));
    Job job { size, 1, QRect(QPoint(0, 0), size), imageSize, {} };
    for (const Mark &mark : marks) {
        if (!Tools::isEffect(mark.tool))
            job.marks.push_back(mark);
    }
    m_wholeRunning = job;
    m_wholeWatcher.setFuture(QtConcurrent::run(&drawingPool(),
        [job = std::move(job)] { return drawnInBackground([&] { return drawOver(job); }); }));
}

void CanvasLayers::request(Job job)
{
    if (m_running) { // one drawing at a time; only the newest request waits
        m_wanted = std::move(job);
        return;
    }
    m_running = job;
    m_watcher.setFuture(QtConcurrent::run(&drawingPool(),
        [job = std::move(job)] { return drawnInBackground([&] { return drawOver(job); }); }));
}

void CanvasLayers::drawn()
{
    if (!m_running)
        return;
    const Job done = std::move(*m_running);
    m_running.reset();
    Layers &l = m_layers;
    const bool current
        = l.standIn && done.zoomed == l.zoomed && done.ratio == l.ratio && done.window == l.window;
    if (current && done.marks == l.overMarks) {
        l.over = m_watcher.result();
        l.standIn = false;
        l.mergedStale = true;
        if (m_wanted && m_wanted->zoomed == l.zoomed && m_wanted->ratio == l.ratio
            && m_wanted->window == l.window && m_wanted->marks == l.overMarks)
            m_wanted.reset(); // what it would draw is in
    }
    if (m_wanted) {
        Job next = std::move(*m_wanted);
        m_wanted.reset();
        request(std::move(next));
    } else if (l.standIn) { // the marks changed meanwhile
        request({ l.zoomed, l.ratio, l.window, done.imageSize, l.overMarks });
    }
    if (settled() && m_onSettled)
        m_onSettled();
}

void CanvasLayers::makeShown(const QImage *source, qint64 key)
{
    Layers &l = m_layers;
    const QRect window = l.window;
    const QSize device = window.size();
    l.shownStandIn = false;
    if (window == QRect(QPoint(0, 0), l.zoomed)) {
        if (m_fitted.key == key && !m_fitted.image.isNull() && m_fitted.image.size() != device
            && source->size() != device) {
            // The picture as last fitted stands in, scaled quickly, while it is scaled well to
            // this size on another thread: the smooth scaling of a large picture takes longer
            // than a frame.
            l.shown = QImage(device, m_fitted.image.format());
            {
                QPainter painter(&l.shown);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                QImage last = m_fitted.image;
                last.setDevicePixelRatio(1);
                painter.drawImage(QRect(QPoint(0, 0), device), last);
            }
            l.shownStandIn = true;
            if (!m_fittedRunning || m_fittedRunning->size != device)
                scaleFitted(*source, device);
            l.shown.setDevicePixelRatio(l.ratio);
            l.shownKey = key;
            return;
        }
        if (m_fitted.key != key || m_fitted.image.size() != device) {
            m_fitted.image = (source->size() == device
                    ? *source
                    : source->scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))
                                 .convertToFormat(m_opaque ? QImage::Format_RGB32
                                                           : QImage::Format_ARGB32_Premultiplied);
            m_fitted.key = key;
        }
        l.shown = m_fitted.image;
    } else {
        // Only the window: the source's pixels under it, scaled on the way. They cover it all;
        // a picture with see-through pixels is drawn on transparent as it is.
        l.shown
            = QImage(device, m_opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        if (!m_opaque)
            l.shown.fill(Qt::transparent);
        QPainter painter(&l.shown);
        if (m_opaque)
            painter.setCompositionMode(QPainter::CompositionMode_Source);
        const double zoom = double(l.zoomed.width()) / source->width();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom < 2);
        const double sx = double(source->width()) / l.zoomed.width();
        const double sy = double(source->height()) / l.zoomed.height();
        const QRectF from(
            window.x() * sx, window.y() * sy, window.width() * sx, window.height() * sy);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(device)), *source, from);
    }
    l.shown.setDevicePixelRatio(l.ratio);
    l.shownKey = key;
}

void CanvasLayers::makeUnder()
{
    Layers &l = m_layers;
    const bool source = l.underDisplay != 0; // the picture is there to show
    const bool covered = source && l.shown.format() == QImage::Format_RGB32;
    // Shares the pixels of `shown` until an effect is painted onto it.
    l.under = covered ? l.shown : blankLayer(l.window.size(), l.ratio);
    if ((source && !covered) || !l.underEffects.empty()) {
        const QPointF shift = -QPointF(l.window.topLeft()) / l.ratio;
        QPainter painter(&l.under);
        painter.translate(shift);
        if (source && !covered)
            painter.drawImage(-shift, l.shown);
        MarksOverlay { l.underEffects, std::nullopt, l.underPieceImages, l.imageSize }.drawEffects(
            painter, QSizeF(l.zoomed) / l.ratio);
    }
    l.mergedStale = true;
}

void CanvasLayers::fitted()
{
    if (!m_fittedRunning)
        return;
    const FittedJob done = *m_fittedRunning;
    m_fittedRunning.reset();
    if (m_fitted.key != done.key) // another picture since
        return;
    m_fitted.image = m_fittedWatcher.result();
    Layers &l = m_layers;
    if (!l.shownStandIn || l.shownKey != done.key)
        return;
    if (l.window.size() != done.size) { // the size changed meanwhile
        scaleFitted(done.source, l.window.size());
        return;
    }
    l.shown = m_fitted.image;
    l.shown.setDevicePixelRatio(l.ratio);
    l.shownStandIn = false;
    makeUnder();
    if (settled() && m_onSettled)
        m_onSettled();
}

void CanvasLayers::scaleFitted(const QImage &source, QSize device)
{
    if (m_fittedRunning)
        return; // started again for the size then shown once it is done
    const QImage::Format format
        = m_opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    m_fittedRunning = FittedJob { m_fitted.key, device, source };
    // Started once the frame is done: the scaling is spread over Qt's own threads, where the
    // frame's own scaling would queue behind it.
    QTimer::singleShot(0, &m_fittedWatcher, [this, source, device, format] {
        m_fittedWatcher.setFuture(QtConcurrent::run(&drawingPool(), [source, device, format] {
            return drawnInBackground([&] {
                return source.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(format);
            });
        }));
    });
}

const QImage &CanvasLayers::native(const QImage &source)
{
    // Scaling and drawing from a picture in another format convert every pixel on the way, on
    // every zoom step and new size: it is converted once instead, unless it is very large.
    constexpr qint64 largest = qint64(1) << 24;
    if (source.format() == QImage::Format_RGB32
        || source.format() == QImage::Format_ARGB32_Premultiplied
        || qint64(source.width()) * source.height() > largest)
        return source;
    const QImage::Format format
        = m_opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    const auto found = std::find_if(m_native.begin(), m_native.end(),
        [&](const Native &n) { return n.key == source.cacheKey() && n.image.format() == format; });
    if (found != m_native.end())
        return found->image;
    // The display copy and, zoomed in past it, the picture itself.
    constexpr size_t kept = 2;
    if (m_native.size() >= kept)
        m_native.pop_back();
    // An opaque picture is shown opaque: scaled, it is then already in the format shown.
    m_native.insert(m_native.begin(), Native { source.cacheKey(), source.convertToFormat(format) });
    return m_native.front().image;
}

const QImage &CanvasLayers::merged()
{
    Layers &l = m_layers;
    if (l.mergedStale) {
        // Shares the pixels of `under` while there is no other mark.
        l.merged = l.under;
        if (!l.overMarks.empty()) {
            QPainter merge(&l.merged);
            merge.drawImage(QPointF(0, 0), l.over);
        }
        l.mergedStale = false;
    }
    return l.merged;
}

void CanvasLayers::keepOver()
{
    const Layers &l = m_layers;
    if (!l.overValid || l.overMarks.empty() || l.standIn)
        return;
    std::erase_if(m_keptOver, [&](const KeptOver &k) { return k.marks == l.overMarks; });
    m_keptOver.insert(m_keptOver.begin(), KeptOver { l.overMarks, l.over });
    constexpr size_t kept = 3;
    if (m_keptOver.size() > kept)
        m_keptOver.resize(kept);
}
