/*
 * Draws pictures whose wording is known beforehand, has them read through OCR::text() or a
 * separate OCR::Recogniser, and compares the result with the expected lines. The drawing helpers
 * are paired with lists in reading order, so a picture and its list have to change together. Lines
 * are joined with newlines before most comparisons, so a lost, split or swapped line fails as
 * surely as a wrong letter. Tests that depend on the data folder or count engines build their own
 * Recogniser, because the one behind OCR::text() is shared by the whole process.
 */
#include "ocr/recogniser.h"

#include "ocr/ocr.h"
#include "pictures.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#ifdef VIMBREL_OCR_OPENMP
#include <omp.h>
#endif

using Pictures::markText;
using Pictures::plainText;

namespace {

QImage canvas(int width, int height, const QColor &colour)
{
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size alone has undefined pixels, so it is filled before anything is
    // drawn on it.
    picture.fill(colour);
    return picture;
}

void fill(QImage &picture, const QRectF &area, const QColor &colour)
{
    // The temporary painter ends with this statement. An image takes only one active painter at a
    // time, so the next helper can paint on it straight away.
    QPainter(&picture).fillRect(area, colour);
}

const QStringList pangram = { QStringLiteral("The quick brown fox jumps"),
    QStringLiteral("over the lazy dog 12345"), QStringLiteral("Settings and preferences") };

QImage plainPage(const QColor &background, const QColor &ink)
{
    QImage picture = canvas(900, 300, background);
    // The lines go at y = 60, 140 and 220, which keeps all three within the height of 300.
    for (int i = 0; i < 3; ++i)
        plainText(picture, pangram[i], { 30, 60.0 + 80 * i }, 28, ink);
    return picture;
}

const QStringList marksOnOrange = { QStringLiteral("Shipping address below"),
    QStringLiteral("Meeting moved to Friday"), QStringLiteral("Invoice number 58213") };

// Text marks in red, blue and navy on one orange background: read as it is, Tesseract returns
// garbage for the first two.
QImage marksOnOneColour()
{
    QImage picture = canvas(900, 340, QColor(0xe8, 0xa3, 0x3d));
    const QColor inks[]
        = { QColor(0xff, 0x2d, 0x2d), QColor(0x0a, 0x84, 0xff), QColor(0x1a, 0x1f, 0x33) };
    for (int i = 0; i < 3; ++i)
        markText(picture, marksOnOrange[i], { 40, 40.0 + 100 * i }, 40, inks[i]);
    return picture;
}

const QStringList marksOnBandsLines
    = { QStringLiteral("Quarterly report draft"), QStringLiteral("Meeting moved to Friday"),
          QStringLiteral("Invoice number 58213"), QStringLiteral("Shipping address below") };

// Bands of blue, green, purple and orange, each with a text mark.
QImage marksOnBands()
{
    QImage picture = canvas(900, 500, QColor(0xe8, 0xa3, 0x3d));
    // Three fills cover y = 0 to 375. The fourth band, 375 to 500, is the orange the canvas was
    // filled with.
    fill(picture, QRectF(0, 0, 900, 125), QColor::fromRgbF(0.12f, 0.32f, 0.75f));
    fill(picture, QRectF(0, 125, 900, 125), QColor::fromRgbF(0.13f, 0.6f, 0.3f));
    fill(picture, QRectF(0, 250, 900, 125), QColor(0x7a, 0x2c, 0x8f));
    const QColor inks[] = { QColor(0xff, 0x2d, 0x2d), QColor(0xff, 0xd6, 0x0a),
        QColor(0x0a, 0x84, 0xff), QColor(0xff, 0x2d, 0x2d) };
    // The marks go at y = 40, 165, 290 and 415, each 40 pixels below the top of its own 125-pixel
    // band, so none crosses a change of background.
    for (int i = 0; i < 4; ++i)
        markText(picture, marksOnBandsLines[i], { 40, 40.0 + 125 * i }, 40, inks[i]);
    return picture;
}

// The order page with what screenshots add to it: a red text mark beside the total, a dark
// panel of light monospace text, and a small blue button with white text.
QImage mixedPage()
{
    QImage picture = Pictures::orderPage();
    markText(picture, QStringLiteral("Click here"), { 820, 560 }, 32, QColor(0xff, 0x2d, 0x2d));
    fill(picture, QRectF(900, 150, 600, 160), QColor(0x1e, 0x1f, 0x22));
    const QString mono = QStringLiteral("Liberation Mono");
    plainText(picture, QStringLiteral("cmake --build build"), { 930, 200 }, 22,
        QColor(0xe0, 0xe0, 0xe0), mono);
    plainText(picture, QStringLiteral("ctest --output-on-failure"), { 930, 290 }, 22,
        QColor(0xe0, 0xe0, 0xe0), mono);
    {
        // The block ends this painter before the image is handed to plainText() for the button's
        // label.
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2a, 0x6f, 0xdb));
        p.drawRoundedRect(QRectF(200, 770, 120, 28), 4, 4);
    }
    plainText(picture, QStringLiteral("Save changes"), { 220, 789 }, 14, Qt::white);
    return picture;
}

// A strip of application chrome at 1x: small buttons, a label beside them, a dark navigation bar
// and a status line, in 14 px text.
QImage applicationStrip()
{
    QImage picture = canvas(700, 200, QColor(0xf3, 0xf3, 0xf3));
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2a, 0x6f, 0xdb));
        p.drawRoundedRect(QRectF(20, 20, 110, 26), 4, 4);
        p.setBrush(QColor(0xc6, 0x28, 0x28));
        p.drawRoundedRect(QRectF(150, 20, 110, 26), 4, 4);
        // fillRect() paints with the colour it is given and leaves the current brush out of it, so
        // the red set for the second button does not matter here.
        p.fillRect(QRectF(0, 80, 700, 40), QColor(0x26, 0x32, 0x38));
    }
    plainText(picture, QStringLiteral("Save changes"), { 36, 38 }, 14, Qt::white);
    plainText(picture, QStringLiteral("Delete file"), { 172, 38 }, 14, Qt::white);
    plainText(picture, QStringLiteral("Last edited two hours ago"), { 290, 38 }, 14,
        QColor(0x33, 0x33, 0x33));
    // The words are three spaces apart here but one apart in applicationStripLines: a wide gap has
    // to come back as a single space, and the bar as one line.
    plainText(picture, QStringLiteral("Dashboard   Reports   Accounts   Settings"), { 20, 105 }, 14,
        QColor(0xec, 0xef, 0xf1));
    plainText(picture, QStringLiteral("Showing 25 of 240 results"), { 20, 160 }, 14,
        QColor(0x55, 0x55, 0x55));
    return picture;
}

// Both button labels and the text beside them share y = 38, yet they are expected as three lines,
// from left to right (x = 36, 172, 290). The bar at y = 105 and the status line at y = 160 follow.
const QStringList applicationStripLines = { QStringLiteral("Save changes"),
    QStringLiteral("Delete file"), QStringLiteral("Last edited two hours ago"),
    QStringLiteral("Dashboard Reports Accounts Settings"),
    QStringLiteral("Showing 25 of 240 results") };

QStringList mixedPageLines()
{
    QStringList lines = Pictures::orderPageLines();
    // Rows from the top: the panel's lines fall between the title and the body lines, the mark
    // shares the total's row and stands to its right, the button is above "Pay now".
    lines.insert(1, QStringLiteral("cmake --build build"));
    // Index 3 already counts the line inserted above: title, first panel line, one line of the
    // order page, then this one.
    lines.insert(3, QStringLiteral("ctest --output-on-failure"));
    // The position is looked up by text, so the literal must match orderPageLines() exactly.
    // indexOf() gives -1 for a missing line, which would put the mark at the very front.
    lines.insert(
        lines.indexOf(QStringLiteral("Total due: 129.00")) + 1, QStringLiteral("Click here"));
    lines.insert(lines.indexOf(QStringLiteral("Pay now")), QStringLiteral("Save changes"));
    return lines;
}

// Compared as standard strings, so that a failure shows the text.
std::string textOf(const std::optional<QString> &text)
{
    // A failed reading has no value, while a picture without text gives an empty string. The
    // placeholder keeps the two apart in comparisons and in messages.
    return text ? text->toStdString() : std::string("<failed>");
}

std::string textOf(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

TEST(Recognition, readsTextWhateverItsColoursInReadingOrder)
{
    struct Case
    {
        const char *name;
        QImage picture;
        QStringList lines;
    };
    const Case cases[] = {
        { "dark on light", plainPage(Qt::white, QColor(0x20, 0x20, 0x20)), pangram },
        { "light on dark", plainPage(QColor(0x1e, 0x1f, 0x22), QColor(0xdc, 0xdc, 0xdc)), pangram },
        { "coloured with a white outline on one colour", marksOnOneColour(), marksOnOrange },
        { "coloured with a white outline on coloured bands", marksOnBands(), marksOnBandsLines },
        { "order page", Pictures::orderPage(), Pictures::orderPageLines() },
        { "mixed page", mixedPage(), mixedPageLines() },
        { "application strip", applicationStrip(), applicationStripLines },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT rather than ASSERT, so one misread picture does not keep the remaining cases from
        // running. The trace above names the case in the failure.
        EXPECT_EQ(textOf(OCR::text(c.picture)), textOf(c.lines));
    }
}

// Tesseract refuses pictures with a side over 32767 pixels; such a picture is read shrunk.
TEST(Recognition, readsPicturesTallerThanTesseractAccepts)
{
    QImage scroll = canvas(600, 33000, Qt::white);
    plainText(scroll, pangram[0], { 30, 80 }, 32, Qt::black);
    // At y = 32900 this line lies beyond 32767 itself, so cutting the picture off at the limit
    // would lose it. Only a reading that covers the full height returns both lines.
    plainText(scroll, pangram[1], { 30, 32900 }, 32, Qt::black);
    EXPECT_EQ(textOf(OCR::text(scroll)), textOf(pangram.mid(0, 2)));
}

TEST(Recognition, findsNoTextInBlankPictures)
{
    // One byte per pixel, unlike the 32-bit pictures from canvas(), so a second pixel format goes
    // through the reader as well.
    QImage unpainted(64, 32, QImage::Format_Grayscale8);
    unpainted.fill(0);
    QImage gradient = canvas(400, 300, Qt::white);
    {
        QPainter p(&gradient);
        QLinearGradient g(0, 0, 400, 300);
        g.setColorAt(0, QColor(0x20, 0x40, 0x90));
        g.setColorAt(1, QColor(0xf0, 0xe0, 0xd0));
        p.fillRect(gradient.rect(), g);
    }
    struct Case
    {
        const char *name;
        QImage picture;
    };
    const Case cases[] = {
        { "white", canvas(300, 200, Qt::white) },
        { "unpainted 64 x 32 grey", unpainted },
        { "gradient", gradient },
        { "regions without text",
            [] {
                // The lambda is called on the spot to build the picture inside the table. Its
                // coloured areas have strong edges but no letters, and those edges must not be
                // read as text.
                QImage page = canvas(800, 500, QColor(0xf3, 0xf3, 0xf3));
                fill(page, QRectF(0, 0, 800, 100), QColor::fromRgbF(0.12f, 0.32f, 0.75f));
                fill(page, QRectF(500, 300, 200, 60), QColor::fromRgbF(0.13f, 0.6f, 0.3f));
                return page;
            }() },
        { "panels ending a few pixels from the edges",
            [] {
                QImage crop = canvas(500, 300, Qt::white);
                // This panel starts 13 pixels from the left and 7 from the top. The next one ends
                // at x = 490, 10 pixels short of the right edge.
                fill(crop, QRectF(13, 7, 201, 97), QColor(0xc6, 0x28, 0x28));
                fill(crop, QRectF(250, 150, 240, 41), QColor(0x2a, 0x6f, 0xdb));
                return crop;
            }() },
        { "2 x 2", canvas(2, 2, Qt::black) },
        { "null", QImage() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected value is an empty string, not "<failed>": finding nothing counts as a
        // successful reading, even for the null picture.
        EXPECT_EQ(textOf(OCR::text(c.picture)), "");
    }
}

TEST(Recognition, failsWithoutLanguageDataAndSaysWhyOnce)
{
    QTemporaryDir empty;
    QTemporaryDir corrupt;
    ASSERT_TRUE(empty.isValid() && corrupt.isValid());
    {
        // Tesseract looks for English under this file name, so the file is found and only its
        // content is wrong. The block closes it, which writes the bytes out before a recogniser
        // opens it.
        QFile data(QDir(corrupt.path()).filePath(QStringLiteral("eng.traineddata")));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write(QByteArray(4096, '\x7f'));
    }
    struct Case
    {
        const char *name;
        QString folder;
    };
    const Case cases[] = {
        { "no such folder", QDir(empty.path()).filePath(QStringLiteral("missing")) },
        { "a folder without the data", empty.path() },
        { "a data file that is not language data", corrupt.path() },
    };
    const QImage picture = plainPage(Qt::white, Qt::black);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new recogniser for each case, so that a message already given for one folder cannot
        // silence the next.
        OCR::Recogniser recogniser({ c.folder, true });
        // The capture spans two reads and a warm-up. Three attempts to load an engine must
        // together produce the message exactly once.
        testing::internal::CaptureStderr();
        const auto first = recogniser.read(picture);
        recogniser.warm();
        const auto second = recogniser.read(picture);
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_FALSE(first);
        EXPECT_FALSE(second);
        EXPECT_EQ(said.count(QStringLiteral("text recognition is unavailable")), 1)
            << said.toStdString();
        EXPECT_TRUE(said.contains(c.folder)) << said.toStdString();
        // A failed load must not be counted as an engine.
        EXPECT_EQ(recogniser.engineCount(), 0);
    }
}

TEST(Recognition, warmUpAndAReadAtTheSameTimeLoadOneEngine)
{
    OCR::Recogniser recogniser({ OCR::tessdataFolder(), true });
    // Either thread may get to the loading first, and the result has to be the same both ways.
    std::thread warming([&] { recogniser.warm(); });
    const auto lines = recogniser.read(plainPage(Qt::white, Qt::black));
    // Joined before the first ASSERT, which returns from the test on failure: destroying a thread
    // that is still joinable ends the whole process.
    warming.join();
    ASSERT_TRUE(lines);
    EXPECT_EQ(textOf(OCR::joined(*lines)), textOf(pangram));
    EXPECT_EQ(recogniser.engineCount(), 1);

    // Later reads and warm-ups reuse it.
    recogniser.warm();
    EXPECT_TRUE(recogniser.read(marksOnOneColour()));
    EXPECT_EQ(recogniser.engineCount(), 1);
}

TEST(Recognition, readsOnSeveralThreadsAtOnce)
{
    OCR::Recogniser recogniser({ OCR::tessdataFolder(), true });
    struct Job
    {
        QImage picture;
        QStringList lines;
    };
    const Job jobs[] = {
        { plainPage(QColor(0x1e, 0x1f, 0x22), QColor(0xdc, 0xdc, 0xdc)), pangram },
        { marksOnBands(), marksOnBandsLines },
        { Pictures::orderPage(), Pictures::orderPageLines() },
    };
    std::vector<std::future<std::optional<std::vector<OCR::Observation>>>> reads;
    // The tasks use the recogniser and the jobs by reference. Both are declared before the futures
    // and so outlive them, and a future from std::async waits for its task when destroyed, even if
    // an ASSERT leaves early.
    for (const Job &job : jobs)
        reads.push_back(
            std::async(std::launch::async, [&] { return recogniser.read(job.picture); }));
    // Results are collected in the order of the jobs, not of completion, so index i matches a
    // reading with its expected lines.
    for (size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(i);
        const auto lines = reads[i].get();
        ASSERT_TRUE(lines);
        EXPECT_EQ(textOf(OCR::joined(*lines)), textOf(jobs[i].lines));
    }
    // The number depends on timing: a read that starts after another has ended can reuse its
    // engine, so one is enough, but three reads never need more than three.
    EXPECT_GE(recogniser.engineCount(), 1);
    EXPECT_LE(recogniser.engineCount(), 3);
}

TEST(Recognition, theSharedRecogniserReadsWhileWarmingUp)
{
    OCR::warmUp();
    // The warm-up may still be running at this point. The second read, after the global pool has
    // gone idle, covers the settled state.
    EXPECT_EQ(textOf(OCR::text(marksOnOneColour())), textOf(marksOnOrange));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(textOf(OCR::text(marksOnOneColour())), textOf(marksOnOrange));
}

#ifdef VIMBREL_OCR_OPENMP
TEST(Recognition, leavesTheThreadsOpenMPSettingAsItWas)
{
    OCR::Recogniser recogniser({ OCR::tessdataFolder(), true });
    const int before = omp_get_max_active_levels();
    omp_set_max_active_levels(2);
    // The checks from here on are EXPECTs, so a failure still reaches the last line, which
    // restores the setting for later tests on this thread.
    EXPECT_TRUE(recogniser.read(plainPage(Qt::white, Qt::black)));
    EXPECT_EQ(omp_get_max_active_levels(), 2);
    omp_set_max_active_levels(before);
}
#endif

// A full screen is read in bands cut at rows without ink, on several threads: the same lines in
// the same order as one whole reading, with boxes on the whole picture.
TEST(Recognition, readsAFullScreenInBandsAsItReadsItWhole)
{
    QImage screen = canvas(2400, 1500, QColor(0xfa, 0xfa, 0xfa));
    fill(screen, { 0, 0, 2400, 110 }, QColor(0x2a, 0x6f, 0xdb));
    // The side panel fills the rest of the height, 110 + 1390 = 1500, so a row cut across the
    // screen meets different backgrounds.
    fill(screen, { 0, 110, 460, 1390 }, QColor(0x26, 0x32, 0x38));
    Pictures::markText(screen, QStringLiteral("Window title"), { 40, 30 }, 48, Qt::white);
    QStringList drawn { QStringLiteral("Window title") };
    // The two columns are 10 pixels out of step, 170 and 180 for the first row, and advance by 54.
    // The last row is at 1412 and 1422, still within 1500.
    for (int i = 0; i < 24; ++i) {
        const QString side = QStringLiteral("Folder number %1").arg(i + 1);
        const QString body
            = QStringLiteral("Paragraph %1 of the page shown in the window").arg(i + 1);
        plainText(screen, side, { 30, 170.0 + 54 * i }, 26, QColor(0xec, 0xef, 0xf1));
        plainText(screen, body, { 540, 180.0 + 54 * i }, 26, QColor(0x22, 0x22, 0x22));
        drawn << side << body;
    }
    // The two recognisers differ only in the third option, so a difference between the readings
    // comes from the bands.
    OCR::Recogniser whole({ OCR::tessdataFolder(), true, false });
    OCR::Recogniser banded({ OCR::tessdataFolder(), true, true });
    const auto once = whole.read(screen);
    const auto inBands = banded.read(screen);
    ASSERT_TRUE(once);
    ASSERT_TRUE(inBands);
    EXPECT_EQ(OCR::joined(*inBands), OCR::joined(*once));
    // One title and 24 rows of two texts make 49 lines. The count catches text that both readings
    // lost, which comparing them with each other would not show.
    EXPECT_EQ(OCR::joined(*inBands).split(QLatin1Char('\n')).size(), drawn.size());
    // Boxes are on the whole picture: the last paragraph line is near the bottom.
    const auto last = std::find_if(inBands->begin(), inBands->end(), [](const OCR::Observation &o) {
        return o.text.startsWith(QStringLiteral("Paragraph 24"));
    });
    ASSERT_NE(last, inBands->end());
    // The box's y is a fraction of the height counted from the bottom, hence the 1 minus.
    // Paragraph 24 is drawn at y = 180 + 54 × 23 = 1422, and 1422 / 1500 is about 0.95.
    EXPECT_GT(1 - last->box.center().y(), 0.9);
}
