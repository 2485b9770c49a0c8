#include "ocr/ocr.h"

#include "ocr/lines.h"
#include "ocr/recogniser.h"

#include <QThread>
#include <QThreadPool>

#include <cmath>
#include <numeric>

namespace OCR {
namespace {

// Rows closer than this are one row, ordered by column.
constexpr double sameRow = 0.01;

struct Place
{
    double row;
    double column;
};

Place placeOf(const QRectF &box)
{
    const QRectF b = box.normalized();
    return { 1 - (b.top() + b.bottom()) / 2, b.left() };
}

bool before(const Place &a, const Place &b)
{
    if (std::abs(a.row - b.row) > sameRow)
        return a.row < b.row;
    return a.column < b.column;
}

// Lives as long as the process and is never destroyed: a read or a warm-up may still be running
// on a pool thread while static objects are torn down at exit.
Recogniser &shared()
{
    static Recogniser *const recogniser = new Recogniser({ tessdataFolder(), true });
    return *recogniser;
}

} // namespace

std::vector<Observation> ordered(std::vector<Observation> observations)
{
    const size_t n = observations.size();
    std::vector<Place> places(n);
    for (size_t i = 0; i < n; ++i)
        places[i] = placeOf(observations[i].box);

    // A bottom-up merge sort of indices, written out because the comparison is not a strict weak
    // order when rows chain (a within 0.01 of b, b of c, but a and c further apart) or a box holds
    // NaN, and the standard sorts promise nothing then. Merging takes from the right run only
    // when its element comes strictly before, so equal elements keep their order.
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<size_t> merged(n);
    for (size_t run = 1; run < n; run *= 2) {
        for (size_t low = 0; low < n; low += 2 * run) {
            const size_t middle = std::min(low + run, n);
            const size_t high = std::min(low + 2 * run, n);
            size_t left = low, right = middle, out = low;
            while (left < middle && right < high)
                merged[out++] = before(places[order[right]], places[order[left]]) ? order[right++]
                                                                                  : order[left++];
            while (left < middle)
                merged[out++] = order[left++];
            while (right < high)
                merged[out++] = order[right++];
        }
        order.swap(merged);
    }

    std::vector<Observation> result;
    result.reserve(n);
    for (size_t i : order)
        result.push_back(std::move(observations[i]));
    return result;
}

QString joined(std::vector<Observation> observations)
{
    QString text;
    bool first = true;
    for (const Observation &o : ordered(std::move(observations))) {
        if (!first)
            text += QLatin1Char('\n');
        text += o.text;
        first = false;
    }
    return text;
}

std::optional<std::vector<Observation>> observations(const QImage &picture)
{
    auto pieces = shared().read(picture);
    if (!pieces)
        return std::nullopt;
    return tableRows(std::move(*pieces));
}

std::optional<QString> text(const QImage &picture)
{
    auto lines = observations(picture);
    if (!lines)
        return std::nullopt;
    return joined(std::move(*lines));
}

void warmUp()
{
    // The global pool is waited for when the application object goes, so a warm-up still loading
    // at quit never runs into a half torn-down process.
    QThreadPool::globalInstance()->start([] {
        QThread *thread = QThread::currentThread();
        const QThread::Priority before = thread->priority();
        thread->setPriority(QThread::LowPriority);
        shared().warm();
        thread->setPriority(before == QThread::InheritPriority ? QThread::NormalPriority : before);
    });
}

} // namespace OCR
