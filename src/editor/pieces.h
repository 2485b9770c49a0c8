#pragma once

#include "document/editstate.h"

#include <QHash>
#include <QSet>
#include <QUuid>

namespace Pieces {

// The entries of `map` whose key is the id of a blur or pixelate mark of `state`.
template <typename Value>
[[nodiscard]] QHash<QUuid, Value> kept(const QHash<QUuid, Value> &map, const EditState &state)
{
    QSet<QUuid> effectIds;
    for (const Mark &mark : state.marks) {
        if (Tools::isEffect(mark.tool))
            effectIds.insert(mark.id);
    }
    QHash<QUuid, Value> result;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (effectIds.contains(it.key()))
            result.insert(it.key(), it.value());
    }
    return result;
}

} // namespace Pieces
