#include "ui/pinner.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// One pinned picture: a small utility window above the others that never takes the focus,
// moved by dragging anywhere in it and resized only in its own proportions.
class PinnedPanel : public QWidget
{
public:
    PinnedPanel(const QImage &image, QSizeF size)
        : QWidget(nullptr,
            Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTitleHint
                | Qt::WindowCloseButtonHint)
        , m_image(image)
        , m_aspect(size.width() / size.height())
    {
        setObjectName(QStringLiteral("pinnedPanel"));
        setWindowTitle(QCoreApplication::translate("PinnedPanel", "Pinned screenshot"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::NoFocus);
        setMinimumSize(40, 40);
        setCursor(Qt::OpenHandCursor);
        m_fix.setSingleShot(true);
        m_fix.setInterval(0);
        QObject::connect(&m_fix, &QTimer::timeout, this, [this] { keepAspect(); });
    }

    [[nodiscard]] double aspect() const { return m_aspect; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        if (m_image.isNull())
            return;
        const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target(
            QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, m_image);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && windowHandle())
            windowHandle()->startSystemMove();
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_last = event->oldSize();
        // Corrected once the window system has finished this resize.
        m_fix.start();
    }

private:
    void keepAspect()
    {
        const QSize now = size();
        const int wanted = int(std::lround(now.width() / m_aspect));
        if (std::abs(wanted - now.height()) <= 1)
            return;
        // Follow the side the user moved more.
        const bool byWidth = !m_last.isValid()
            || std::abs(now.width() - m_last.width()) >= std::abs(now.height() - m_last.height());
        if (byWidth)
            resize(now.width(), wanted);
        else
            resize(int(std::lround(now.height() * m_aspect)), now.height());
    }

    QImage m_image;
    double m_aspect;
    QSize m_last;
    QTimer m_fix;
};

} // namespace

Pinner::~Pinner()
{
    closeAll();
}

QSizeF Pinner::panelSize(QSizeF pixels, double scale, const QRectF &visible)
{
    const double s = std::isfinite(scale) ? std::max(scale, 1.0) : 1.0;
    const double w = std::max(pixels.width() / s, 1.0);
    const double h = std::max(pixels.height() / s, 1.0);
    const double a = 0.4 * visible.width() / w;
    const double b = 0.5 * visible.height() / h;
    if (a < 1 || b < 1) {
        const double k = std::min(a, b);
        return { std::max(w * k, 120.0), std::max(h * k, 80.0) };
    }
    return { std::max(w, 120.0), std::max(h, 80.0) };
}

QRectF Pinner::panelFrame(QSizeF size, const QRectF &visible)
{
    return { QPointF(visible.right() - size.width() - 40, visible.top() + 40), size };
}

void Pinner::pin(const QImage &image, double scale)
{
    if (image.isNull())
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1200, 800);
    const QSizeF size = panelSize(QSizeF(image.size()), scale, visible);
    const QRect frame = panelFrame(size, visible).toRect();

    auto *panel = new PinnedPanel(image, size);
    panel->setGeometry(frame);
    panel->show();
    panel->raise();

    // Panels the user closed have deleted themselves; those closed but not yet deleted stay
    // listed, so that closeAll() frees them even when the event loop ends first.
    m_panels.removeIf([](const QPointer<QWidget> &p) { return p.isNull(); });
    m_panels.append(panel);
}

QList<QWidget *> Pinner::panels() const
{
    QList<QWidget *> result;
    for (const QPointer<QWidget> &panel : m_panels) {
        if (panel && panel->isVisible())
            result.append(panel);
    }
    return result;
}

void Pinner::closeAll()
{
    // Freed at once rather than by a later deferred delete, which would not come once the event
    // loop has ended.
    const QList<QPointer<QWidget>> panels = std::exchange(m_panels, {});
    for (const QPointer<QWidget> &panel : panels)
        delete panel.data();
}
