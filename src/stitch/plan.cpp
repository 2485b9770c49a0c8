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

// A name read as a sequence of tokens: each run of decimal digits (any script's) is one number
// token, every other code point is a token of its own, compared case-folded. Numbers rank among
// characters as the digit zero does, whatever script their digits come from, so that each pair
// of tokens compares the same way however the names around them differ: comparing the token
// sequences lexicographically is then a strict weak order.
class Tokens
{
public:
    explicit Tokens(QStringView s)
        : m_s(s)
    { }

    [[nodiscard]] bool atEnd() const { return m_at >= m_s.size(); }

    // The next token: a code point (case-folded), or a number's significant digits.
    struct Token
    {
        char32_t rank = 0; // the folded code point, or U+0030 for a number
        bool number = false;
        std::u32string digits; // digit values of a number, without leading zeros
    };

    Token next()
    {
        Token t;
        const char32_t c = take();
        if (!QChar::isDigit(c)) {
            t.rank = QChar::toCaseFolded(c);
            return t;
        }
        t.number = true;
        t.rank = U'0';
        t.digits.push_back(char32_t(QChar::digitValue(c)));
        while (!atEnd()) {
            const qsizetype mark = m_at;
            const char32_t d = take();
            if (!QChar::isDigit(d)) {
                m_at = mark;
                break;
            }
            t.digits.push_back(char32_t(QChar::digitValue(d)));
        }
        const auto first = t.digits.find_first_not_of(char32_t(0));
        t.digits.erase(0, first == std::u32string::npos ? t.digits.size() : first);
        return t;
    }

private:
    char32_t take()
    {
        const QChar c = m_s[m_at++];
        if (c.isHighSurrogate() && m_at < m_s.size() && m_s[m_at].isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_s[m_at++]);
        return c.unicode();
    }

    QStringView m_s;
    qsizetype m_at = 0;
};

int compareTokens(const Tokens::Token &x, const Tokens::Token &y)
{
    if (x.rank != y.rank)
        return x.rank < y.rank ? -1 : 1;
    if (!x.number) // then neither is
        return 0;
    // By value: without leading zeros, the longer number is larger, then digit by digit.
    if (x.digits.size() != y.digits.size())
        return x.digits.size() < y.digits.size() ? -1 : 1;
    const int c = x.digits.compare(y.digits);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

int compareNames(QStringView a, QStringView b)
{
    Tokens x(a);
    Tokens y(b);
    while (!x.atEnd() && !y.atEnd()) {
        if (const int c = compareTokens(x.next(), y.next()); c != 0)
            return c;
    }
    if (!x.atEnd() || !y.atEnd())
        return x.atEnd() ? -1 : 1;
    // Equal apart from case or leading zeros: the plain order decides, so that only equal names
    // compare equal.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace Stitch
