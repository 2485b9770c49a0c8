// Speed of one redraw of the editor canvas: the picture and the overlay of 300 marks over a
// 2880 x 1800 picture, as a drag repaints it. Run by hand:
//   build/bench/ui/ui_bench
// The goal is under 8 ms a redraw, so that a drag stays at 60 frames a second or more. CPU is
// that of the thread that paints; the process_time rows count every thread, the marks drawn in
// the background after a zoom step or a new size included.

#include "document/markedit.h"
#include "editor/editormodel.h"
#include "platform/clipboard.h"
#include "ui/editorcanvas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <random>

namespace {

// A screenshot-like picture: flat panels and text-like stripes.
QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const bool stripe = (y / 14) % 3 == 0 && (x / 5) % 4 != 0 && (x / 300) % 2 == 0;
            const uchar v = stripe ? uchar(40) : uchar(220 + (x / 64 + y / 64) % 20);
            row[4 * x + 0] = v;
            row[4 * x + 1] = v;
            row[4 * x + 2] = uchar(std::min(255, v + 10));
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

// 300 marks of every drawing tool, spread over the picture, sizes as people draw them.
std::vector<Mark> marks(QSize picture)
{
    std::mt19937 random(7);
    const auto coordinate = [&](int limit) { return double(random() % unsigned(limit)); };
    const Tool tools[] = { Tool::arrow, Tool::box, Tool::ellipse, Tool::line, Tool::pen, Tool::text,
        Tool::highlight, Tool::step, Tool::blur, Tool::pixelate, Tool::redact, Tool::arrow,
        Tool::box, Tool::pen, Tool::text };
    std::vector<Mark> list;
    qint64 step = 0;
    for (int i = 0; i < 300; ++i) {
        Mark m;
        m.id = QUuid::createUuid();
        m.tool = tools[i % std::size(tools)];
        m.a = QPointF(coordinate(picture.width() - 300), coordinate(picture.height() - 200));
        m.b = m.a + QPointF(40 + coordinate(260), 20 + coordinate(180));
        m.colorHex = QStringLiteral("FF2D2D");
        m.width = 6;
        m.text = QStringLiteral("Note %1").arg(i);
        if (m.tool == Tool::step)
            m.number = ++step;
        if (m.tool == Tool::text || m.tool == Tool::step)
            m.b = m.a;
        if (m.tool == Tool::pen) {
            for (int k = 0; k < 60; ++k)
                m.points.push_back(m.a + QPointF(k * 4, 20 * std::sin(k / 5.0)));
            m.b = m.points.back();
        }
        list.push_back(m);
    }
    return list;
}

struct Scene
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    EditorCanvas canvas { model };

    Scene()
    {
        const QImage base = picture(2880, 1800);
        model.load(base, 2, QString(), false);
        History h;
        h.state.marks = marks(base.size());
        model.setHistory(h);
        while (!model.making().isEmpty() || !model.display()) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        canvas.resize(1440, 900);
    }

    static Scene &shared()
    {
        static Scene scene;
        return scene;
    }
};

// Like the window's backing store on a 24-bit X11 display.
QImage target(QSize size, double ratio)
{
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    return image;
}

void redraw(benchmark::State &state, double ratio, bool dragging)
{
    Scene &scene = Scene::shared();
    QImage image = target(scene.canvas.size(), ratio);
    const QRectF fit = scene.canvas.fit().rect;
    const double scale = scene.canvas.fit().scale;
    int frame = 0;
    for (auto _ : state) {
        if (dragging) { // a box being dragged out: the model's draft changes every frame
            const QPointF now((fit.width() / 2 + frame % 200) / scale, fit.height() / 2 / scale);
            scene.model.update(QPointF(100, 100), now);
            ++frame;
        }
        QPainter painter(&image); // the canvas covers every pixel itself
        scene.canvas.paint(painter, QSizeF(scene.canvas.size()));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    scene.model.finish();
    state.SetLabel(dragging ? "drag frame" : "redraw");
}

void redrawAtOne(benchmark::State &state)
{
    redraw(state, 1, false);
}
void dragAtOne(benchmark::State &state)
{
    Scene::shared().model.setTool(Tool::box);
    redraw(state, 1, true);
}
void redrawAtTwo(benchmark::State &state)
{
    redraw(state, 2, false);
}

// A redraw right after the whole list of marks changed (undo, redo, clear all, another
// picture): every mark is drawn again once.
void marksChanged(benchmark::State &state)
{
    Scene &scene = Scene::shared();
    const History all = scene.model.history();
    History fewer = all;
    fewer.state.marks.erase(fewer.state.marks.begin()); // an arrow: no piece involved
    QImage image = target(scene.canvas.size(), 1);
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        scene.model.setHistory((flip = !flip) ? fewer : all);
        state.ResumeTiming();
        QPainter painter(&image);
        scene.canvas.paint(painter, QSizeF(scene.canvas.size()));
    }
    scene.model.setHistory(all);
}

// A redraw after the marks changed to a list the canvas has not drawn lately (an edit deep in
// the undo history): every mark is drawn again.
void marksChangedCold(benchmark::State &state)
{
    Scene &scene = Scene::shared();
    const History all = scene.model.history();
    QImage image = target(scene.canvas.size(), 1);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        History changed = all;
        changed.state.marks.front().colorHex = QString::asprintf("%06X", ++round % 0xFFFFFF);
        scene.model.setHistory(changed);
        state.ResumeTiming();
        QPainter painter(&image);
        scene.canvas.paint(painter, QSizeF(scene.canvas.size()));
    }
    scene.model.setHistory(all);
}

// Where a full redraw goes: 300 marks of one tool drawn over the shown area (the overlay's
// mark pass alone, no layers).
void marksOfOneTool(benchmark::State &state)
{
    const Tool tool = Tool(state.range(0));
    const QSize picture(2880, 1800);
    std::vector<Mark> list;
    for (Mark m : marks(picture)) {
        m.tool = tool;
        m.text = QStringLiteral("Note");
        list.push_back(m);
    }
    const MarksOverlay overlay { list, std::nullopt, {}, picture };
    QImage image = target({ 1440, 900 }, 1);
    image.fill(Qt::white);
    for (auto _ : state) {
        QPainter painter(&image);
        overlay.drawMarks(painter, QSizeF(1440, 900));
    }
    state.SetLabel(Tools::rawValue(tool).toStdString());
}

// A frame of a drag that moves a selected mark: the mark follows the pointer, drawn over the
// layers that hold every other mark.
void moveFrame(benchmark::State &state)
{
    Scene &scene = Scene::shared();
    const auto &marks = scene.model.history().state.marks;
    const Mark picked = marks[marks.size() / 2]; // a mark from the middle of the stack
    scene.model.setSelecting(true);
    scene.model.select({ picked.id });
    QImage image = target(scene.canvas.size(), 1);
    const QSizeF picture(scene.model.base()->size());
    int frame = 0;
    for (auto _ : state) {
        const QPointF delta(frame % 200, (frame % 100) / 2.0);
        scene.model.setPreview({ MarkEdit::moved(picked, delta, picture) });
        ++frame;
        QPainter painter(&image);
        scene.canvas.paint(painter, QSizeF(scene.canvas.size()));
    }
    scene.model.cancelPreview();
    scene.model.setSelecting(false);
    state.SetLabel("move frame");
}

// Scrolling a joined page of 1440 x 30000 at 100 %, 300 marks over it, 40 points a frame.
void scrollTallPage(benchmark::State &state)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    const QImage base = picture(1440, 30000);
    model.load(base, 1, QString(), false);
    while (!model.base() || !model.display()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    History h;
    h.state.marks = marks(base.size());
    model.setHistory(h);
    while (!model.making().isEmpty()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    EditorCanvas canvas { model };
    canvas.resize(1440, 900);
    canvas.setZoom(1);
    QImage image = target(canvas.size(), 1);
    double y = 0;
    for (auto _ : state) {
        y += 40;
        if (y > 30000 - 900)
            y = 0;
        canvas.setScroll(QPointF(0, y));
        QPainter painter(&image);
        canvas.paint(painter, QSizeF(canvas.size()));
    }
    state.SetLabel("scroll frame");
}

// Waits, untimed, until the marks drawn in the background at the last zoom or size have arrived.
void settle(Scene &scene, benchmark::State &state)
{
    state.PauseTiming();
    while (!scene.canvas.settled()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

// A zoom step (Ctrl+= or Ctrl+-) about the pointer: the first frame at the new zoom. With
// `oneAtATime` (state.range(0)), as a person makes them, one key press at a time: the work started
// by the step before has finished; without, the keys come faster than that work can finish.
void zoomStep(benchmark::State &state)
{
    const bool oneAtATime = state.range(0) != 0;
    Scene &scene = Scene::shared();
    QImage image = target(scene.canvas.size(), 1);
    const double steps[] = { 0.5, 2.0 / 3, 0.75, 1, 1.25, 1, 0.75, 2.0 / 3 };
    int i = 0;
    for (auto _ : state) {
        scene.canvas.setZoom(steps[i++ % std::size(steps)], QPointF(500, 400));
        QPainter painter(&image);
        scene.canvas.paint(painter, QSizeF(scene.canvas.size()));
        if (oneAtATime)
            settle(scene, state);
    }
    scene.canvas.zoomToFit();
    state.SetLabel(oneAtATime ? "zoom step, one at a time" : "zoom step");
}

// The first redraw after the picture arrives or the canvas changes size also shrinks the
// picture to the size it is shown at. `oneAtATime` as for zoomStep.
void firstRedraw(benchmark::State &state)
{
    const bool oneAtATime = state.range(0) != 0;
    Scene &scene = Scene::shared();
    int width = 1440;
    for (auto _ : state) {
        width = width == 1440 ? 1439 : 1440;
        scene.canvas.resize(width, 900);
        QImage image = target(scene.canvas.size(), 1);
        QPainter painter(&image);
        scene.canvas.paint(painter, QSizeF(scene.canvas.size()));
        if (oneAtATime)
            settle(scene, state);
    }
    scene.canvas.resize(1440, 900);
    state.SetLabel(oneAtATime ? "new size, one at a time" : "new size");
}

BENCHMARK(redrawAtOne)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(dragAtOne)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(redrawAtTwo)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(marksChanged)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(marksChangedCold)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(firstRedraw)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(moveFrame)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(zoomStep)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(zoomStep)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(firstRedraw)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
// The same with the time of every thread counted: the marks drawn at the new zoom on another
// thread while the first frame shows them scaled, and the picture scaled on Qt's threads. The
// picture's scaling to a new fitted size starts from the event loop once a frame is done, which
// these rows do not run: the one-at-a-time rows above (argument 1) are the ones that include it.
BENCHMARK(zoomStep)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2)->MeasureProcessCPUTime();
BENCHMARK(firstRedraw)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2)->MeasureProcessCPUTime();
BENCHMARK(scrollTallPage)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(marksOfOneTool)
    ->Unit(benchmark::kMillisecond)
    ->DenseRange(int(Tool::arrow), int(Tool::step))
    ->Arg(int(Tool::redact))
    ->Arg(int(Tool::spotlight));

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("Canvas 1440 x 900 points, picture 2880 x 1800 pixels, 300 marks; goal < 8 ms\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
