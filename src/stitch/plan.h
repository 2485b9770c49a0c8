#pragma once

#include "stitch/overlap.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace Stitch {

// One horizontal strip of the long picture: rows from ... to - 1 of picture `index` (counted
// among the pictures that loaded), in that picture scaled to the join's common width.
struct Piece
{
    int index = 0;
    int from = 0;
    int to = 0;
    bool operator==(const Piece &) const = default;
};

// The strips of the long picture for pictures of `heights` rows (at the common width) and one
// optional seam per neighbouring pair (seams[k] joins picture k and k + 1; a missing entry or
// nothing stacks the pair). Empty strips are left out.
[[nodiscard]] std::vector<Piece> plan(
    const std::vector<int> &heights, const std::vector<std::optional<Seam>> &seams);

// Compares file names the way a file browser lists them: case-insensitive, with runs of digits
// (of any script) compared by their numeric value ("shot 2" before "Shot 10"); names equal that
// way compare by plain code units. Negative, zero or positive; a strict weak order on all strings,
// so it may drive a sort.
[[nodiscard]] int compareNames(QStringView a, QStringView b);

// `items` sorted oldest first by date(item) (std::optional<QDateTime>; a missing date counts as
// the most distant past), equal dates by compareNames of name(item) (QString); stable.
template <typename T, typename DateOf, typename NameOf>
[[nodiscard]] std::vector<T> ordered(std::vector<T> items, DateOf date, NameOf name)
{
    struct Key
    {
        std::optional<QDateTime> date;
        QString name;
    };
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (const T &item : items)
        keys.push_back({ date(item), name(item) });
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Key &ka = keys[a];
        const Key &kb = keys[b];
        if (ka.date != kb.date)
            return !ka.date || (kb.date && *ka.date < *kb.date);
        return compareNames(ka.name, kb.name) < 0;
    });
    std::vector<T> out;
    out.reserve(items.size());
    for (const size_t i : order)
        out.push_back(std::move(items[i]));
    return out;
}

} // namespace Stitch
