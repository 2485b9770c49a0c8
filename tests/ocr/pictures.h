#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <ostream>

// Lets test failures show strings as text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// Pictures drawn for the text-recognition tests and the bench.
namespace Pictures {

// Text drawn the way text marks and the demo page draw it: "Liberation Sans" bold at `size`
// pixels, laid out as one line with its top-left corner about `at` (baseline 0.8 x size below),
// filled, then outlined in white 3 % of the size wide.
void markText(QImage &picture, const QString &text, QPointF at, qreal size, const QColor &fill);

// Plain anti-aliased text as applications draw it: "Liberation Sans" regular, baseline at `at`.
void plainText(QImage &picture, const QString &text, QPointF at, int size, const QColor &colour,
    const QString &family = QStringLiteral("Liberation Sans"));

// A page like the demo's: a blue header band with the title, five dark body lines, a green
// button with white text, all bold with a white outline, on a pale page; `size` 1600 x 1000.
QImage orderPage();
// Its lines in reading order.
QStringList orderPageLines();

} // namespace Pictures
