// Text recognition costs: the first read (loading the models) and later reads of a page like the
// demo's, with Tesseract's OpenMP teams switched off on the reading thread and left on, and the
// cost of preparing pictures for recognition. Run with OMP_THREAD_LIMIT=1 in the environment to
// compare with the process-wide limit. `ocr_bench --compare-bands N` times the warm read of a
// full screen in bands against one pass, in N pairs; `ocr_bench --save FILE` writes that screen
// as PNG (to time the `tesseract` command, or ocr_corpus_read, on the same file).

#include "ocr/ocr.h"
#include "ocr/prepare.h"
#include "ocr/recogniser.h"
#include "pictures.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const QImage &page()
{
    static const QImage picture = Pictures::orderPage();
    return picture;
}

// A 2880 x 1800 screenshot-like picture: a dark sidebar, a light page of text, a header band.
const QImage &screenshot()
{
    static const QImage picture = [] {
        QImage p(2880, 1800, QImage::Format_ARGB32_Premultiplied);
        p.fill(QColor(0xfa, 0xfa, 0xfa));
        {
            QPainter painter(&p);
            painter.fillRect(QRect(0, 0, 2880, 120), QColor(0x2a, 0x6f, 0xdb));
            painter.fillRect(QRect(0, 120, 520, 1680), QColor(0x26, 0x32, 0x38));
        }
        for (int i = 0; i < 30; ++i) {
            Pictures::plainText(p, QStringLiteral("Navigation entry %1").arg(i),
                { 40, 180.0 + 52 * i }, 26, QColor(0xec, 0xef, 0xf1));
            Pictures::plainText(p,
                QStringLiteral("Paragraph line %1 of the document shown in the window").arg(i),
                { 600, 200.0 + 52 * i }, 26, QColor(0x22, 0x22, 0x22));
        }
        Pictures::markText(p, QStringLiteral("Window title"), { 40, 30 }, 56, Qt::white);
        return p;
    }();
    return picture;
}

OCR::Recogniser::Settings settings(const benchmark::State &state)
{
    return { OCR::tessdataFolder(), state.range(0) != 0 };
}

// A fresh pool for every read: loading the models plus the read, as the first Copy text without a
// warm-up pays it.
void firstRead(benchmark::State &state)
{
    for (auto _ : state) {
        OCR::Recogniser recogniser(settings(state));
        benchmark::DoNotOptimize(recogniser.read(page()));
    }
}

void warmRead(benchmark::State &state)
{
    OCR::Recogniser recogniser(settings(state));
    recogniser.warm();
    for (auto _ : state)
        benchmark::DoNotOptimize(recogniser.read(page()));
}

// Warm: the pool is loaded and has read once, so it holds as many engines as a read uses.
// Second argument: 1 = read in bands on all cores (what OCR::text does), 0 = in one pass.
void warmReadScreenshot(benchmark::State &state)
{
    OCR::Recogniser::Settings chosen = settings(state);
    chosen.inBands = state.range(1) != 0;
    OCR::Recogniser recogniser(chosen);
    recogniser.warm();
    benchmark::DoNotOptimize(recogniser.read(screenshot()));
    for (auto _ : state)
        benchmark::DoNotOptimize(recogniser.read(screenshot()));
}

// The warm-up alone: loading an engine and reading the blank 64 x 32 picture.
void warmUp(benchmark::State &state)
{
    for (auto _ : state) {
        OCR::Recogniser recogniser(settings(state));
        recogniser.warm();
    }
}

void prepare(benchmark::State &state, const QImage &picture)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(OCR::prepared(picture));
    state.counters["Mpx"] = picture.width() * picture.height() / 1e6;
}

void preparePage(benchmark::State &state)
{
    prepare(state, page());
}
void prepareScreenshot(benchmark::State &state)
{
    prepare(state, screenshot());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

int compareBands(int pairs)
{
    OCR::Recogniser whole({ OCR::tessdataFolder(), true, false });
    OCR::Recogniser banded({ OCR::tessdataFolder(), true, true });
    // Warm: loaded, and each has read once, so that the banded pool holds an engine per thread.
    const auto first = whole.read(screenshot());
    const auto second = banded.read(screenshot());
    if (!first || !second) {
        std::fprintf(stderr, "the recogniser failed\n");
        return 1;
    }
    std::printf("lines: %zu in one pass, %zu in bands; %s text\n", first->size(), second->size(),
        OCR::joined(*first) == OCR::joined(*second) ? "the same" : "NOT the same");
    std::printf("load average before: %s on %d cores\n", loadAverage().c_str(),
        QThread::idealThreadCount());
    std::vector<double> onePass, inBands, ratios;
    for (int i = 0; i < pairs; ++i) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(whole.read(screenshot()));
        const double a = timer.nsecsElapsed() / 1e6;
        timer.restart();
        benchmark::DoNotOptimize(banded.read(screenshot()));
        const double b = timer.nsecsElapsed() / 1e6;
        std::printf(
            "pair %2d: one pass %7.1f ms, in bands %7.1f ms, ratio %.3f\n", i + 1, a, b, b / a);
        onePass.push_back(a);
        inBands.push_back(b);
        ratios.push_back(b / a);
    }
    std::printf("load average after: %s\n", loadAverage().c_str());
    std::printf("median: one pass %.1f ms, in bands %.1f ms; median ratio %.3f\n", median(onePass),
        median(inBands), median(ratios));
    return 0;
}

} // namespace

// Argument: 1 = OpenMP teams off on the reading thread (what OCR::text does), 0 = left on.
BENCHMARK(firstRead)
    ->ArgName("singleThreaded")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(warmRead)
    ->ArgName("singleThreaded")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(warmReadScreenshot)
    ->ArgNames({ "singleThreaded", "inBands" })
    ->Args({ 1, 0 })
    ->Args({ 1, 1 })
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(warmUp)->ArgName("singleThreaded")->Arg(1)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(preparePage)->Unit(benchmark::kMillisecond);
BENCHMARK(prepareScreenshot)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // --dump: only the text of the 2880 x 1800 screenshot, to compare two builds' readings.
    if (argc == 2 && std::string(argv[1]) == "--dump") {
        const auto wide = OCR::text(screenshot());
        std::printf("%s\n", wide ? qPrintable(*wide) : "(recogniser failed)");
        return 0;
    }
    // --save FILE: writes the 2880 x 1800 screenshot as PNG, to time other readers on it.
    if (argc == 3 && std::string(argv[1]) == "--save")
        return screenshot().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    // --compare-bands N: N pairs of warm reads of the 2880 x 1800 screenshot, one pass then in
    // bands, each pair back to back so that a change in the machine's load hits both alike; the
    // median time of each and the median of the pairs' ratios.
    if (argc == 3 && std::string(argv[1]) == "--compare-bands")
        return compareBands(std::max(1, std::atoi(argv[2])));
    benchmark::Initialize(&argc, argv);
    {
        // What is being read, to show the figures are for a correct reading.
        const auto text = OCR::text(page());
        std::printf("The page reads:\n%s\n\n", text ? qPrintable(*text) : "(recogniser failed)");
        const auto wide = OCR::text(screenshot());
        std::printf("The 2880 x 1800 screenshot reads %lld lines.\n",
            wide ? static_cast<long long>(wide->count(QLatin1Char('\n')) + 1) : -1LL);
        // The same text in bands as in one pass, in reading order.
        const auto readWith = [](bool inBands) {
            OCR::Recogniser recogniser({ OCR::tessdataFolder(), true, inBands });
            const auto lines = recogniser.read(screenshot());
            return lines ? OCR::joined(*lines) : QStringLiteral("(recogniser failed)");
        };
        const QString banded = readWith(true);
        const QString whole = readWith(false);
        std::printf("In bands and in one pass it reads %s.\n\n",
            banded == whole ? "the same text" : "differently");
        if (banded != whole)
            std::printf(
                "In bands:\n%s\n\nIn one pass:\n%s\n\n", qPrintable(banded), qPrintable(whole));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
