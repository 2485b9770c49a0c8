#pragma once

#include "document/mark.h"

#include <QByteArray>
#include <QJsonObject>
#include <QRectF>

#include <optional>
#include <vector>

// One version of the edits made to a picture.
struct EditState
{
    std::vector<Mark> marks; // in commit order; later marks are drawn over earlier ones
    std::optional<QRectF> crop; // picture pixels, top-left origin; absent: not cropped

    bool operator==(const EditState &other) const;

    // {"marks": [...], "crop": [[x, y], [w, h]]}; "crop" only when present.
    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] QByteArray toJsonBytes() const;
    // Fails when "marks" is missing or any mark fails; a missing or null "crop" means no crop.
    [[nodiscard]] static std::optional<EditState> fromJson(const QJsonValue &value);
    [[nodiscard]] static std::optional<EditState> fromJsonBytes(const QByteArray &json);
};
