#include "ocr/ocr.h"

#include "ocr/lines.h"
#include "ocr/prepare.h"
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

// A prepared pixel darker than this is ink.
constexpr int inkLevel = 224;
// The ink of a table's rows continues across gaps narrower than this many row heights.
constexpr double widestColumnGap = 6;

// The rows of `area` widened to the left and right over columns with ink in those rows, across
// gaps of up to widestColumnGap row heights: the cells of a table the first reading left out.
QRect widened(const QImage &picture, const QRect &area, double rowHeight)
{
    if (area.isEmpty() || rowHeight <= 0)
        return area;
    const QImage strip
        = prepared(picture.copy(QRect(0, area.top(), picture.width(), area.height())));
    if (strip.isNull())
        return area;
    std::vector<char> inked(size_t(strip.width()), 0);
    for (int y = 0; y < strip.height(); ++y) {
        const uchar *row = strip.constScanLine(y);
        for (int x = 0; x < strip.width(); ++x)
            inked[size_t(x)] |= row[x] < inkLevel;
    }
    const int gap = int(widestColumnGap * rowHeight);
    int left = area.left();
    for (int x = left - 1, blank = 0; x >= 0 && blank <= gap; --x) {
        blank = inked[size_t(x)] ? 0 : blank + 1;
        if (!blank)
            left = x;
    }
    int right = area.right();
    for (int x = right + 1, blank = 0; x < strip.width() && blank <= gap; ++x) {
        blank = inked[size_t(x)] ? 0 : blank + 1;
        if (!blank)
            right = x;
    }
    const int margin = int(rowHeight / 2);
    return QRect(QPoint(left - margin, area.top()), QPoint(right + margin, area.bottom()))
        .intersected(picture.rect());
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
    // columns (the sizes and dates of `ls -l`, the last columns of a sheet). Read its area again
    // as one block of lines, with a margin of half a row, widened over the ink that continues
    // its rows to either side, and let those lines stand for everything read inside it.
    const double w = picture.width();
    const double h = picture.height();
    std::vector<double> heights;
    for (const Observation &piece : *pieces) {
        if (area->contains(piece.box.normalized().center()))
            heights.push_back(piece.box.normalized().height() * h);
    }
    std::nth_element(
        heights.begin(), heights.begin() + qsizetype(heights.size() / 2), heights.end());
    const double rowHeight = heights.empty() ? 0 : heights[heights.size() / 2];
    const QRect inPicture = widened(picture,
        QRectF(area->left() * w - rowHeight / 2, (1 - area->bottom()) * h - rowHeight / 2,
            area->width() * w + rowHeight, area->height() * h + rowHeight)
            .toAlignedRect()
            .intersected(picture.rect()),
        rowHeight);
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
