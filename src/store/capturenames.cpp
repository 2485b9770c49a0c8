#include "store/capturehistory.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

QString CaptureHistory::fileName(const QDateTime &time, qint64 sequence)
{
    return QStringLiteral("Capture ")
        + QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd HH.mm.ss.zzz"))
        + QStringLiteral(" #%1.png").arg(sequence);
}

namespace {

// The time as this program writes it (ASCII digits only); a year beyond four digits or before
// the epoch still fits.
const QString timePattern
    = QStringLiteral(R"(-?[0-9]{4,6}-[0-9]{2}-[0-9]{2} [0-9]{2}\.[0-9]{2}\.[0-9]{2}\.[0-9]{3})");

const QRegularExpression &numbered()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("Capture ") + timePattern + QStringLiteral(R"( #([1-9][0-9]{0,14})\.png)")));
    return pattern;
}

// Earlier versions: the time alone, "_2", "_3"... for more in one millisecond.
const QRegularExpression &unnumbered()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        R"(Capture [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}\.[0-9]{2}\.[0-9]{2}\.[0-9]{3}(_[1-9][0-9]{0,2})?\.png)")));
    return pattern;
}

} // namespace

std::optional<CaptureHistory::Rank> CaptureHistory::rank(const QString &name)
{
    if (!name.startsWith(QLatin1String("Capture ")) || name.size() > 80)
        return std::nullopt;
    if (const auto match = numbered().match(name); match.hasMatch()) {
        bool ok = false;
        const qint64 sequence = match.capturedView(1).toLongLong(&ok);
        if (ok && sequence > 0 && sequence <= largestSequence)
            return Rank { sequence, name };
        return std::nullopt;
    }
    if (unnumbered().match(name).hasMatch())
        return Rank { 0, name };
    return std::nullopt;
}

QStringList CaptureHistory::newestFirst(const QStringList &names)
{
    std::vector<Rank> ours;
    for (const QString &name : names) {
        if (auto r = rank(name))
            ours.push_back(std::move(*r));
    }
    // Names of earlier versions put the most significant fields first with fixed widths, and
    // "_2" sorts after ".png": plain code-unit order, greatest first, is newest first.
    std::stable_sort(ours.begin(), ours.end(), [](const Rank &a, const Rank &b) {
        if (a.sequence != b.sequence)
            return a.sequence > b.sequence;
        return QString::compare(a.name, b.name) > 0;
    });
    QStringList sorted;
    sorted.reserve(qsizetype(ours.size()));
    for (const Rank &r : ours)
        sorted << r.name;
    return sorted;
}
