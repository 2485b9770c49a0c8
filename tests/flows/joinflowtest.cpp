/*
 * Tests joining overlapping screenshots into one long picture, first through JoinFlow::joinFiles
 * and then through the built program's join command. A synthetic page is drawn, cut into
 * overlapping windows and saved as PNG files in a temporary directory. Because the source page is
 * known, the joined result can be checked against it by size, by recorded scale and, in the first
 * test, row by row. The other checks cover unreadable input, the limit of 30 files, exit statuses
 * and error text.
 */
#include "flows/joinflow.h"

#include "render/codec.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>
#include <gtest/gtest.h>

namespace {

// A long article: a title band, paragraphs of real text and a few coloured figures.
QImage longPage(int width, int height, double pixelsPerPoint)
{
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(QColor(250, 250, 248));
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(int(15 * pixelsPerPoint));
    p.setFont(font);
    const int line = int(24 * pixelsPerPoint);
    int y = line * 2;
    // The counter goes into the text and the figure colour, so neighbouring parts of the page
    // differ and an overlap has one clear position.
    for (int i = 0; y < height; ++i) {
        if (i % 9 == 8) {
            // Every ninth item is a figure; for i = 8 the hue is 296, for i = 17 it is 629 % 360 =
            // 269. It is three lines tall and y moves by four, which leaves room for the next text
            // above its baseline.
            p.fillRect(QRect(int(40 * pixelsPerPoint), y, width / 3, line * 3),
                QColor::fromHsv((i * 37) % 360, 140, 220));
            y += line * 4;
            continue;
        }
        p.setPen(QColor(30, 30, 40));
        p.drawText(int(20 * pixelsPerPoint), y,
            QStringLiteral("Line %1 of the article: the quick brown fox jumps over the lazy dog.")
                .arg(i));
        y += line;
    }
    return page;
}

// The ASSERT needs a void function and leaves only this helper, so the calling test carries on
// after a failed open.
void write(const QString &path, const QImage &image, double scale)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*Render::encode(image, Render::ImageType::png, 0.9, scale));
}

// Three overlapping windows of `page`, written oldest first under names in the opposite order,
// so only the file dates give the right order.
QStringList writeWindows(
    const QDir &dir, const QImage &page, int windowHeight, int step, double scale)
{
    // Prepending returns the newest file first: shot 7, shot 8, shot 9, where shot 9 is the top of
    // the page. Neither list order nor name order is therefore page order. The page must be at
    // least 2 * step + windowHeight tall, or the last window runs past its end.
    QStringList files;
    for (int k = 0; k < 3; ++k) {
        const QString path = dir.filePath(QStringLiteral("shot %1.png").arg(9 - k));
        write(path, page.copy(0, k * step, page.width(), windowHeight), scale);
        files.prepend(path);
        // Keeps the file times apart; with equal times the dates could not settle the order.
        QThread::msleep(20);
    }
    return files;
}

// Rows whose pixels differ between two pictures of one size (metadata aside).
int differingRows(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // -1 makes a size mismatch fail a comparison with 0 and keeps memcmp within both images.
    if (x.size() != y.size())
        return -1;
    int rows = 0;
    for (int row = 0; row < x.height(); ++row)
        rows += std::memcmp(x.constScanLine(row), y.constScanLine(row), size_t(x.width()) * 4) != 0;
    return rows;
}

// Runs the program to its end, waiting up to two minutes, and returns its exit code. Output is
// copied only for non-null pointers.
int run(const QStringList &arguments, QString *out = nullptr, QString *err = nullptr)
{
    QProcess process;
    process.start(QStringLiteral(VIMBREL_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    if (out)
        *out = QString::fromUtf8(process.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(process.readAllStandardError());
    return process.exitCode();
}

} // namespace

TEST(JoinFlow, joinsInDateOrderWithTheRecordedScale)
{
    QTemporaryDir dir;
    const QImage page = longPage(1200, 2200, 2);
    const QStringList files = writeWindows(QDir(dir.path()), page, 900, 600, 2);

    const JoinFlow::Outcome outcome = JoinFlow::joinFiles(files);
    ASSERT_TRUE(outcome.image);
    // The windows start at rows 0, 600 and 1200, so the last ends at 1200 + 900 = 2100. The page's
    // final 100 rows are in no window, hence the crop in the comparison below.
    EXPECT_EQ(outcome.image->size(), QSize(1200, 2100)) << outcome.note.toStdString();
    EXPECT_DOUBLE_EQ(outcome.scale, 2) << "1200 pixels over 600 points";
    EXPECT_EQ(outcome.unopened, 0);
    EXPECT_EQ(differingRows(*outcome.image, page.copy(0, 0, 1200, 2100)), 0)
        << "nothing repeated or missing";
}

TEST(JoinFlow, reportsUnopenedFilesAndKeepsScaleOneWithoutResolution)
{
    QTemporaryDir dir;
    const QImage page = longPage(800, 1500, 1);
    QStringList files = writeWindows(QDir(dir.path()), page, 700, 400, 1);
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    // Opening for writing creates an empty file: it exists but holds no picture, while missing.png
    // does not exist at all. Together they give the two unopened files.
    QFile(broken).open(QIODevice::WriteOnly);
    files << broken << dir.filePath(QStringLiteral("missing.png"));

    const JoinFlow::Outcome outcome = JoinFlow::joinFiles(files);
    ASSERT_TRUE(outcome.image);
    EXPECT_EQ(outcome.scale, 1);
    EXPECT_EQ(outcome.unopened, 2);
    EXPECT_TRUE(outcome.note.endsWith(QStringLiteral(" 2 files could not be opened.")))
        << outcome.note.toStdString();

    EXPECT_FALSE(JoinFlow::joinFiles({ broken }).image);
    EXPECT_EQ(JoinFlow::tooManyText(31),
        QStringLiteral("You can join up to 30 screenshots at a time. You chose 31. Please choose "
                       "30 or fewer."));
}

TEST(JoinCommand, writesTheLongPictureAndPrintsTheNote)
{
    QTemporaryDir dir;
    const QImage page = longPage(1000, 1800, 2);
    const QStringList files = writeWindows(QDir(dir.path()), page, 800, 500, 2);
    const QString output = dir.filePath(QStringLiteral("long.png"));

    QString out;
    ASSERT_EQ(run(QStringList { QStringLiteral("join") } + files
                      + QStringList { QStringLiteral("--output"), output },
                  &out),
        0);
    const QImage joined(output);
    EXPECT_EQ(joined.size(), QSize(1000, 1800));
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // PNG stores resolution in whole pixels per metre, so 1000 pixels at scale 2 may read back as
    // slightly more or less than 500 points.
    EXPECT_NEAR(*Render::pointWidth(file.readAll()), 500, 0.05) << "the scale is recorded";
    EXPECT_FALSE(out.trimmed().isEmpty());

    struct Case
    {
        const char *name;
        QStringList arguments;
        int status;
        const char *error;
    };
    const QString junk = dir.filePath(QStringLiteral("junk.png"));
    QFile(junk).open(QIODevice::WriteOnly);
    QStringList thirtyOne;
    // One path repeated is enough, since the limit counts arguments and not distinct files.
    for (int i = 0; i < 31; ++i)
        thirtyOne << files[0];
    const QString nothing = dir.filePath(QStringLiteral("nothing.png"));
    // Status 2 marks wrong arguments and 1 a join that failed. Junk is given twice to meet the
    // two-file minimum and reach the join itself. An empty error text matches any output, so those
    // cases check only the status and that no file was left.
    const Case cases[] = {
        { "no output", files, 2, "" },
        { "no files", { QStringLiteral("--output"), nothing }, 2, "" },
        { "31 files", QStringList(thirtyOne) << QStringLiteral("--output") << nothing, 2,
            "You can join up to 30 screenshots at a time. You chose 31." },
        { "nothing joinable", { junk, junk, QStringLiteral("--output"), nothing }, 1,
            "These pictures could not be joined." },
        { "one file", { files[0], QStringLiteral("--output"), nothing }, 2,
            "join needs two or more picture files." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString err;
        EXPECT_EQ(
            run(QStringList { QStringLiteral("join") } + c.arguments, nullptr, &err), c.status);
        EXPECT_TRUE(err.contains(QString::fromLatin1(c.error))) << err.toStdString();
        EXPECT_FALSE(QFile::exists(nothing));
    }
}
