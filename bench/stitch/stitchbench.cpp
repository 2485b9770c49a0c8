// Figures for the overlap search and the join: seam + refine for one pair of screenshots at
// three widths, against the time to decode one full-screen PNG of the same kind of content.

#include "stitch/join.h"
#include "stitch/overlap.h"
#include "stitch/pages.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {

constexpr int screenHeight = 1800;

// Two screenshots `height` pixels tall of an article `width` pixels wide (drawn at 2 pixels per
// point from 1440 pixels up), the second scrolled by `step` pixels.
struct Pair
{
    QImage upper;
    QImage lower;
};

Pair pairOf(int width, int step)
{
    const int scale = width > 1400 ? 2 : 1;
    const QImage page = Pages::page(
        Pages::Kind::Article, width / scale, (screenHeight + step) / scale + 1, scale, 3);
    const std::vector<QImage> shots = Pages::shots(page, { 0, step }, screenHeight, {}, {});
    return { shots[0], shots[1] };
}

struct Prepared
{
    Stitch::Sizes sizes;
    Stitch::Copies upper;
    Stitch::Copies lower;
};

const Prepared &prepared(int width, int step)
{
    static std::map<std::pair<int, int>, Prepared> cache;
    const auto key = std::pair { width, step };
    auto it = cache.find(key);
    if (it == cache.end()) {
        const Pair pair = pairOf(width, step);
        const Stitch::Sizes sizes = Stitch::sizes(width);
        it = cache
                 .emplace(key,
                     Prepared { sizes, *Stitch::copies(pair.upper, sizes, screenHeight),
                         *Stitch::copies(pair.lower, sizes, screenHeight) })
                 .first;
    }
    return it->second;
}

// A typical scroll: the next screenshot shares 60 % of its rows with the previous one.
int typicalStep()
{
    return screenHeight * 2 / 5;
}

void seamAndRefine(benchmark::State &state)
{
    const Prepared &p = prepared(int(state.range(0)), typicalStep());
    for (auto _ : state) {
        const std::optional<Stitch::Seam> coarse
            = Stitch::seam(p.upper.probe, p.lower.probe, p.sizes.block);
        if (!coarse) {
            state.SkipWithError("no match");
            break;
        }
        benchmark::DoNotOptimize(Stitch::refine(p.upper.full, p.lower.full, coarse->upper,
            coarse->lower, p.sizes.factor, p.sizes.block));
    }
}
BENCHMARK(seamAndRefine)->Arg(400)->Arg(1280)->Arg(2880)->Unit(benchmark::kMillisecond);

// The whole pair search the join runs, including its checks and fallbacks: a typical scroll,
// a scroll by 85 % of the screen (too short an overlap for a band) and two screenshots that
// share nothing (every search runs to the end).
void match(benchmark::State &state)
{
    const int step = int(state.range(1));
    const Prepared &p = prepared(int(state.range(0)), step);
    for (auto _ : state)
        benchmark::DoNotOptimize(Stitch::match(p.upper, p.lower, p.sizes));
}
BENCHMARK(match)
    ->Args({ 2880, screenHeight * 2 / 5 })
    ->Args({ 2880, screenHeight * 85 / 100 })
    ->Args({ 2880, screenHeight })
    ->Unit(benchmark::kMillisecond);

// The same for screenshots saved as JPEG at quality 90 and scrolled by a step that is no whole
// number of compression blocks, so that the exact comparison finds nothing and the comparison
// within the compression noise places the pair; a scroll of a whole screen shares nothing, and
// both comparisons run to the end.
void matchJpeg(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int step = int(state.range(1));
    const Pair pair = pairOf(width, step);
    const auto jpeg = [](const QImage &image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
        return QImage::fromData(bytes, "JPG");
    };
    const Stitch::Sizes sizes = Stitch::sizes(width);
    const Stitch::Copies upper = *Stitch::copies(jpeg(pair.upper), sizes, screenHeight);
    const Stitch::Copies lower = *Stitch::copies(jpeg(pair.lower), sizes, screenHeight);
    if (!Stitch::match(upper, lower, sizes) && step < screenHeight)
        state.SkipWithError("no match");
    for (auto _ : state)
        benchmark::DoNotOptimize(Stitch::match(upper, lower, sizes));
}
BENCHMARK(matchJpeg)
    ->Args({ 2880, screenHeight * 2 / 5 + 3 })
    ->Args({ 2880, screenHeight * 85 / 100 + 3 })
    ->Args({ 2880, screenHeight })
    ->Unit(benchmark::kMillisecond);

void greyCopies(benchmark::State &state)
{
    const int width = int(state.range(0));
    const QImage picture = pairOf(width, typicalStep()).upper;
    const Stitch::Sizes sizes = Stitch::sizes(width);
    for (auto _ : state)
        benchmark::DoNotOptimize(Stitch::copies(picture, sizes, screenHeight));
}
BENCHMARK(greyCopies)->Arg(400)->Arg(1280)->Arg(2880)->Unit(benchmark::kMillisecond);

QByteArray png(const QImage &picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(picture);
    return bytes;
}

QImage decoded(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

void decodePng(benchmark::State &state)
{
    const QByteArray bytes = png(pairOf(2880, typicalStep()).upper);
    for (auto _ : state)
        benchmark::DoNotOptimize(decoded(bytes));
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(decodePng)->Unit(benchmark::kMillisecond);

// Ten in-memory screenshots of one long article, each scrolled 40 % of the screen further.
void joinTen(benchmark::State &state)
{
    const int width = int(state.range(0));
    const int scale = width > 1400 ? 2 : 1;
    const int step = typicalStep();
    std::vector<int> offsets;
    offsets.reserve(10);
    for (int k = 0; k < 10; ++k)
        offsets.push_back(k * step);
    const QImage page = Pages::page(
        Pages::Kind::Article, width / scale, (offsets.back() + screenHeight) / scale + 1, scale, 5);
    const std::vector<QImage> shots = Pages::shots(page, offsets, screenHeight, {}, {});
    for (auto _ : state) {
        const std::optional<Stitch::Result> result = Stitch::joinReport(
            10, 30000, 40000000, [&](int k) { return std::optional<QImage>(shots[size_t(k)]); });
        if (!result || result->unmatched != 0) {
            state.SkipWithError("pictures not joined");
            break;
        }
    }
}
BENCHMARK(joinTen)->Arg(2880)->Unit(benchmark::kMillisecond)->Iterations(3);

// Median wall time of `runs` calls, milliseconds.
template <typename F> double median(int runs, F f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void goal()
{
    const Prepared &p = prepared(2880, typicalStep());
    const double search = median(21, [&] {
        const std::optional<Stitch::Seam> coarse
            = Stitch::seam(p.upper.probe, p.lower.probe, p.sizes.block);
        if (coarse)
            benchmark::DoNotOptimize(Stitch::refine(p.upper.full, p.lower.full, coarse->upper,
                coarse->lower, p.sizes.factor, p.sizes.block));
    });
    const QByteArray bytes = png(pairOf(2880, typicalStep()).upper);
    const double decode = median(11, [&] { benchmark::DoNotOptimize(decoded(bytes)); });
    std::printf("\n2880 x 1800: seam + refine %.2f ms, PNG decode %.2f ms (%s)\n", search, decode,
        search <= decode ? "goal met" : "goal missed");
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the page drawing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    goal();
    return 0;
}
