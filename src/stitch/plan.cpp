#include "stitch/plan.h"

namespace Stitch {

std::vector<Piece> plan(
    const std::vector<int> &heights, const std::vector<std::optional<Seam>> &seams)
{
    std::vector<Piece> pieces;
    if (heights.empty())
        return pieces;
    pieces.push_back({ 0, 0, heights[0] });
    for (size_t k = 1; k < heights.size(); ++k) {
        const int height = heights[k];
        int start = 0;
        if (k - 1 < seams.size() && seams[k - 1]) {
            const Seam seam = *seams[k - 1];
            Piece &previous = pieces.back();
            if (previous.from < seam.upper) {
                previous.to = std::min(seam.upper, previous.to);
                start = seam.lower;
            } else {
                // This cut lies above where the previous strip already starts (its own seam was
                // lower down): drop that strip and continue from the same screen line.
                start = seam.lower + (previous.from - seam.upper);
                previous.to = previous.from;
            }
            start = std::clamp(start, 0, std::max(height, 0));
        }
        pieces.push_back({ int(k), start, height });
    }
    std::erase_if(pieces, [](const Piece &p) { return p.from >= p.to; });
    return pieces;
}

namespace {

// A run of digits, or of anything else, starting at i.
QStringView chunk(QStringView s, qsizetype i)
{
    const bool digits = s[i].isDigit();
    qsizetype j = i + 1;
    while (j < s.size() && s[j].isDigit() == digits)
        ++j;
    return s.mid(i, j - i);
}

// Digit runs by value: without leading zeros, the longer run is larger, then digit by digit.
int compareNumbers(QStringView a, QStringView b)
{
    auto significant = [](QStringView s) {
        qsizetype i = 0;
        while (i + 1 < s.size() && s[i].digitValue() == 0)
            ++i;
        return s.mid(i);
    };
    const QStringView x = significant(a);
    const QStringView y = significant(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    for (qsizetype i = 0; i < x.size(); ++i) {
        const int dx = x[i].digitValue();
        const int dy = y[i].digitValue();
        if (dx != dy)
            return dx < dy ? -1 : 1;
    }
    return 0;
}

} // namespace

int compareNames(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView x = chunk(a, i);
        const QStringView y = chunk(b, j);
        int c = 0;
        if (x[0].isDigit() && y[0].isDigit())
            c = compareNumbers(x, y);
        else
            c = x.compare(y, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0 ? -1 : 1;
        i += x.size();
        j += y.size();
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Equal apart from case or leading zeros: fall back to the plain order so that the
    // comparison stays a total order.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace Stitch
