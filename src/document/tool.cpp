/*
 * Converts tools to and from their names through one table indexed by the enum's value, so that
 * writing, parsing and hashing a name agree on the same strings.
 */
#include "document/tool.h"

#include <QHashFunctions>

namespace {

// Must follow the order of the enum: the assertion below compares only the lengths, so two swapped
// entries would still compile.
const char *const names[] = {
    "arrow",
    "box",
    "ellipse",
    "line",
    "pen",
    "text",
    "highlight",
    "step",
    "blur",
    "pixelate",
    "redact",
    "spotlight",
    "crop",
};
static_assert(std::size(names) == Tools::allCases.size());

} // namespace

QString Tools::rawValue(Tool tool)
{
    return QString::fromLatin1(names[static_cast<int>(tool)]);
}

std::optional<Tool> Tools::fromRawValue(const QString &name)
{
    for (Tool tool : allCases) {
        if (name == QLatin1String(names[static_cast<int>(tool)]))
            return tool;
    }
    return std::nullopt;
}

size_t qHash(Tool tool, size_t seed) noexcept
{
    return qHash(QLatin1String(names[static_cast<int>(tool)]), seed);
}
