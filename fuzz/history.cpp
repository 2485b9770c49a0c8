// The recent-captures listing over the names in a folder: the bytes are split at '/' (which no
// file name holds) into names. Checked: only our own names are listed, each once, newest first
// by a strict order, and a name this program makes from any time and number is its own.
#include "store/capturehistory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Whether a goes after b in the listing (is older).
bool older(const CaptureHistory::Rank &a, const CaptureHistory::Rank &b)
{
    return a.sequence != b.sequence ? a.sequence < b.sequence
                                    : QString::compare(a.name, b.name) < 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size >= 16) {
        qint64 ms = 0;
        qint64 sequence = 0;
        std::memcpy(&ms, data, 8);
        std::memcpy(&sequence, data + 8, 8);
        // Any time from 1000 BC to AD 3000, any number allowed.
        const qint64 span = qint64(4000) * 365 * 86400 * 1000;
        ms = ms % span - qint64(2970) * 365 * 86400 * 1000;
        sequence = 1 + qint64(quint64(sequence) % quint64(CaptureHistory::largestSequence));
        const QString name
            = CaptureHistory::fileName(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), sequence);
        const auto rank = CaptureHistory::rank(name);
        if (!rank || rank->sequence != sequence)
            std::abort(); // our own name is not recognised
    }

    const QStringList names
        = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)).split(u'/');
    const QStringList listed = CaptureHistory::newestFirst(names);
    qsizetype ours = 0;
    for (const QString &name : names)
        ours += CaptureHistory::rank(name).has_value();
    if (listed.size() != ours)
        std::abort(); // every name of ours listed, nothing else
    std::optional<CaptureHistory::Rank> previous;
    for (const QString &name : listed) {
        const auto rank = CaptureHistory::rank(name);
        if (!rank || !names.contains(name) || rank->name != name)
            std::abort();
        if (rank->sequence < 0 || rank->sequence > CaptureHistory::largestSequence)
            std::abort();
        if (previous && older(*previous, *rank))
            std::abort(); // out of order
        previous = rank;
    }
    if (CaptureHistory::newestFirst(listed) != listed)
        std::abort(); // listing the listing changes it
    return 0;
}
