// The marks and edit-state JSON readers on arbitrary bytes: no crash, and whatever they accept
// writes back to JSON that reads back to the same value.
#include "document/editstate.h"
#include "document/mark.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool sameState(const EditState &a, const EditState &b)
{
    // Exact comparison, except that a mark whose width is not a number never equals itself.
    if (a.marks.size() != b.marks.size() || a.crop.has_value() != b.crop.has_value())
        return false;
    return a.toJsonBytes() == b.toJsonBytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto mark = Mark::fromJsonBytes(bytes)) {
        const auto again = Mark::fromJsonBytes(mark->toJsonBytes());
        if (!again || again->toJsonBytes() != mark->toJsonBytes())
            std::abort();
        (void)mark->rect();
    }
    if (const auto state = EditState::fromJsonBytes(bytes)) {
        const auto again = EditState::fromJsonBytes(state->toJsonBytes());
        if (!again || !sameState(*state, *again))
            std::abort();
    }
    return 0;
}
