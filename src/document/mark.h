#pragma once

#include "document/tool.h"

#include <QByteArray>
#include <QJsonObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// One annotation on a picture. Every point and length is in picture pixels, origin top-left,
// y down. Marks never refer to pictures: blur and pixelate pieces are kept apart by `id`.
struct Mark
{
    QUuid id;
    Tool tool = Tool::arrow;
    QPointF a;
    QPointF b;
    QString text;
    QString colorHex; // "RRGGBB", upper case, no prefix
    double width = 6;
    qint64 number = 0; // step number of a step mark, else 0
    std::vector<QPointF> points; // the stroke of a pen mark, else empty

    // Field by field and exact: coordinates compare as doubles (no fuzzy comparison), and a
    // width that is not a number never equals anything.
    bool operator==(const Mark &other) const;

    // The rectangle spanned by a and b: origin at the smaller coordinates, size |a - b|.
    [[nodiscard]] QRectF rect() const;

    // The nine keys in order: id (upper-case canonical UUID), tool, a, b, text, colorHex, width,
    // number, points; points as [x, y].
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] QByteArray toJsonBytes() const;
    // Fails on a missing key, a wrong type, a malformed UUID or an unknown tool; extra keys are
    // ignored.
    [[nodiscard]] static std::optional<Mark> fromJson(const QJsonValue &value);
    [[nodiscard]] static std::optional<Mark> fromJsonBytes(const QByteArray &json);
};

// Exact comparisons for the geometry of marks and crops (Qt's own operators are fuzzy).
[[nodiscard]] inline bool samePoint(QPointF p, QPointF q)
{
    return p.x() == q.x() && p.y() == q.y();
}
[[nodiscard]] inline bool sameRect(const QRectF &r, const QRectF &s)
{
    return r.x() == s.x() && r.y() == s.y() && r.width() == s.width() && r.height() == s.height();
}
