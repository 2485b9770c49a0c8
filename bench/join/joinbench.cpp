// Prints the figures of joining screenshot files. Run by hand: build/bench/join/join_bench
// (joinvips.sh compares the program's join command with vips on files this writes).
#include "flows/joinflow.h"
#include "render/codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A long web-like page at 2 pixels per point: a header bar, paragraphs, code blocks, tables.
QImage longPage(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(QColor(252, 252, 250));
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    QFont body(QStringLiteral("Liberation Sans"));
    body.setPixelSize(30);
    QFont mono(QStringLiteral("Liberation Mono"));
    mono.setPixelSize(26);
    int y = 120;
    // Draws four kinds of block in turn, each moving y down by its own height plus the 40 below:
    // 316, 460, 456 and 460 pixels, so the pattern repeats every 1692. The block number i goes
    // into the texts and the colour, which makes blocks of one kind differ and gives the join rows
    // it can tell apart. The last block may run past the bottom edge, where it is clipped.
    for (int i = 0; y < height; ++i) {
        switch (i % 4) {
        case 0:
            p.setFont(body);
            p.setPen(QColor(20, 20, 30));
            for (int l = 0; l < 6; ++l, y += 46)
                p.drawText(200, y,
                    QStringLiteral("Paragraph %1, line %2: screenshots taken while scrolling "
                                   "are joined by the rows where they overlap.")
                        .arg(i)
                        .arg(l));
            break;
        case 1:
            // The box starts 30 above the first baseline; 10 lines of 40 plus 20 make it 420 high,
            // the same 420 that y has moved by the end of the case.
            p.fillRect(180, y - 30, width - 360, 10 * 40 + 20, QColor(40, 44, 52));
            p.setFont(mono);
            p.setPen(QColor(200, 220, 180));
            for (int l = 0; l < 10; ++l, y += 40)
                p.drawText(210, y,
                    QStringLiteral("    let value%1 = compute(%2, \"row\");")
                        .arg(l)
                        .arg(i * 10 + l));
            y += 20;
            break;
        case 2:
            p.setFont(body);
            for (int r = 0; r < 8; ++r, y += 52) {
                p.fillRect(180, y - 36, width - 360, 52, r % 2 ? QColor(240, 242, 246) : Qt::white);
                p.setPen(QColor(30, 30, 30));
                p.drawText(200, y, QStringLiteral("Item %1").arg(i * 8 + r));
                p.drawText(900, y, QStringLiteral("%1.00").arg((i * 37 + r * 11) % 500));
            }
            break;
        case 3:
            p.fillRect(200, y, 900, 360, QColor::fromHsv((i * 53) % 360, 120, 230));
            y += 420;
            break;
        }
        y += 40;
    }
    return page;
}

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

// Cuts count shots of 2880 x 1800 from one page, each step rows below the last. The page is just
// high enough for the final one: 10 shots with step 1200 need 1800 + 1200 * 9 = 12600 rows, and
// neighbours share 600. A step of 1800 or more would leave no overlap to join by.
QStringList writeShots(
    const QDir &dir, int count, int step, Render::ImageType type = Render::ImageType::png)
{
    const QImage page = longPage(2880, 1800 + step * (count - 1));
    QStringList files;
    for (int k = 0; k < count; ++k) {
        // Two digits keep the names in shooting order when sorted: 01, 02, up to 99.
        const QString path = dir.filePath(QStringLiteral("Screenshot %1.%2")
                                              .arg(k + 1, 2, 10, QLatin1Char('0'))
                                              .arg(Render::extension(type)));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(*Render::encode(page.copy(0, k * step, 2880, 1800), type, 0.9, 2));
        files << path;
    }
    return files;
}

// Peak resident memory from the VmHWM line, or -1 if there is none: "VmHWM:   51234 kB" gives
// 51234. Nothing here resets the mark, so a join measured after another in one process would show
// the larger of the two; main therefore starts a child for each.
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

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();

    // Writes N overlapping screenshots of a long page into DIR, for joinvips.sh.
    if (args.size() == 4 && args[1] == QLatin1String("--write-shots")) {
        const QStringList files = writeShots(QDir(args[2]), args[3].toInt(), 1500);
        for (const QString &f : files)
            std::printf("%s\n", qPrintable(f));
        return 0;
    }
    // Child mode: join the given files and report this process's peak memory.
    if (args.size() > 2 && args[1] == QLatin1String("--join")) {
        // Taken first, as the peak does not fall again: what Qt and start-up needed would
        // otherwise be hidden in the join's figure.
        const long before = peakKiB();
        const auto outcome = JoinFlow::joinFiles(args.mid(2));
        // One line of four numbers, which the parent splits at the spaces; 0 0 stands for a join
        // that gave no picture.
        std::printf("%ld %ld %d %d\n", before, peakKiB(),
            outcome.image ? outcome.image->width() : 0,
            outcome.image ? outcome.image->height() : 0);
        return 0;
    }

    // Each set is joined, then decoded and its output encoded once in the same format.
    for (const Render::ImageType type : { Render::ImageType::png, Render::ImageType::jpeg }) {
        const char *name = type == Render::ImageType::png ? "PNG" : "JPEG (quality 90)";
        QTemporaryDir dir;
        const QStringList ten = writeShots(QDir(dir.path()), 10, 1200, type);

        QElapsedTimer t;
        t.start();
        const auto outcome = JoinFlow::joinFiles(ten);
        const double joinMs = ms(t);

        t.restart();
        // The comparison does the decoding and encoding one after the other, without looking for
        // overlaps, so a ratio near 1 means the join took about as long as that alone.
        for (const QString &path : ten) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            (void)Render::decode(file.readAll());
        }
        (void)Render::encode(*outcome.image, type, 0.9, outcome.scale);
        const double baseMs = ms(t);
        std::printf("join of 10 %s files of 2880x1800 (output %dx%d): %.0f ms\n", name,
            outcome.image->width(), outcome.image->height(), joinMs);
        std::printf("decoding those 10 files and encoding the output once: %.0f ms (ratio %.2f)\n",
            baseMs, joinMs / baseMs);
    }

    QTemporaryDir many;
    const QStringList thirty = writeShots(QDir(many.path()), 30, 1500);
    QTemporaryDir manyJpeg;
    const QStringList thirtyJpeg
        = writeShots(QDir(manyJpeg.path()), 30, 1500, Render::ImageType::jpeg);
    // Ten and thirty files of a format show whether the peak grows with the number of files.
    for (const QStringList &files :
        { thirty.mid(0, 10), thirty, thirtyJpeg.mid(0, 10), thirtyJpeg }) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
            QStringList { QStringLiteral("--join") } + files);
        // -1 lifts the default limit of 30 seconds.
        child.waitForFinished(-1);
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        // A child that ended without printing gives one empty field and gets no line.
        if (f.size() == 4)
            std::printf(
                "peak memory of a %lld-file %s join: %ld MiB (%ld MiB before joining), output "
                "%sx%s; one picture is %.0f MiB\n",
                (long long)files.size(), files[0].endsWith(QLatin1String("png")) ? "PNG" : "JPEG",
                f[1].toLong() / 1024, f[0].toLong() / 1024, f[2].constData(), f[3].constData(),
                2880.0 * 1800 * 4 / 1048576);
    }
    return 0;
}
