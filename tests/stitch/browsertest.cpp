// Joins screenshots that a real browser engine drew while scrolling local pages (made by
// browser/shoot.py with headless Chromium) and compares the long picture with the browser's own
// rendering of the whole page.
#include "stitch/join.h"
#include "stitch/overlap.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// One scrolled series as shoot.py lists it in cases.txt.
struct Series
{
    QString name;
    int ratio = 1; // pixels per point
    int view = 0; // view height, points
    std::vector<int> offsets; // where each shot was taken, points
};

// Where the screenshots are, made on first use; the reason when they cannot be made.
struct Shots
{
    QDir dir;
    std::vector<Series> series;
    QString skipped;
};

const Shots &shots()
{
    static const Shots made = [] {
        QImageReader::setAllocationLimit(0); // the whole pages at 2 pixels per point are tall
        Shots s;
        s.dir = QDir(QStringLiteral(BROWSER_SHOTS_DIR));
        QProcess shoot;
        shoot.start(QStringLiteral("python3"),
            { QStringLiteral(BROWSER_PAGES_DIR "/shoot.py"), s.dir.path(),
                QStringLiteral(BROWSER_PAGES_DIR) });
        if (!shoot.waitForFinished(540000) || shoot.exitStatus() != QProcess::NormalExit) {
            s.skipped = QStringLiteral("the screenshot maker did not finish");
            return s;
        }
        const QString errors = QString::fromUtf8(shoot.readAllStandardError()).trimmed();
        if (shoot.exitCode() == 77) {
            s.skipped = errors;
            return s;
        }
        if (shoot.exitCode() != 0) {
            s.skipped = QStringLiteral("FAILED: ") + errors;
            return s;
        }
        QFile list(s.dir.filePath(QStringLiteral("cases.txt")));
        if (!list.open(QIODevice::ReadOnly)) {
            s.skipped = QStringLiteral("FAILED: no cases.txt");
            return s;
        }
        QTextStream in(&list);
        while (!in.atEnd()) {
            const QStringList f = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (f.size() < 4)
                continue;
            Series series { f[0], f[1].toInt(), f[2].toInt(), {} };
            for (qsizetype i = 3; i < f.size(); ++i)
                series.offsets.push_back(f[i].toInt());
            s.series.push_back(series);
        }
        return s;
    }();
    return made;
}

// The picture as a JPEG file of `quality` would give it back.
QImage throughJpeg(const QImage &picture, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", quality);
    return QImage::fromData(bytes, "JPEG");
}

bool sameRow(const QImage &a, int ya, const QImage &b, int yb)
{
    return std::memcmp(a.constScanLine(ya), b.constScanLine(yb), size_t(a.width()) * 4) == 0;
}

// Joins one series (as JPEG files of quality 90 with `jpeg`) and compares it with the page.
void checkSeries(const QDir &dir, const Series &series, bool jpeg)
{
    std::vector<QImage> shots;
    std::vector<QImage> pictures;
    for (size_t k = 0; k < series.offsets.size(); ++k) {
        QImage shot(dir.filePath(QStringLiteral("%1-%2.png").arg(series.name).arg(k)));
        ASSERT_FALSE(shot.isNull());
        shots.push_back(shot.convertToFormat(QImage::Format_RGB32));
        pictures.push_back(jpeg ? throughJpeg(shots.back(), 90) : shots.back());
    }
    const QImage full = QImage(dir.filePath(series.name + QStringLiteral("-full.png")))
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(full.isNull());
    const int first = series.offsets.front();
    const QImage truth = full.copy(0, first * series.ratio, full.width(),
        (series.offsets.back() - first + series.view) * series.ratio);

    // Each pair on its own: a seam found must be the true scroll.
    const Stitch::Sizes sizes = Stitch::sizes(pictures[0].width());
    std::optional<Stitch::Copies> previous;
    for (size_t k = 0; k < pictures.size(); ++k) {
        std::optional<Stitch::Copies> current
            = Stitch::copies(pictures[k], sizes, pictures[k].height());
        ASSERT_TRUE(current);
        if (previous) {
            std::optional<Stitch::Seam> seam = Stitch::match(*previous, *current, sizes);
            if (!seam)
                seam = Stitch::match(*previous, *current, sizes, true);
            const int scrolled = (series.offsets[k] - series.offsets[k - 1]) * series.ratio;
            EXPECT_TRUE(seam) << "pair " << k << " did not match";
            if (seam) {
                EXPECT_EQ(seam->upper - seam->lower, scrolled) << "pair " << k;
            }
        }
        previous = std::move(current);
    }

    const std::optional<Stitch::Result> result = Stitch::joinReport(int(pictures.size()), 30000,
        40000000, [&](int k) { return std::optional<QImage>(pictures[size_t(k)]); });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->unmatched, 0) << qPrintable(Stitch::summary(*result));
    const QImage joined = result->image.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(joined.size(), truth.size());
    // Every row must be the page's row there. A JPEG file's rows are not, but each must be the
    // row of a file whose lossless shot shows the page's row at that place.
    int differs = -1;
    for (int y = 0; y < truth.height() && differs < 0; ++y) {
        bool found = false;
        if (!jpeg && sameRow(joined, y, truth, y))
            continue;
        for (size_t k = 0; k < shots.size() && !found; ++k) {
            const int row = y - (series.offsets[k] - first) * series.ratio;
            if (row < 0 || row >= shots[k].height() || !sameRow(joined, y, pictures[k], row))
                continue;
            // The browser draws a few rows of the first view differently from the same rows of
            // the whole page (a sticky header's own layer): there the first shot is right.
            found = sameRow(shots[k], row, truth, y) ? jpeg : k == 0;
        }
        if (!found)
            differs = y;
    }
    EXPECT_EQ(differs, -1) << "first row that is not the browser's page";
}

class BrowserJoin : public testing::TestWithParam<bool>
{
};

TEST_P(BrowserJoin, JoinsEverySeriesAsTheBrowserDrawsThePage)
{
    const bool jpeg = GetParam();
    const Shots &s = shots();
    if (s.skipped.startsWith(QLatin1String("FAILED")))
        FAIL() << qPrintable(s.skipped);
    if (!s.skipped.isEmpty())
        GTEST_SKIP() << "chromium cannot make the screenshots: " << qPrintable(s.skipped);
    ASSERT_FALSE(s.series.empty());
    for (const Series &series : s.series) {
        SCOPED_TRACE(qPrintable(series.name));
        checkSeries(s.dir, series, jpeg);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrowserJoin, testing::Values(false, true), [](const testing::TestParamInfo<bool> &info) {
        return info.param ? std::string("Jpeg90") : std::string("Png");
    });

} // namespace
