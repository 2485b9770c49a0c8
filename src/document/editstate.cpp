/*
 * Compares edit states and converts them to and from JSON. The byte writer joins the marks' own
 * bytes by hand, which puts "marks" before "crop" where a QJsonObject would sort them the other
 * way. Reading is all or nothing: fromJsonBytes parses the text and hands the object to fromJson,
 * which gives a complete state or none.
 */
#include "document/editstate.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

std::optional<std::pair<double, double>> pairFromJson(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    if (array.size() != 2 || !array[0].isDouble() || !array[1].isDouble())
        return std::nullopt;
    return std::pair { array[0].toDouble(), array[1].toDouble() };
}

} // namespace

bool EditState::operator==(const EditState &other) const
{
    if (marks != other.marks || crop.has_value() != other.crop.has_value())
        return false;
    // Both states have a crop or neither has, by the test above, so other.crop can be dereferenced
    // when this one is set.
    return !crop || sameRect(*crop, *other.crop);
}

QJsonObject EditState::toJson() const
{
    QJsonArray markArray;
    for (const Mark &mark : marks)
        markArray.append(mark.toJson());
    QJsonObject object { { QStringLiteral("marks"), markArray } };
    if (crop) {
        object.insert(QStringLiteral("crop"),
            QJsonArray { QJsonArray { crop->x(), crop->y() },
                QJsonArray { crop->width(), crop->height() } });
    }
    return object;
}

QByteArray EditState::toJsonBytes() const
{
    QByteArray out = "{\"marks\":[";
    for (size_t i = 0; i < marks.size(); ++i) {
        if (i > 0)
            out += ',';
        out += marks[i].toJsonBytes();
    }
    out += ']';
    if (crop) {
        // The crop's values come from toJson so that both writers agree on their form: a 300 x 200
        // crop at (10, 20) is added as ,"crop":[[10,20],[300,200]].
        const QJsonArray cropArray = toJson().value(QLatin1String("crop")).toArray();
        const QByteArray wrapped = QJsonDocument(cropArray).toJson(QJsonDocument::Compact);
        out += ",\"crop\":" + wrapped;
    }
    out += '}';
    return out;
}

std::optional<EditState> EditState::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue markValue = o.value(QLatin1String("marks"));
    if (!markValue.isArray())
        return std::nullopt;

    EditState state;
    const QJsonArray markArray = markValue.toArray();
    state.marks.reserve(markArray.size());
    for (const QJsonValue &m : markArray) {
        auto mark = Mark::fromJson(m);
        // One unreadable mark rejects the whole state rather than silently dropping an edit.
        if (!mark)
            return std::nullopt;
        state.marks.push_back(std::move(*mark));
    }

    const QJsonValue cropValue = o.value(QLatin1String("crop"));
    if (cropValue.isUndefined() || cropValue.isNull())
        return state;
    // A crop that is present must have the right shape; a malformed one is an error, not an
    // uncropped picture.
    if (!cropValue.isArray() || cropValue.toArray().size() != 2)
        return std::nullopt;
    const auto origin = pairFromJson(cropValue.toArray()[0]);
    const auto size = pairFromJson(cropValue.toArray()[1]);
    if (!origin || !size)
        return std::nullopt;
    state.crop = QRectF(origin->first, origin->second, size->first, size->second);
    return state;
}

std::optional<EditState> EditState::fromJsonBytes(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}
