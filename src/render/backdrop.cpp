/*
 * Maps a style id to its gradient or plain colours through a fixed table that is built on the
 * first call and then shared by reference.
 */
#include "render/backdrop.h"

const std::vector<Backdrop::Style> &Backdrop::styles()
{
    static const std::vector<Style> table = {
        { QStringLiteral("ocean"), QStringLiteral("Ocean"),
            { QStringLiteral("1E3C72"), QStringLiteral("2A5298") } },
        { QStringLiteral("sunset"), QStringLiteral("Sunset"),
            { QStringLiteral("F7797D"), QStringLiteral("FBD786") } },
        { QStringLiteral("mint"), QStringLiteral("Mint"),
            { QStringLiteral("11998E"), QStringLiteral("38EF7D") } },
        { QStringLiteral("violet"), QStringLiteral("Violet"),
            { QStringLiteral("654EA3"), QStringLiteral("EAAFC8") } },
        { QStringLiteral("night"), QStringLiteral("Night"),
            { QStringLiteral("0F2027"), QStringLiteral("2C5364") } },
        { QStringLiteral("white"), QStringLiteral("White"), { QStringLiteral("FFFFFF") } },
        { QStringLiteral("navy"), QStringLiteral("Navy"), { QStringLiteral("0B1F4D") } },
    };
    return table;
}

QStringList Backdrop::colors() const
{
    for (const Style &s : styles()) {
        // The match is exact and case-sensitive: "mint" gives 11998E and 38EF7D, "Mint" the
        // fallback.
        if (s.id == style)
            return s.colors;
    }
    return { QStringLiteral("FFFFFF") };
}
