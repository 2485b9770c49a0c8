// Speed of the effects and of laying marks onto a picture. Run by hand:
//   build/bench/render/render_bench
// After the table it weighs the effects against one plain copy of the largest picture.

#include "document/mark.h"
#include "render/compose.h"
#include "render/effects.h"
#include "render/surface.h"

#include <QGuiApplication>
#include <QPainter>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// A screenshot-like picture: flat panels, text-like stripes and some noise.
QImage picture(int w, int h)
{
    // Surface::format has to be a format of four bytes per pixel, because the loop below writes
    // bytes 4 * x to 4 * x + 3 by hand.
    QImage image(w, h, Surface::format);
    // A fixed seed gives the same noise on each run, so times from different runs compare the same
    // pixels.
    std::mt19937 random(42);
    for (int y = 0; y < h; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // Stripes cover 14 of every 42 rows and, within those, 15 of every 20 columns: in rows
            // 0 to 13, x = 0..4 is a gap and x = 5..19 is dark.
            const bool stripe = (y / 14) % 3 == 0 && (x / 5) % 4 != 0;
            const uchar v = stripe ? uchar(random() % 60) : uchar(200 + (x * 7 + y * 3) % 50);
            row[4 * x + 0] = v;
            // No channel wraps round: v is at most 249, so this sum reaches at most 186 + 63 =
            // 249, and the next channel stays between 131 and 255.
            row[4 * x + 1] = uchar(v * 3 / 4 + (x % 64));
            row[4 * x + 2] = uchar(255 - v / 2);
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

const QImage &large()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and the copy, blur and pixelate runs all work on the same pixels.
    static const QImage image = picture(4000, 2500);
    return image;
}

void copyLarge(benchmark::State &state)
{
    const QImage &source = large();
    for (auto _ : state) {
        // copy() duplicates the pixels. Plain assignment would only share them, and the baseline
        // for the summary would measure next to nothing.
        QImage copy = source.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
}
// UseRealTime adds "/real_time" to the name. Reporter::summary() looks up the full string
// "copy/4000x2500/real_time", so a new name here has to be changed there too.
BENCHMARK(copyLarge)->Name("copy/4000x2500")->Unit(benchmark::kMillisecond)->UseRealTime();

void blur(benchmark::State &state)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    // Made before the timed loop, so drawing the picture doesn't count.
    const QImage source = w == 4000 && h == 2500 ? large() : picture(w, h);
    for (auto _ : state) {
        auto blurred = Effects::blurred(source);
        benchmark::DoNotOptimize(blurred);
    }
    state.SetItemsProcessed(state.iterations() * qint64(w) * h);
}
// Each Args pair becomes part of the name, as in "blur/200/60/real_time"; the summary needs the
// smallest and the largest size.
BENCHMARK(blur)
    ->Name("blur")
    ->Args({ 200, 60 })
    ->Args({ 1000, 1000 })
    ->Args({ 4000, 2500 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void pixelate(benchmark::State &state)
{
    const QImage &source = large();
    for (auto _ : state) {
        auto pixelated = Effects::pixelated(source);
        benchmark::DoNotOptimize(pixelated);
    }
    state.SetItemsProcessed(state.iterations() * qint64(source.width()) * source.height());
}
BENCHMARK(pixelate)->Name("pixelate/4000x2500")->Unit(benchmark::kMillisecond)->UseRealTime();

// 300 marks of every tool but crop, blur and pixelate among them, spread over the picture.
std::vector<Mark> mixedMarks(QSize picture)
{
    std::mt19937 random(7);
    const auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    std::vector<Mark> marks;
    qint64 step = 0;
    for (int i = 0; i < 300; ++i) {
        Mark mark;
        mark.id = QUuid::createUuid();
        // The modulus leaves out the last entry of Tools::allCases, so crop has to stay last there
        // for it to be the one skipped.
        mark.tool = Tools::allCases[size_t(i) % (Tools::allCases.size() - 1)];
        mark.colorHex = i % 2 ? QStringLiteral("FF2D2D") : QStringLiteral("0A84FF");
        mark.width = uniform(2, 10);
        mark.a = QPointF(uniform(0, picture.width() - 50), uniform(0, picture.height() - 50));
        // Only the start is kept inside the picture. On 2880 pixels a can lie at x = 2830 and b at
        // 3330, so some marks run over the edge.
        mark.b = mark.a + QPointF(uniform(20, 500), uniform(20, 300));
        if (Tools::isPoint(mark.tool))
            mark.b = mark.a;
        if (mark.tool == Tool::text)
            mark.text = QStringLiteral("Look here %1").arg(i);
        if (mark.tool == Tool::step)
            mark.number = ++step;
        // A pen stroke is a random walk of 60 points that drifts right and down by 2 pixels a step
        // on average. Its b is then moved to the last point, replacing the random one.
        if (mark.tool == Tool::pen) {
            QPointF p = mark.a;
            for (int k = 0; k < 60; ++k) {
                mark.points.push_back(p);
                p += QPointF(uniform(-4, 8), uniform(-4, 8));
            }
            mark.b = mark.points.back();
        }
        marks.push_back(mark);
    }
    return marks;
}

void drawMarks(benchmark::State &state)
{
    const QImage base = picture(2880, 1800);
    const std::vector<Mark> marks = mixedMarks(base.size());
    // One timed pass includes allocating the bitmap and painting the base, as well as the effects
    // and the marks.
    const auto flatten = [&] {
        auto bitmap = Surface::makeBitmap(base.size(), Surface::workingColorSpace(base));
        QPainter painter(&*bitmap);
        painter.drawImage(0, 0, base);
        Render::drawEffects(painter, marks, base, {});
        Render::drawMarks(painter, marks);
        // Without this the painter would still be active while the return value is made from
        // *bitmap, since locals are destroyed only after that.
        painter.end();
        return *bitmap;
    };
    flatten(); // the font database loads on first use
    for (auto _ : state) {
        const QImage flat = flatten();
        benchmark::DoNotOptimize(flat.constBits());
    }
}
BENCHMARK(drawMarks)->Name("marks/300 on 2880x1800")->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the mean real time of every run, in milliseconds, for the summary.
class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Aggregates such as mean or stddev and failed runs are left out; a repeated name
        // overwrites the earlier time. Dividing by the unit's multiplier gives seconds, then 1e3
        // gives milliseconds: 4200 µs / 1e6 * 1e3 = 4.2.
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime()
                    / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
    }

    void summary() const
    {
        // A benchmark that didn't run, for example because of a filter on the command line, yields
        // -1, and the check below then drops the whole summary.
        const auto time = [&](const std::string &name) {
            const auto found = times.find(name);
            return found == times.end() ? -1.0 : found->second;
        };
        const double copy = time("copy/4000x2500/real_time");
        const double blurLarge = time("blur/4000/2500/real_time");
        const double blurSmall = time("blur/200/60/real_time");
        const double pixelLarge = time("pixelate/4000x2500/real_time");
        if (copy <= 0 || blurLarge <= 0 || blurSmall <= 0 || pixelLarge <= 0)
            return;
        // Time per pixel makes the two sizes comparable: 60 ms over 10,000,000 pixels against 0.06
        // ms over 12,000 gives 6e-6 / 5e-6 = 1.2.
        const double perPixelLarge = blurLarge / (4000.0 * 2500);
        const double perPixelSmall = blurSmall / (200.0 * 60);
        std::printf("\nAgainst one plain copy of 4000 x 2500 (%.2f ms):\n", copy);
        std::printf("  blur 4000 x 2500      %6.2f copies (goal at most 10)\n", blurLarge / copy);
        std::printf("  blur time per pixel   %6.2f x that of 200 x 60 (goal at most 3)\n",
            perPixelLarge / perPixelSmall);
        std::printf("  pixelate 4000 x 2500  %6.2f copies (goal at most 3)\n", pixelLarge / copy);
    }

private:
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    // Text needs fonts, fonts need the application object; no screen is used.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own options out of argv first, then benchmark::Initialize takes its own;
    // whatever remains is unknown and ends the program with 1.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Reporter reporter;
    // The same object prints the table and collects the times, so summary() has figures only after
    // this call.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.summary();
    benchmark::Shutdown();
    return 0;
}
