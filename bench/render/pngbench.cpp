// PNG output: this program's writer (libdeflate) against Qt's (libpng with zlib at level 6) and
// ImageMagick's `convert` with its defaults, on a screen of real content. Prints CPU time (the
// machine may be shared: wall time is noisy, the thread's CPU time much less so), wall time and
// file sizes. Run by hand:
//   build/bench/render/png_bench [PICTURE] [--runs N]
//   build/bench/render/png_bench --write-screen FILE.png   (writes the generated screen)
//   build/bench/render/png_bench --show-screen   (shows it full screen until killed; flowbench.sh)
#include "render/codec.h"
#include "render/pngwriter.h"
#include "screencontent.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Figure
{
    double cpu;
    double wall;
    qint64 bytes;
};

Figure measure(int runs, const std::function<qint64()> &work)
{
    std::vector<double> cpu, wall;
    qint64 bytes = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double c = cpuMs();
        bytes = work();
        cpu.push_back(cpuMs() - c);
        wall.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    return { cpu[cpu.size() / 2], wall[wall.size() / 2], bytes };
}

qint64 qtPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes.size();
}

} // namespace

// The generated screen in a frameless window over the whole screen, below everything else.
class ScreenWindow : public QRasterWindow
{
public:
    explicit ScreenWindow(QImage picture)
        : m_picture(std::move(picture))
    { }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, m_picture); }

private:
    QImage m_picture;
};

int main(int argc, char **argv)
{
    const bool show = argc == 2 && std::string(argv[1]) == "--show-screen";
    if (!show && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (show) {
        ScreenWindow window(BenchContent::screen());
        window.setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
        window.setGeometry(0, 0, 2880, 1800);
        window.show();
        return app.exec();
    }
    QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == QLatin1String("--write-screen")) {
        const auto bytes = Render::encode(BenchContent::screen(), Render::ImageType::png, 0.9, 1);
        QFile file(args[1]);
        return bytes && file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size() ? 0
                                                                                               : 1;
    }
    int runs = 5;
    const int at = int(args.indexOf(QStringLiteral("--runs")));
    if (at >= 0 && at + 1 < args.size()) {
        runs = std::max(1, args[at + 1].toInt());
        args.remove(at, 2);
    }
    QImage picture = args.isEmpty() ? BenchContent::screen() : QImage(args[0]);
    if (picture.isNull()) {
        std::fprintf(stderr, "no picture\n");
        return 1;
    }
    // As the program holds its pictures.
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::printf(
        "%dx%d picture, median of %d runs; times in ms\n", picture.width(), picture.height(), runs);
    std::printf("%-52s %8s %8s %10s\n", "", "cpu", "wall", "bytes");
    const auto row = [](const char *name, const Figure &f) {
        std::printf("%-52s %8.0f %8.0f %10lld\n", name, f.cpu, f.wall, (long long)f.bytes);
    };

    const Figure qtAlpha = measure(runs, [&] { return qtPng(picture); });
    row("Qt PNG writer, with alpha (before)", qtAlpha);
    const QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    const Figure qtOpaque = measure(runs, [&] { return qtPng(opaque); });
    row("Qt PNG writer, without alpha", qtOpaque);
    const Figure ours = measure(runs, [&] {
        return Render::encode(picture, Render::ImageType::png, 0.9, 2)
            .value_or(QByteArray())
            .size();
    });
    row("Render::encode (libdeflate, without alpha)", ours);
    const Figure faster = measure(runs, [&] {
        return Render::pngBytes(picture, 0, Render::PngEffort::faster)
            .value_or(QByteArray())
            .size();
    });
    row("the clipboard's quicker PNG (libdeflate level 1)", faster);

    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.ppm"));
    opaque.save(input, "PPM");
    const QString output = dir.filePath(QStringLiteral("out.png"));
    // ImageMagick's own program, not whatever else may be called convert first on the PATH.
    const QString convert = QFile::exists(QStringLiteral("/usr/bin/convert"))
        ? QStringLiteral("/usr/bin/convert")
        : QStringLiteral("convert");
    const Figure magick = measure(runs, [&] {
        QProcess::execute(convert, { input, output });
        return QFile(output).size();
    });
    std::printf("%-52s %8s %8.0f %10lld\n", "convert in.ppm out.png (ImageMagick defaults)", "-",
        magick.wall, (long long)magick.bytes);
    if (magick.bytes > 0)
        std::printf("size against ImageMagick: %.3f (goal at most 1.10); the clipboard's: %.3f "
                    "(goal at most 1.3)\n",
            double(ours.bytes) / double(magick.bytes), double(faster.bytes) / double(magick.bytes));
    std::printf("CPU time against Qt with alpha: %.2f; without alpha: %.2f\n",
        ours.cpu / qtAlpha.cpu, ours.cpu / qtOpaque.cpu);
    return 0;
}
