#pragma once

#include <QString>

#include <array>
#include <optional>

// The closed list of mark tools, in the order the toolbar shows them.
enum class Tool {
    arrow,
    box,
    ellipse,
    line,
    pen,
    text,
    highlight,
    step,
    blur,
    pixelate,
    redact,
    spotlight,
    crop,
};

namespace Tools {

inline constexpr std::array<Tool, 13> allCases = {
    Tool::arrow,
    Tool::box,
    Tool::ellipse,
    Tool::line,
    Tool::pen,
    Tool::text,
    Tool::highlight,
    Tool::step,
    Tool::blur,
    Tool::pixelate,
    Tool::redact,
    Tool::spotlight,
    Tool::crop,
};

// The tool's name, equal to its case name ("arrow", "box", ...); also its id in lists.
[[nodiscard]] QString rawValue(Tool tool);
// The tool whose raw value equals `name` exactly (case-sensitive); nothing for any other string.
[[nodiscard]] std::optional<Tool> fromRawValue(const QString &name);
// Point tools place their mark at one point (a == b) instead of spanning two.
[[nodiscard]] constexpr bool isPoint(Tool tool)
{
    return tool == Tool::text || tool == Tool::step;
}
// Blur and pixelate marks are drawn from effect pieces, under every other mark.
[[nodiscard]] constexpr bool isEffect(Tool tool)
{
    return tool == Tool::blur || tool == Tool::pixelate;
}

} // namespace Tools

size_t qHash(Tool tool, size_t seed = 0) noexcept;
