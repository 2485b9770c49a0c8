// The join's file-name comparison must be a strict weak order on every string: the bytes are
// split into three names (UTF-16 code units, lone surrogates included) and the order properties
// checked on them.
#include "stitch/plan.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    QString names[3];
    int which = 0;
    for (size_t i = 0; i + 1 < size && which < 3; i += 2) {
        const char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
        if (unit == 0xffff) { // separator
            ++which;
            continue;
        }
        names[which] += QChar(unit);
    }
    const auto cmp = [](const QString &a, const QString &b) { return Stitch::compareNames(a, b); };
    for (const QString &a : names) {
        if (cmp(a, a) != 0)
            std::abort(); // irreflexive
        for (const QString &b : names) {
            const int ab = cmp(a, b);
            if (ab != -cmp(b, a) || (ab == 0) != (a == b) || ab < -1 || ab > 1)
                std::abort(); // antisymmetric, ties only between equal names
            for (const QString &c : names) {
                if (ab < 0 && cmp(b, c) < 0 && !(cmp(a, c) < 0))
                    std::abort(); // transitive
            }
        }
    }
    return 0;
}
