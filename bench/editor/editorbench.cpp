// Prints the figures of finished pictures, picture files, text reading and copying. Run by hand:
//   build/bench/editor/editor_bench
#include "editor/demo.h"
#include "editor/editormodel.h"
#include "ocr/ocr.h"
#include "platform/clipboard.h"
#include "render/codec.h"
#include "render/flatten.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Median milliseconds of `runs` calls.
double median(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // The middle entry after sorting, so one slow run, such as a cold first one, does not shift
    // the figure: of 5 runs it is times[2], of an even number the upper of the middle two. runs
    // must be at least 1.
    return times[times.size() / 2];
}

// A desktop-like screenshot: window chrome, a sidebar, text, a toolbar and one photo-like area.
QImage screenshot(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 248));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(0, 0, w, 72, QColor(52, 58, 70));
    p.fillRect(0, 72, 460, h - 72, QColor(232, 234, 240));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(26);
    p.setFont(font);
    p.setPen(QColor(30, 32, 40));
    for (int y = 140, i = 0; y < h - 40; y += 44, ++i) {
        p.drawText(40, y, QStringLiteral("Folder %1").arg(i));
        p.drawText(520, y,
            QStringLiteral("%1. Screenshots are kept as lossless pictures with their resolution.")
                .arg(i));
    }
    // A fixed seed gives the same noise in every run, so encoded sizes can be compared between
    // runs.
    QRandomGenerator random(7);
    for (int y = 300; y < 900; ++y) {
        for (int x = 1700; x < 2600; ++x) {
            // v stays within 60 and 180, so v + 40 never reaches 256. The noise is in blue alone:
            // 0 to 255 divided by 4 is 0 to 63, giving 150 to 213. It keeps the area from
            // compressing as well as the flat parts.
            const int v = int(120 + 60 * std::sin(x / 37.0) * std::cos(y / 23.0));
            image.setPixel(x, y, qRgb(v, (v + 40) % 256, int(random.bounded(256)) / 4 + 150));
        }
    }
    return image;
}

// Builds the same list each time apart from the ids, as the random positions come from a fixed
// seed. The tools are taken in turn: of 20 marks the first eight kinds occur twice and the last
// four once.
std::vector<Mark> marks(int count, QSize size)
{
    std::vector<Mark> list;
    QRandomGenerator random(3);
    const Tool tools[] = { Tool::arrow, Tool::box, Tool::ellipse, Tool::line, Tool::pen, Tool::text,
        Tool::highlight, Tool::step, Tool::blur, Tool::pixelate, Tool::redact, Tool::spotlight };
    for (int i = 0; i < count; ++i) {
        Mark m;
        m.id = QUuid::createUuid();
        m.tool = tools[i % 12];
        // The margins keep marks inside the picture: b lies at most 359 right of and 239 below a,
        // and a stays 400 and 300 short of the edges. So the picture must be larger than 400 x
        // 300.
        m.a = QPointF(random.bounded(size.width() - 400), random.bounded(size.height() - 300));
        m.b = m.a + QPointF(60 + random.bounded(300), 40 + random.bounded(200));
        if (Tools::isPoint(m.tool))
            m.b = m.a;
        m.colorHex = QStringLiteral("FF2D2D");
        m.width = 6;
        m.text = QStringLiteral("Look here");
        m.number = i + 1;
        if (m.tool == Tool::pen)
            m.points = { m.a, (m.a + m.b) / 2 + QPointF(20, -10), m.b };
        list.push_back(m);
    }
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    // Set only when the caller chose nothing, so the figures can also be taken on a real display.
    // Qt reads it when the application object is constructed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;

    // Finished picture and PNG file, beside ImageMagick writing the same picture.
    const QImage shot = screenshot(2880, 1800);
    EditState state;
    state.marks = marks(20, shot.size());
    Backdrop backdrop;
    backdrop.enabled = true;
    QImage finished;
    // Both steps are timed together. The last run's result stays in finished, which the encoding
    // and the ImageMagick comparison below use.
    const double flattenMs = median(5,
        [&] { finished = *Render::beautify(*Render::flatten(shot, state, {}, true), backdrop); });
    QByteArray png;
    const double encodeMs
        = median(5, [&] { png = *Render::encode(finished, Render::ImageType::png, 0.9, 1); });
    const QString input = dir.filePath(QStringLiteral("finished.bmp"));
    const QString magickOut = dir.filePath(QStringLiteral("magick.png"));
    finished.convertToFormat(QImage::Format_ARGB32).save(input);
    // Keeps a copy, since dir deletes its contents when main returns. QFile::copy does not replace
    // an existing file.
    if (qEnvironmentVariableIsSet("VIMBREL_BENCH_SAVE"))
        QFile::copy(input, qEnvironmentVariable("VIMBREL_BENCH_SAVE"));
    const double magickMs = median(5, [&] {
        QProcess::execute(QStringLiteral("convert"), { input, magickOut });
    });
    const qint64 magickSize = QFile(magickOut).size();
    std::printf("flatten + beautify, 2880x1800 with 20 marks: %.1f ms\n", flattenMs);
    std::printf("PNG encode of the finished %dx%d picture: %.1f ms, %lld bytes\n", finished.width(),
        finished.height(), encodeMs, (long long)png.size());
    std::printf("ImageMagick convert to PNG (includes reading a BMP and starting): %.1f ms, "
                "%lld bytes\n",
        magickMs, (long long)magickSize);
    std::printf("  encode time ratio ours/convert: %.2f, size ratio ours/convert: %.3f\n",
        encodeMs / magickMs, double(png.size()) / magickSize);

    // Decoding.
    const QByteArray shotPng = *Render::encode(shot, Render::ImageType::png, 0.9, 1);
    std::printf(
        "decode 2880x1800 PNG: %.1f ms\n", median(5, [&] { (void)Render::decode(shotPng); }));
    // Stretches the picture from 1.6:1 to 1.5:1, as scaled ignores the aspect ratio by default;
    // the content serves only as decoding work.
    const QImage huge = screenshot(2880, 1800).scaled(12000, 8000);
    const QByteArray hugeJpeg = *Render::encode(huge, Render::ImageType::jpeg, 0.9, 1);
    const double editingMs = median(3, [&] { (void)Render::decode(hugeJpeg); });
    const double fullMs = median(3, [&] { (void)QImage::fromData(hugeJpeg); });
    std::printf("decode 12000x8000 JPEG to editing size: %.1f ms (full-size decode %.1f ms, "
                "ratio %.2f)\n",
        editingMs, fullMs, editingMs / fullMs);

    // Copying the picture: from the press until the clipboard holds the promise.
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    model.load(shot, 1, QString(), false);
    const double copyMs = median(5, [&] {
        // Without clearing, the picture left by the previous run would already offer image/png and
        // the loop below would end at once.
        QGuiApplication::clipboard()->clear();
        model.copyPicture();
        while (!QGuiApplication::clipboard()->mimeData()
            || !QGuiApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")))
            QCoreApplication::processEvents();
    });
    std::printf("copyPicture until the clipboard offers the promise: %.1f ms\n", copyMs);

    // Text reading on the demo page.
    History history;
    const QImage page = Demo::sample(1600, 1000);
    for (const Mark &m : Demo::marks())
        history.add(m, page.size());
    const QImage demo = *Render::flatten(page, history.state, {}, true);
    // The first call has to be timed before any other reading in this process, as loading the
    // models falls into it.
    QElapsedTimer timer;
    timer.start();
    (void)OCR::text(demo);
    const double firstMs = timer.nsecsElapsed() / 1e6;
    const double warmMs = median(3, [&] { (void)OCR::text(demo); });
    std::printf("OCR of the demo page: first call %.0f ms, warm call %.0f ms\n", firstMs, warmMs);
    return 0;
}
