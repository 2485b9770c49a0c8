/*
 * Compares marks exactly and converts them to and from JSON. toJson supplies the values and
 * toJsonBytes reuses them, adding the fixed key order. For reading, fromJsonBytes parses and
 * passes the object to fromJson, which rejects the mark as a whole when a part is wrong. The small
 * readers return an optional, so that a malformed value is not mistaken for a real zero.
 */
#include "document/mark.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace {

QJsonArray pointJson(QPointF p)
{
    return QJsonArray { p.x(), p.y() };
}

std::optional<QPointF> pointFromJson(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    if (array.size() != 2 || !array[0].isDouble() || !array[1].isDouble())
        return std::nullopt;
    return QPointF(array[0].toDouble(), array[1].toDouble());
}

// Only the canonical 8-4-4-4-12 form, either case; QUuid alone would also take braces.
std::optional<QUuid> uuidFromJson(const QJsonValue &value)
{
    // Static, so that the pattern is built once and not for each mark read.
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!value.isString() || !form.match(value.toString()).hasMatch())
        return std::nullopt;
    return QUuid::fromString(value.toString());
}

std::optional<qint64> integerFromJson(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger gives the default for anything that is not a whole qint64: try two defaults.
    const qint64 first = value.toInteger(0);
    // For 7 the first call settles it. For 0 the second call gives 0 as well, so the zero is real.
    // For 2.5 the calls give their defaults, 0 and 1, and the value is refused.
    if (first != 0 || value.toInteger(1) == 0)
        return first;
    return std::nullopt;
}

} // namespace

bool Mark::operator==(const Mark &other) const
{
    // The point counts are compared before std::equal, which reads as many points from the other
    // mark as this one has.
    return id == other.id && tool == other.tool && samePoint(a, other.a) && samePoint(b, other.b)
        && text == other.text && colorHex == other.colorHex && width == other.width
        && number == other.number && points.size() == other.points.size()
        && std::equal(points.begin(), points.end(), other.points.begin(), samePoint);
}

QRectF Mark::rect() const
{
    // Works for a drag in any direction: a at (10, 40) and b at (4, 50) give origin (4, 40) and
    // size 6 x 10.
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()),
        std::abs(a.y() - b.y()));
}

QJsonObject Mark::toJson() const
{
    // QJsonObject keeps its keys sorted; toJsonBytes writes them in the documented order.
    QJsonArray pointArray;
    for (QPointF p : points)
        pointArray.append(pointJson(p));
    // toJsonBytes looks these values up by name. A key added here must also go into its order
    // list, or it will not appear in the bytes.
    return QJsonObject {
        { QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper() },
        { QStringLiteral("tool"), Tools::rawValue(tool) },
        { QStringLiteral("a"), pointJson(a) },
        { QStringLiteral("b"), pointJson(b) },
        { QStringLiteral("text"), text },
        { QStringLiteral("colorHex"), colorHex },
        { QStringLiteral("width"), width },
        { QStringLiteral("number"), number },
        { QStringLiteral("points"), pointArray },
    };
}

namespace {

// QJsonDocument takes an object or an array as its root, so numbers and strings need a detour to
// be written with Qt's own formatting and escaping.
QByteArray compact(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    // Wrap a bare value in an array and peel the brackets off again.
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    // Drops the first and last byte: the number 6 is written as [6] and comes back as 6, and a
    // point [[1,2]] comes back as [1,2].
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

QByteArray Mark::toJsonBytes() const
{
    // Written by hand so that the nine keys come out in their fixed order.
    static const char *const order[]
        = { "id", "tool", "a", "b", "text", "colorHex", "width", "number", "points" };
    const QJsonObject object = toJson();
    QByteArray out = "{";
    for (const char *key : order) {
        // Just the opening brace is there before the first key, so that key gets no comma in
        // front.
        if (out.size() > 1)
            out += ',';
        out += compact(QJsonValue(QString::fromLatin1(key)));
        out += ':';
        out += compact(object.value(QLatin1String(key)));
    }
    out += '}';
    return out;
}

std::optional<Mark> Mark::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // The values are all fetched first and judged together below. A missing key gives an undefined
    // value, which fails the type tests just as a wrong type does.
    const auto id = uuidFromJson(o.value(QLatin1String("id")));
    const QJsonValue toolValue = o.value(QLatin1String("tool"));
    const auto tool
        = toolValue.isString() ? Tools::fromRawValue(toolValue.toString()) : std::nullopt;
    const auto a = pointFromJson(o.value(QLatin1String("a")));
    const auto b = pointFromJson(o.value(QLatin1String("b")));
    const QJsonValue text = o.value(QLatin1String("text"));
    const QJsonValue colorHex = o.value(QLatin1String("colorHex"));
    const QJsonValue width = o.value(QLatin1String("width"));
    const auto number = integerFromJson(o.value(QLatin1String("number")));
    const QJsonValue pointsValue = o.value(QLatin1String("points"));
    if (!id || !tool || !a || !b || !text.isString() || !colorHex.isString() || !width.isDouble()
        || !number || !pointsValue.isArray())
        return std::nullopt;

    Mark mark;
    mark.id = *id;
    mark.tool = *tool;
    mark.a = *a;
    mark.b = *b;
    mark.text = text.toString();
    mark.colorHex = colorHex.toString();
    mark.width = width.toDouble();
    mark.number = *number;
    const QJsonArray pointArray = pointsValue.toArray();
    mark.points.reserve(pointArray.size());
    for (const QJsonValue &p : pointArray) {
        const auto point = pointFromJson(p);
        // A single bad point rejects the mark; skipping it would join its neighbours and change
        // the stroke.
        if (!point)
            return std::nullopt;
        mark.points.push_back(*point);
    }
    return mark;
}

std::optional<Mark> Mark::fromJsonBytes(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Text that parses but has an array at its root is refused too.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}
