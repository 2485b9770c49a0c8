/*
 * Keeps the canvas's zoom apart from the text being typed. showZoom() stores it in m_zoom and
 * leaves the text alone while the field has the focus; Return parses the text and emits
 * zoomTyped(). Typing never sets m_zoom itself: the new value has to come back through showZoom(),
 * and until then the field falls back to the old one.
 */
#include "ui/zoomfield.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

#include <cmath>

ZoomField::ZoomField(QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("zoom"));
    setAccessibleName(tr("Zoom"));
    setToolTip(tr("Zoom: click to type one (25 % to 800 %)"));
    setAlignment(Qt::AlignCenter);
    setMaxLength(8);
    setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("8888 %")) + 16);
    QLineEdit::setText(text(m_zoom));
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (const auto zoom = parse(QLineEdit::text()))
            Q_EMIT zoomTyped(*zoom);
        // Shows the new zoom if a slot has called showZoom() by now; otherwise, and after unusable
        // text, the old one.
        QLineEdit::setText(text(m_zoom));
        selectAll();
    });
}

void ZoomField::showZoom(double zoom)
{
    m_zoom = zoom;
    if (!hasFocus())
        QLineEdit::setText(text(zoom));
}

std::optional<double> ZoomField::parse(const QString &typed)
{
    QString number = typed.trimmed();
    if (number.endsWith(u'%'))
        number.chop(1);
    bool ok = false;
    const double percent = number.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(percent) || !(percent > 0))
        return std::nullopt;
    return percent / 100;
}

QString ZoomField::text(double zoom)
{
    // Rounded to nearest: 1.254 gives lround(125.4), shown as "125 %".
    return QStringLiteral("%1 %").arg(std::lround(zoom * 100));
}

void ZoomField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // After the click has placed the cursor: all of it, so that typing replaces it.
    QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

void ZoomField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    QLineEdit::setText(text(m_zoom));
}

void ZoomField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        QLineEdit::setText(text(m_zoom));
        clearFocus();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
