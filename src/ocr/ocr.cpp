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
    static Recogniser *const recogniser = new Recogniser({ .tessdata = tessdataFolder() });
    return *recogniser;
}

// The engines that read a table's area as one block of lines.
Recogniser &blocks()
{
    static Recogniser *const recogniser
        = new Recogniser({ .tessdata = tessdataFolder(), .inBands = false, .singleBlock = true });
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

namespace {

QString linesOf(const std::vector<Observation> &observations)
{
    QString text;
    bool first = true;
    for (const Observation &o : observations) {
        if (!first)
            text += QLatin1Char('\n');
        text += o.text;
        first = false;
    }
    return text;
}

} // namespace

QString joined(std::vector<Observation> observations)
{
    return linesOf(ordered(std::move(observations)));
}

QString joined(std::vector<Observation> observations, QSizeF picture)
{
    return linesOf(inReadingOrder(std::move(observations), picture));
}

std::optional<std::vector<Observation>> observations(const QImage &picture)
{
    auto pieces = shared().read(picture);
    if (!pieces)
        return std::nullopt;
    const auto area = tableArea(*pieces);
    if (!area)
        return pieces;

    // A table or terminal: the page reading finds its text regions first and can drop whole
    // columns (the sizes and dates of `ls -l`). Read its area again as one block of lines, with
    // a margin of half a row, and let those lines stand for everything read inside it.
    const double w = picture.width();
    const double h = picture.height();
    const double rowHeight = area->height() * h / 2;
    const QRect inPicture
        = QRectF(area->left() * w - rowHeight, (1 - area->bottom()) * h - rowHeight,
            area->width() * w + 2 * rowHeight, area->height() * h + 2 * rowHeight)
              .toAlignedRect()
              .intersected(picture.rect());
    auto block = inPicture.isEmpty() ? std::nullopt : blocks().read(picture.copy(inPicture));
    if (!block || block->empty())
        return pieces;
    std::vector<Observation> result;
    const QRectF region(inPicture.left() / w, 1 - (inPicture.top() + inPicture.height()) / h,
        inPicture.width() / w, inPicture.height() / h);
    for (Observation &piece : *pieces) {
        if (!region.contains(piece.box.normalized().center()))
            result.push_back(std::move(piece));
    }
    for (Observation &line : *block) {
        const QRectF b = line.box;
        line.box = QRectF(region.left() + b.left() * region.width(),
            region.top() + b.top() * region.height(), b.width() * region.width(),
            b.height() * region.height());
        result.push_back(std::move(line));
    }
    return result;
}

std::optional<QString> text(const QImage &picture)
{
    auto lines = observations(picture);
    if (!lines)
        return std::nullopt;
    return joined(std::move(*lines), QSizeF(picture.size()));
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
