// Opening a 12000 x 8000 JPEG at editing size (Render::decode) against `djpeg -scale M/8` at the
// smallest scale that is not below the editing size, in one run; CPU time (steadier than wall
// time on a shared machine), wall time and peak memory of each. Run by hand:
//   build/bench/render/jpeg_bench [FILE.jpg | --size WxH] [--runs N] [--busy]
// --busy keeps one core busy with a spinning process meanwhile.
// Without a file it writes a photograph-like 12000 x 8000 JPEG (quality 90, or of the size given)
// to /tmp once.
// Needs djpeg (libjpeg-turbo-progs). To see how two builds' results differ:
//   jpeg_bench --decode FILE.jpg OUT.raw   (the result's pixels, raw)
//   jpeg_bench --compare A.raw B.raw       (largest and mean difference of a colour channel)
//   jpeg_bench --reference FILE.jpg WxH OUT.raw   (full-size decode, exact area average)
#include "render/codec.h"
#include "render/largeimage.h"
#include "render/scale.h"
#include "screencontent.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

long peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

struct Run
{
    double wall = 0;
    double cpu = 0;
    long peakKiB = 0;
};

// Runs a command as a child, with its wall and CPU time and peak memory from wait4.
Run child(const std::vector<std::string> &argv)
{
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    Run r;
    r.wall = t.nsecsElapsed() / 1e6;
    r.cpu = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3
        + usage.ru_stime.tv_usec / 1e3;
    r.peakKiB = usage.ru_maxrss;
    return r;
}

// A decoded picture as raw Format_RGB32 rows after a line giving its size.
void save(const QImage &image, const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    file.open(QIODevice::WriteOnly);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    file.write(QByteArray::number(rgb.width()) + ' ' + QByteArray::number(rgb.height()) + '\n');
    for (int y = 0; y < rgb.height(); ++y)
        file.write(reinterpret_cast<const char *>(rgb.constScanLine(y)), qint64(rgb.width()) * 4);
}

int compare(const char *a, const char *b)
{
    QFile fa(QString::fromLocal8Bit(a)), fb(QString::fromLocal8Bit(b));
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray ha = fa.readLine(), hb = fb.readLine();
    if (ha != hb) {
        std::printf("sizes differ: %s / %s\n", ha.trimmed().constData(), hb.trimmed().constData());
        return 1;
    }
    int most = 0;
    double sum = 0;
    qint64 channels = 0, over8 = 0;
    while (!fa.atEnd()) {
        const QByteArray pa = fa.read(1 << 20), pb = fb.read(1 << 20);
        for (qsizetype i = 0; i < std::min(pa.size(), pb.size()); ++i) {
            if (i % 4 == 3)
                continue;
            const int d = std::abs(int(uchar(pa[i])) - int(uchar(pb[i])));
            most = std::max(most, d);
            sum += d;
            over8 += d > 8;
            ++channels;
        }
    }
    std::printf("%s: largest channel difference %d, mean %.3f, %.4f %% of channels over 8\n",
        ha.trimmed().constData(), most, sum / double(std::max<qint64>(channels, 1)),
        100.0 * double(over8) / double(std::max<qint64>(channels, 1)));
    return 0;
}

// Each output pixel's share of source pixels [a, b) along one axis: the exact box filter.
std::vector<std::vector<std::pair<int, double>>> coverage(int from, int to)
{
    auto out = std::vector<std::vector<std::pair<int, double>>>(size_t(to));
    const double step = double(from) / to;
    for (int i = 0; i < to; ++i) {
        const double a = i * step, b = (i + 1) * step;
        for (int k = int(a); k < from && k < b; ++k)
            out[size_t(i)].push_back({ k, (std::min(b, k + 1.0) - std::max(a, double(k))) / step });
    }
    return out;
}

// The full-size picture as Qt's reader decodes it, area-averaged to `size` in floating point: what
// a shrink should come close to.
int reference(const char *path, QSize size, const char *out)
{
    QImageReader reader(QString::fromLocal8Bit(path));
    reader.setAllocationLimit(0);
    const QImage full = reader.read().convertToFormat(QImage::Format_RGB32);
    if (full.isNull())
        return 1;
    const auto across = coverage(full.width(), size.width());
    const auto down = coverage(full.height(), size.height());
    QImage result(size, QImage::Format_RGB32);
    std::vector<double> row(size_t(size.width()) * 3), sum(row.size());
    for (int y = 0; y < size.height(); ++y) {
        std::fill(sum.begin(), sum.end(), 0.0);
        for (const auto &[sy, wy] : down[size_t(y)]) {
            const auto *p = reinterpret_cast<const QRgb *>(full.constScanLine(sy));
            for (int x = 0; x < size.width(); ++x) {
                double r = 0, g = 0, b = 0;
                for (const auto &[sx, wx] : across[size_t(x)]) {
                    r += qRed(p[sx]) * wx;
                    g += qGreen(p[sx]) * wx;
                    b += qBlue(p[sx]) * wx;
                }
                sum[size_t(x) * 3] += r * wy;
                sum[size_t(x) * 3 + 1] += g * wy;
                sum[size_t(x) * 3 + 2] += b * wy;
            }
        }
        auto *q = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            q[x] = qRgb(int(std::lround(sum[size_t(x) * 3])),
                int(std::lround(sum[size_t(x) * 3 + 1])), int(std::lround(sum[size_t(x) * 3 + 2])));
    }
    save(result, out);
    return 0;
}

// The first three fields of /proc/loadavg.
QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    file.open(QIODevice::ReadOnly);
    return file.readAll().split(' ').mid(0, 3).join(' ');
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Comparing two saved results: the largest and the mean difference of a colour channel.
    if (argc == 4 && std::string(argv[1]) == "--compare")
        return compare(argv[2], argv[3]);
    if (argc == 5 && std::string(argv[1]) == "--reference") {
        QGuiApplication app(argc, argv);
        const QList<QByteArray> size = QByteArray(argv[3]).split('x');
        return reference(argv[2], QSize(size.value(0).toInt(), size.value(1).toInt()), argv[4]);
    }
    // Child mode: decode the file once; print the size and this process's peak memory before
    // and after. With a third argument, the result's pixels are saved there afterwards.
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--decode") {
        QGuiApplication app(argc, argv);
        QFile file(QString::fromLocal8Bit(argv[2]));
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        const long before = peakKiB();
        QElapsedTimer t;
        t.start();
        timespec c0 {}, c1 {}, t0 {}, t1 {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
        const auto image = Render::decode(bytes);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
        const double wall = t.nsecsElapsed() / 1e6;
        const double cpu = (c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6;
        // The calling thread's share: about the wall time when a second core is free for the
        // work the reader hands to other threads.
        const double own = (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
        const long peak = peakKiB();
        // What memory for a picture of that size costs on its own, the first time it is
        // written: part of every decode's time, and none of djpeg's (which writes to /dev/null).
        double fresh = 0;
        if (image) {
            QElapsedTimer f;
            f.start();
            QImage same = Render::largeImage(image->size(), image->format());
            std::memset(same.bits(), 0xff, size_t(same.sizeInBytes()));
            fresh = f.nsecsElapsed() / 1e6;
        }
        if (argc == 4 && image)
            save(*image, argv[3]);
        std::printf("%d %d %ld %ld %.1f %.1f %.1f %.1f\n", image ? image->width() : 0,
            image ? image->height() : 0, before, peak, wall, cpu, fresh, own);
        return image ? 0 : 1;
    }
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 5;
    // --busy: a spinning child keeps one core busy for the whole bench.
    pid_t spinner = -1;
    if (args.removeAll(QStringLiteral("--busy")) > 0) {
        spinner = fork();
        if (spinner == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            for (;;)
                asm volatile("");
        }
    }
    const int at = int(args.indexOf(QStringLiteral("--runs")));
    if (at >= 0 && at + 1 < args.size()) {
        runs = std::max(1, args[at + 1].toInt());
        args.remove(at, 2);
    }
    QSize generated(12000, 8000);
    const int sizeAt = int(args.indexOf(QStringLiteral("--size")));
    if (sizeAt >= 0 && sizeAt + 1 < args.size()) {
        const QStringList wh = args[sizeAt + 1].split(QLatin1Char('x'));
        generated = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        args.remove(sizeAt, 2);
    }
    QString path = args.value(0);
    if (path.isEmpty()) {
        if (generated.isEmpty()) {
            std::fprintf(stderr, "--size wants WIDTHxHEIGHT\n");
            return 1;
        }
        path = QStringLiteral("/tmp/vimbrel-jpegbench-%1x%2.jpg")
                   .arg(generated.width())
                   .arg(generated.height());
        if (!QFile::exists(path)) {
            std::fprintf(stderr, "writing %s\n", qPrintable(path));
            QImageWriter writer(path, "jpeg");
            writer.setQuality(90);
            writer.write(BenchContent::screen(generated.width(), generated.height()));
        }
    }
    const QByteArray loadBefore = loadAverage();
    QImageReader probe(path);
    const QSize size = probe.size();
    const double factor = Render::editingScale(size.width(), size.height());
    const int eighths = std::clamp(int(std::ceil(factor * 8 - 1e-9)), 1, 8);
    const std::string scale = std::to_string(eighths) + "/8";

    std::vector<double> oursWall, oursCpu, djpegWall, djpegCpu, freshMemory, oursOwn;
    long oursPeak = 0, djpegPeak = 0, before = 0;
    QString decodedSize;
    for (int i = 0; i < runs; ++i) {
        // Render::decode timed inside a child of its own (so that each run starts with a clean
        // peak), from the bytes in memory; djpeg from the file, as a whole process.
        QProcess decode;
        decode.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--decode"), path });
        decode.waitForFinished(-1);
        const QList<QByteArray> f = decode.readAllStandardOutput().trimmed().split(' ');
        if (f.size() != 8) {
            std::fprintf(stderr, "the decode failed\n");
            return 1;
        }
        decodedSize = QStringLiteral("%1x%2").arg(QString(f[0]), QString(f[1]));
        before = f[2].toLong();
        oursPeak = f[3].toLong();
        oursWall.push_back(f[4].toDouble());
        oursCpu.push_back(f[5].toDouble());
        freshMemory.push_back(f[6].toDouble());
        oursOwn.push_back(f[7].toDouble());
        const Run reference
            = child({ "djpeg", "-scale", scale, "-outfile", "/dev/null", path.toStdString() });
        djpegWall.push_back(reference.wall);
        djpegCpu.push_back(reference.cpu);
        djpegPeak = reference.peakKiB;
    }
    if (spinner > 0) {
        kill(spinner, SIGTERM);
        waitpid(spinner, nullptr, 0);
    }
    std::printf("%s: %dx%d, editing size %s (factor %.3f), djpeg -scale %s; median of %d runs, "
                "the other core %s\n",
        qPrintable(path), size.width(), size.height(), qPrintable(decodedSize), factor,
        scale.c_str(), runs, spinner > 0 ? "kept busy" : "not kept busy");
    std::printf("load average before: %s, after: %s, on %ld cores\n", loadBefore.constData(),
        loadAverage().constData(), sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%-40s %8s %8s %10s\n", "", "wall_ms", "cpu_ms", "peak_MiB");
    // The decode's peak is the growth of the child's peak during it (the file bytes and Qt are
    // there before).
    std::printf("%-40s %8.0f %8.0f %10ld\n", "Render::decode", median(oursWall), median(oursCpu),
        (oursPeak - before) / 1024);
    std::printf("%-40s %8s %8.0f\n", "  of it on the calling thread", "", median(oursOwn));
    std::printf("%-40s %8.0f %8.0f %10ld\n", ("djpeg -scale " + scale).c_str(), median(djpegWall),
        median(djpegCpu), djpegPeak / 1024);
    std::printf("%-40s %8.0f\n", "first write of a fresh result-size picture", median(freshMemory));
    std::printf("ratio to djpeg: wall %.2f, cpu %.2f (goal at most 1.0); full-size picture %.0f "
                "MiB\n",
        median(oursWall) / median(djpegWall), median(oursCpu) / median(djpegCpu),
        size.width() * double(size.height()) * 4 / 1048576);
    return 0;
}
