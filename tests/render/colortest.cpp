/*
 * Checks how a colour string and a separate opacity become a QColor. A table feeds the parser
 * well-formed, short, overlong and broken strings; a second test covers the opacity alone.
 */
#include "render/draw.h"

#include <gtest/gtest.h>

namespace {

struct ColorCase
{
    const char *name;
    QString hex;
    int r, g, b;
};

// Digits are read as one number whose lowest byte is blue, so a short string fills blue first:
// "12G456" stops at G and gives blue 0x12, or 18. Nineteen digits exceed 64 bits and saturate,
// giving white; wrapping around would give black.
const ColorCase colorCases[] = {
    { "six digits", "FF2D2D", 255, 45, 45 },
    { "lower case", "0a84ff", 10, 132, 255 },
    { "leading white space", " \t\nFFD60A", 255, 214, 10 },
    { "0x prefix", "0xFF2D2D", 255, 45, 45 },
    { "0X prefix", "0X0A84FF", 10, 132, 255 },
    { "hash sign", "#FF0000", 0, 0, 0 },
    { "empty", "", 0, 0, 0 },
    { "no digits", "zz", 0, 0, 0 },
    { "0x and no digits", "0xzz", 0, 0, 0 },
    { "stops at the first other character", "12G456", 0, 0, 0x12 },
    { "trailing garbage after six digits", "FF2D2Dqq", 255, 45, 45 },
    { "fewer than six digits", "FF", 0, 0, 255 },
    { "eight F digits use the low 24 bits", "FFFFFFFF", 255, 255, 255 },
    { "alpha-like prefix is dropped", "80FF2D2D", 255, 45, 45 },
    { "sixteen digits", "00000000000A84FF", 10, 132, 255 },
    { "overflow saturates to all ones", "1000000000000000000", 255, 255, 255 },
    { "white space inside stops the scan", "FF 2D2D", 0, 0, 255 },
};

} // namespace

TEST(RenderColor, readsTheLowTwentyFourBitsOfAHexNumber)
{
    for (const auto &c : colorCases) {
        SCOPED_TRACE(c.name);
        const QColor color = Render::color(c.hex, 1);
        EXPECT_EQ(color.red(), c.r);
        EXPECT_EQ(color.green(), c.g);
        EXPECT_EQ(color.blue(), c.b);
        // Opacity comes from the argument alone, even for "80FF2D2D".
        EXPECT_EQ(color.alpha(), 255);
    }
}

TEST(RenderColor, carriesTheAlphaClampedToTheUnitRange)
{
    EXPECT_NEAR(Render::color("FF2D2D", 0.35).alphaF(), 0.35, 1e-3);
    EXPECT_EQ(Render::color("FF2D2D", 0).alpha(), 0);
    EXPECT_EQ(Render::color("FF2D2D", 7).alpha(), 255);
    EXPECT_EQ(Render::color("FF2D2D", -1).alpha(), 0);
    // NaN fails every ordered comparison and can slip through a plain clamp, so it has its own
    // case: fully transparent.
    EXPECT_EQ(Render::color("FF2D2D", std::nan("")).alpha(), 0);
}
