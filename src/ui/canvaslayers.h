#pragma once

#include "document/mark.h"
#include "render/compose.h"

#include <QFutureWatcher>
#include <QImage>
#include <QRect>

#include <functional>
#include <optional>
#include <vector>

// Pictures of the zoomed picture with its committed marks, kept so that a redraw copies what
// has not changed instead of drawing it again. They cover the part of the zoomed picture that is
// shown and a margin around it (all of it when it is small enough), in device pixels, and each
// is remade only when what it shows changes:
//  - shown: the display picture (or the picture itself past the display's resolution) scaled
//    once;
//  - under: that picture with the blur and pixelate marks;
//  - over: the other marks, on transparent; a mark added at the end is drawn onto it instead of
//    drawing them all again;
//  - merged: under and over in one.
// A frame of a drag is then one copy and the draft, or, for a blur or pixelate draft that must
// stay under the marks as in the finished picture, under, the draft, then over. No widget is
// involved: the canvas hands in what it shows and copies the layers out.
//
// Drawing many marks again at a new zoom or size takes longer than a frame. The whole picture's
// marks as last drawn (at the fitted zoom, or at a modest size on another thread while only a
// part is held), scaled, stand in for over while the marks are drawn at the new zoom on another
// thread; once that drawing is in, the layers are what they would have been had they been
// drawn at once. The same holds for the picture at a new fitted size: the picture as last
// fitted stands in, scaled quickly, until it is scaled well on another thread.
class CanvasLayers
{
public:
    CanvasLayers();
    ~CanvasLayers();
    CanvasLayers(const CanvasLayers &) = delete;
    CanvasLayers &operator=(const CanvasLayers &) = delete;

    // What the layers show.
    struct Scene
    {
        const QImage &base; // the picture
        const std::optional<QImage> &display; // its display copy; none while it is being made
        const Render::Pieces &pieces; // finished blur and pixelate pieces by mark id
        const std::vector<Mark> &marks; // the marks to hold, in order (marks being moved left out)
    };

    // Brings the layers up to date for the whole picture zoomed to `zoomed` device pixels at
    // `ratio` device pixels per point, of which `visible` (inside (0, 0, zoomed)) is in view.
    void prepare(const Scene &scene, QSize zoomed, qreal ratio, QRect visible);

    // The part of the zoomed picture the layers hold, device pixels inside (0, 0, zoomed).
    [[nodiscard]] QRect window() const { return m_layers.window; }
    // The picture with its blur and pixelate marks; opaque (RGB32) when the picture is.
    [[nodiscard]] const QImage &under() const { return m_layers.under; }
    // The other marks on transparent; null while there is none.
    [[nodiscard]] const QImage &over() const { return m_layers.over; }
    // Under with over drawn on it.
    [[nodiscard]] const QImage &merged();
    // Whether over shows the marks as drawn at this zoom (not a scaled stand-in).
    [[nodiscard]] bool settled() const { return !m_layers.standIn && !m_layers.shownStandIn; }
    // Whether marks are being drawn on another thread.
    [[nodiscard]] bool drawing() const { return m_running || m_wholeRunning || m_fittedRunning; }
    // Called on this thread when the marks drawn on another thread are in.
    void setOnSettled(std::function<void()> onSettled) { m_onSettled = std::move(onSettled); }

private:
    struct Layers
    {
        QSize zoomed; // the whole picture at this zoom, device pixels
        QRect window; // the part the layers hold, inside (0, 0, zoomed)
        qreal ratio = 0;
        QImage shown;
        qint64 shownKey = 0;
        bool shownStandIn = false; // shown is the picture as last fitted, scaled quickly
        Render::Pieces underPieceImages;
        QSize imageSize;
        QImage under;
        qint64 underDisplay = 0;
        std::vector<Mark> underEffects;
        std::vector<qint64> underPieces;
        QImage over; // null while there is no mark
        std::vector<Mark> overMarks;
        bool overValid = false;
        QImage merged;
        bool mergedStale = true;
        bool standIn = false; // over is a scaled stand-in, the real one is being drawn
    };
    [[nodiscard]] QRect windowFor(QSize zoomed, qreal ratio, QRect visible) const;
    void makeShown(const QImage *source, qint64 key);
    void keepOver();
    // Marks drawn into a window of the zoomed picture on another thread.
    struct Job
    {
        QSize zoomed;
        qreal ratio = 0;
        QRect window;
        QSize imageSize;
        std::vector<Mark> marks;
    };
    [[nodiscard]] static QImage drawOver(const Job &job);
    [[nodiscard]] QImage standIn(QRect window, QSize zoomed) const;
    // Whether the whole-picture drawing shows the marks other than effects of `marks`.
    [[nodiscard]] bool wholeOverFits(const std::vector<Mark> &marks) const;
    void request(Job job);
    void drawn();
    // Draws the whole picture's marks at a modest size on another thread, for stand-ins.
    void drawWhole(const std::vector<Mark> &marks, QSize zoomed, QSize imageSize);

    Layers m_layers;
    // The marks over the whole zoomed picture as last drawn, for stand-ins at other zooms.
    struct WholeOver
    {
        std::vector<Mark> marks; // the marks drawn (no effects)
        QSize zoomed;
        qreal ratio = 0;
        QImage over;
    };
    WholeOver m_wholeOver;
    QFutureWatcher<QImage> m_watcher;
    std::optional<Job> m_running; // being drawn
    std::optional<Job> m_wanted; // to draw once the running one is done
    QFutureWatcher<QImage> m_wholeWatcher;
    std::optional<Job> m_wholeRunning;
    // Marks that changed while the whole picture's were being drawn: drawn next.
    struct WholeAsk
    {
        std::vector<Mark> marks;
        QSize zoomed, imageSize;
    };
    std::optional<WholeAsk> m_wholeNext;
    std::function<void()> m_onSettled;
    // Over layers of the last few mark lists, so that an undo or redo back to one of them is a
    // copy, not a redraw of every mark. Emptied when the layers are made anew.
    struct KeptOver
    {
        std::vector<Mark> marks;
        QImage over;
    };
    std::vector<KeptOver> m_keptOver;
    // The whole picture as last scaled to fit, kept across zoom changes: back to the fitted
    // zoom is then a copy.
    struct Fitted
    {
        qint64 key = 0;
        QImage image;
    };
    Fitted m_fitted;
    // The picture being scaled to fit on another thread.
    struct FittedJob
    {
        qint64 key = 0;
        QSize size;
        QImage source;
    };
    std::optional<FittedJob> m_fittedRunning;
    QFutureWatcher<QImage> m_fittedWatcher;
    void scaleFitted(const QImage &source, QSize device);
    void fitted();
    void makeUnder();
    // The pictures shown, in the format the layers draw from, by the cache key of the original.
    struct Native
    {
        qint64 key = 0;
        QImage image;
    };
    std::vector<Native> m_native;
    [[nodiscard]] const QImage &native(const QImage &source);
    qint64 m_opaqueKey = 0;
    bool m_opaque = false;
};
