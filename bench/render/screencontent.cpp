/*
 * Paints a synthetic desktop picture from flat panels, several blocks of text and a patch of
 * coloured noise. BenchContent::screen lays everything out at fixed pixel positions, taking its
 * text from licenceLines and the noise from photo. The text needs a QGuiApplication to exist
 * before the call. The noise is seeded and repeats exactly, while the lettering depends on the
 * installed fonts and on whether the licence file can be read.
 */
#include "screencontent.h"

#include <QFile>
#include <QPainter>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Smooth fractal noise in 0..1: a few octaves of bilinearly interpolated random lattices.
QImage photo(int w, int h)
{
    QImage out(w, h, QImage::Format_RGB32);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1);
    struct Octave
    {
        int step;
        int cols;
        std::vector<float> values;
    };
    std::vector<Octave> octaves;
    for (int step = 256; step >= 2; step /= 2) {
        // Two extra columns and rows let the interpolation read the neighbour at ix + 1 and iy +
        // 1. For w = 740 and step 256 that is 4 columns: x = 739 lies in cell 2 and reads column
        // 3.
        Octave o { step, w / step + 2, {} };
        o.values.resize(size_t(o.cols) * size_t(h / step + 2));
        for (float &v : o.values)
            v = unit(random);
        octaves.push_back(std::move(o));
    }
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            float sum = 0, weight = 0, amplitude = 1;
            for (const Octave &o : octaves) {
                const float fx = float(x) / o.step, fy = float(y) / o.step;
                const int ix = int(fx), iy = int(fy);
                const float tx = fx - ix, ty = fy - iy;
                const auto at = [&](int cx, int cy) { return o.values[size_t(cy * o.cols + cx)]; };
                const float top = at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx;
                const float bottom = at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx;
                sum += amplitude * (top * (1 - ty) + bottom * ty);
                weight += amplitude;
                // Each finer octave counts 0.6 times the one before; dividing by the summed weight
                // keeps v within 0..1.
                amplitude *= 0.6f;
            }
            const float v = sum / weight;
            const float sky = float(y) / h;
            // The clamp matters most for blue: v = 1 in the top row gives 1.2, which would
            // overflow the channel, and a dark pixel near the bottom falls below 0.
            row[x] = qRgb(int(255 * std::clamp(v * 0.9f + 0.1f * sky, 0.f, 1.f)),
                int(255 * std::clamp(v * 0.8f + 0.15f, 0.f, 1.f)),
                int(255 * std::clamp(1.1f * v - 0.2f * sky + 0.1f, 0.f, 1.f)));
        }
    }
    return out;
}

QStringList licenceLines()
{
    QFile file(QStringLiteral("/usr/share/common-licenses/GPL-3"));
    QStringList lines;
    if (file.open(QIODevice::ReadOnly))
        lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Also covers a file that can't be opened, which leaves the list empty. Lines from a short
    // file stay in front of the generated ones.
    if (lines.size() < 50) {
        for (int i = 0; i < 400; ++i)
            lines << QStringLiteral("Line %1 of a page of text with words of different lengths, "
                                    "numbers like %2 and punctuation.")
                         .arg(i)
                         .arg(i * 7919 % 10007);
    }
    return lines;
}

} // namespace

QImage BenchContent::screen(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(QColor(250, 250, 248));
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRect(0, 0, width, 110), QColor(53, 54, 58));
    p.fillRect(QRect(20, 30, width - 40, 60), QColor(32, 33, 36));
    QFont ui(QStringLiteral("Liberation Sans"));
    ui.setPixelSize(26);
    p.setFont(ui);
    p.setPen(QColor(230, 230, 230));
    p.drawText(50, 70, QStringLiteral("https://www.example.org/licenses/gpl-3.0.html"));
    p.fillRect(QRect(0, 110, 420, height - 110), QColor(38, 50, 56));
    for (int i = 0; i < 30; ++i)
        p.drawText(40, 170 + 52 * i, QStringLiteral("Bookmark folder %1").arg(i + 1));

    const QStringList lines = licenceLines();
    QFont body(QStringLiteral("Liberation Serif"));
    body.setPixelSize(24);
    p.setFont(body);
    p.setPen(QColor(30, 30, 30));
    int line = 0;
    for (int column = 0; column < 2; ++column) {
        const int x = 470 + column * 820;
        for (int y = 160; y < height - 20 && line < lines.size(); y += 30)
            p.drawText(x, y, lines[line++].left(70));
    }
    const QRect code(2120, 140, width - 2140, 700);
    p.fillRect(code, QColor(40, 44, 52));
    QFont mono(QStringLiteral("Liberation Mono"));
    mono.setPixelSize(22);
    p.setFont(mono);
    p.setPen(QColor(200, 220, 180));
    // arg() replaces every %1 at once, so i = 3 gives "for (int k3 = 0; k3 < 111; ++k3) sum +=
    // k3;".
    for (int i = 0; i < 22; ++i)
        p.drawText(code.left() + 20, code.top() + 40 + 30 * i,
            QStringLiteral("for (int k%1 = 0; k%1 < %2; ++k%1) sum += k%1;").arg(i).arg(i * 37));
    // The noise fills what is left below the code panel, 740 x 900 at the default size; width must
    // exceed 2140 and height 900 for there to be any.
    p.drawImage(2120, 880, photo(width - 2140, height - 900));
    p.end();
    return page;
}
