/*
 * Checks how recognised pieces become table rows and reading order, and how marks on a picture
 * change the text read from it. Cases laid out with piece() go straight into OCR::tableRows() or
 * OCR::inReadingOrder(), so they exercise the layout rules without recognising anything. The other
 * tests draw or load a picture and send it through OCR::text() or OCR::markedText(), so a failure
 * there can come from the recognition as well as from the layout. Expected lists hold one entry
 * per output line, with the cells of a joined row separated by one space.
 */
#include "ocr/lines.h"

#include "ocr/marked.h"
#include "ocr/ocr.h"
#include "pictures.h"

#include <QPainter>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// A piece at (left, top) of w x h pixels in a 1000 x 1000 picture, as the recogniser gives it.
OCR::Observation piece(const char *text, double left, double top, double w, double h = 20)
{
    // Pixels count down from the top, but the box counts up from the bottom in fractions of the
    // picture. A piece at top 25 and 20 high gets y = 1 - 45 / 1000 = 0.955 and height 0.02, so it
    // reaches up to 0.975.
    return { QRectF(left / 1000, 1 - (top + h) / 1000, w / 1000, h / 1000),
        QString::fromUtf8(text) };
}

// Sorts with OCR::ordered() before taking the texts. The table cases therefore check which pieces
// were joined, not the order in which OCR::tableRows() returns them.
QStringList textsOf(const std::vector<OCR::Observation> &observations)
{
    QStringList lines;
    for (const OCR::Observation &o : OCR::ordered(observations))
        lines << o.text;
    return lines;
}

// Each mark gets an id of its own, so several can sit in one EditState. Step and text marks are
// placed by passing the same point twice.
Mark mark(Tool tool, QPointF a, QPointF b, double width = 6)
{
    Mark m;
    m.id = QUuid::createUuid();
    m.tool = tool;
    m.a = a;
    m.b = b;
    m.colorHex = QStringLiteral("FF3B30");
    m.width = width;
    return m;
}

QImage page(int w, int h)
{
    // A new QImage has undefined pixels, so the fill has to come before anything is drawn or read.
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

} // namespace

TEST(TableRows, rowsThatLineUpBecomeOneLineEach)
{
    struct Case
    {
        const char *name;
        std::vector<OCR::Observation> pieces;
        QStringList lines;
    };
    // In the listing the number columns share right edges, not left ones: "1" and "12" both end at
    // 120, "4096" and "17" both at 220. "12" even touches the permissions at 100, and the joined
    // line still needs a space there. The other three cases must stay unjoined: a single pair with
    // only one-piece rows around it, second cells at 300 to 350 and 520 to 630 that share no
    // column, and matching rows 600 pixels apart with text only 20 high.
    const Case cases[] = {
        { "columns of a listing (10 px a character)",
            { piece("-rw-r--r--", 0, 0, 100), piece("1", 110, 0, 10), piece("root", 130, 0, 40),
                piece("4096", 180, 0, 40), piece("-rw-r--r--", 0, 25, 100),
                piece("12", 100, 25, 20), piece("root", 130, 25, 40), piece("17", 200, 25, 20) },
            { QStringLiteral("-rw-r--r-- 1 root 4096"), QStringLiteral("-rw-r--r-- 12 root 17") } },
        { "a label beside a button, rows of one piece around it",
            { piece("Title of the dialog", 0, 0, 190), piece("Cancel", 0, 40, 60),
                piece("Apply changes", 400, 40, 130), piece("Footer text here", 0, 80, 160) },
            { QStringLiteral("Title of the dialog"), QStringLiteral("Cancel"),
                QStringLiteral("Apply changes"), QStringLiteral("Footer text here") } },
        { "two rows of pairs that do not line up",
            { piece("Name", 0, 0, 40), piece("Robin", 300, 0, 50),
                piece("Delivery address", 0, 25, 160), piece("High Street", 520, 25, 110) },
            { QStringLiteral("Name"), QStringLiteral("Robin"), QStringLiteral("Delivery address"),
                QStringLiteral("High Street") } },
        { "table rows far apart are not neighbours",
            { piece("ab", 0, 0, 20), piece("cd", 300, 0, 20), piece("ab", 0, 600, 20),
                piece("cd", 300, 600, 20) },
            { QStringLiteral("ab"), QStringLiteral("cd"), QStringLiteral("ab"),
                QStringLiteral("cd") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textsOf(OCR::tableRows(c.pieces)), c.lines);
    }
    // Boxes that are not numbers are kept as they are.
    const auto odd = OCR::tableRows({ { QRectF(qQNaN(), 0, 1, 1), QStringLiteral("x") } });
    // Only the count is checked, because a NaN coordinate is unequal even to itself and comparing
    // the box would fail for an untouched piece.
    ASSERT_EQ(odd.size(), 1u);
}

// A terminal window with `ls -l`: light monospaced text on a dark background.
TEST(TableRows, readsATerminalListingRowByRow)
{
    const QStringList rows = {
        QStringLiteral("total 48"),
        QStringLiteral("drwxr-xr-x 2 robin staff 4096 Mar  5 14:03 bench"),
        QStringLiteral("-rw-r--r-- 1 robin staff 1210 Mar  5 09:12 CMakeLists.txt"),
        QStringLiteral("-rw-r--r-- 1 robin staff 8735 Feb 28 17:40 README.md"),
        QStringLiteral("drwxr-xr-x 9 robin staff 4096 Mar  4 11:58 scripts"),
        QStringLiteral("drwxr-xr-x 12 robin staff 4096 Mar  5 14:01 src"),
        QStringLiteral("drwxr-xr-x 11 robin staff 4096 Mar  1 08:30 tests"),
    };
    // Seven rows give a height of 60 + 34 * 7 = 298. The baselines run from 44 to 248, so the last
    // row keeps 50 pixels below it.
    QImage terminal(1200, 60 + 34 * int(rows.size()), QImage::Format_RGB32);
    terminal.fill(QColor(0x1e, 0x1f, 0x22));
    for (int i = 0; i < rows.size(); ++i)
        Pictures::plainText(terminal, rows[i], { 20, 44.0 + 34 * i }, 22, QColor(0xe0, 0xe0, 0xe0),
            QStringLiteral("Liberation Mono"));
    const auto text = OCR::text(terminal);
    ASSERT_TRUE(text);
    const QStringList lines = text->split(QLatin1Char('\n'));
    // A wrong row count doesn't stop the test. The comparison below still runs over the rows both
    // lists have, which shows where the reading went astray.
    EXPECT_EQ(lines.size(), rows.size()) << text->toStdString();
    // Starts at 1 because "total 48" has no columns to compare.
    for (int i = 1; i < std::min(lines.size(), rows.size()); ++i) {
        SCOPED_TRACE(rows[i].toStdString());
        // simplified() turns each run of spaces into one, so the padded day in "Mar  5" doesn't
        // produce an empty word.
        const QStringList words = rows[i].simplified().split(QLatin1Char(' '));
        const QStringList read = lines[i].simplified().split(QLatin1Char(' '));
        int same = 0;
        // Words are compared by position, so a word lost or split early in the row also puts the
        // ones after it out of place. A row of 9 words needs 8 matches: one misread word passes,
        // columns out of order don't.
        for (int k = 0; k < std::min(words.size(), read.size()); ++k)
            same += words[k] == read[k] ? 1 : 0;
        EXPECT_GE(same, words.size() - 1) << lines[i].toStdString() << " (columns in order)";
    }
}

// Reads one picture twice with the same marks, first whole and then cropped. Text under a
// redaction must vanish, text inside a box must survive, and the marks' own texts must appear as
// lines.
TEST(MarkedText, marksHideOnlyWhatTheyAreMeantToHide)
{
    QImage picture = page(900, 420);
    Pictures::plainText(picture, QStringLiteral("Save changes"), { 60, 80 }, 28, Qt::black);
    Pictures::plainText(picture, QStringLiteral("Order number"), { 60, 180 }, 28, Qt::black);
    Pictures::plainText(picture, QStringLiteral("received today"), { 460, 180 }, 28, Qt::black);
    Pictures::plainText(picture, QStringLiteral("Card 4242 4242"), { 60, 300 }, 28, Qt::black);

    EditState state;
    // A red box about 20 pixels around "Save changes", a step disc between the two pieces of the
    // second line, a text mark of two lines, and a redaction over the card number.
    state.marks.push_back(mark(Tool::box, { 40, 35 }, { 270, 110 }));
    // The disc is centred at x = 380, in the gap between "Order number", which starts at 60, and
    // "received today", which starts at 460. Both must be read in full with the "1" as a line of
    // its own.
    Mark step = mark(Tool::step, { 380, 170 }, { 380, 170 });
    step.number = 1;
    state.marks.push_back(step);
    Mark note = mark(Tool::text, { 560, 260 }, { 560, 260 }, 5);
    note.text = QStringLiteral("Check this\nand that");
    state.marks.push_back(note);
    // Spans y 265 to 310, around the card line whose baseline is at 300.
    state.marks.push_back(mark(Tool::redact, { 50, 265 }, { 330, 310 }));

    const auto text = OCR::markedText(picture, state, {});
    ASSERT_TRUE(text);
    const QStringList lines = text->split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("Save changes"))) << text->toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("1"))) << text->toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Order number"))) << text->toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("received today"))) << text->toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Check this"))) << text->toStdString();
    // A missing line has index -1, which would make this expect "and that" at index 0. The check
    // for "Check this" just above rules that out.
    EXPECT_EQ(
        lines.indexOf(QStringLiteral("and that")), lines.indexOf(QStringLiteral("Check this")) + 1)
        << text->toStdString();
    // Searches the whole text rather than whole lines, so even one group of the number left inside
    // a longer line fails.
    EXPECT_FALSE(text->contains(QStringLiteral("4242"))) << "redacted";
    // Relies on the earlier check that "Save changes" is present, since a missing line's index of
    // -1 would also be less.
    EXPECT_LT(lines.indexOf(QStringLiteral("Save changes")), lines.indexOf(QStringLiteral("1")));

    // A crop that leaves out the first line leaves out its text, and the marks outside it.
    state.crop = QRectF(0, 140, 900, 100);
    const auto cropped = OCR::markedText(picture, state, {});
    ASSERT_TRUE(cropped);
    EXPECT_FALSE(cropped->contains(QStringLiteral("Save"))) << cropped->toStdString();
    EXPECT_FALSE(cropped->contains(QStringLiteral("Check this"))) << cropped->toStdString();
    EXPECT_FALSE(cropped->contains(QStringLiteral("and that"))) << cropped->toStdString();
    EXPECT_TRUE(cropped->contains(QStringLiteral("Order number"))) << cropped->toStdString();
}

// A real screenshot of `ls -l` in a terminal (xterm, Liberation Mono 11 pt, black on white).
TEST(TableRows, readsAScreenshotOfATerminal)
{
    const QImage terminal(QStringLiteral(VIMBREL_OCR_DATA "/terminal-listing.png"));
    // A file that can't be loaded gives a null image. Stopping here reports that instead of a
    // recognition failure.
    ASSERT_FALSE(terminal.isNull());
    const auto text = OCR::text(terminal);
    ASSERT_TRUE(text);
    const QStringList lines = text->split(QLatin1Char('\n'));
    EXPECT_EQ(lines.size(), 28) << "the total and 27 rows\n" << text->toStdString();
    // Whole lines must match exactly, with one space between columns. "31" and "12288" are a digit
    // wider than the "2" and "4096" of other rows, so they cover cells whose width changes within
    // a column.
    const QStringList expected = {
        QStringLiteral("drwxr-xr-x 2 root root 4096 May 20 2026 audit"),
        QStringLiteral("drwxr-xr-x 31 root root 4096 Dec 16 13:50 cmake"),
        QStringLiteral("drwxr-xr-x 2 root root 4096 Jun 24 2025 cryptsetup"),
        QStringLiteral("drwxr-xr-x 3 root root 12288 May 20 2026 gconv"),
    };
    for (const QString &line : expected)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << text->toStdString();
}

// Pieces laid out as the recogniser gives them, in a 1000 x 1000 picture (see piece()), put in
// reading order.
TEST(ReadingOrder, readsColumnsOneAfterTheOtherAndGridsRowByRow)
{
    struct Case
    {
        const char *name;
        std::vector<OCR::Observation> pieces;
        QStringList lines;
    };
    // The prose columns span 0 to 420 and 500 to 930, with the heading and footer outside them.
    // The sidebar's rows are 30 pixels apart and the table's 25, so the two don't line up: the
    // sidebar is read alone, then the table by rows. In the menu, two of five entries have no
    // shortcut and must not break the pairing of the rest. In the listing the second cell starts
    // at 270, 230 and 250, leaving gaps of 50, 10 and 30 pixels, yet each row is still one line.
    const Case cases[] = {
        { "two prose columns under a heading",
            { piece("Terms and conditions", 0, 0, 300),
                piece("the first line of the left column", 0, 40, 420),
                piece("the first line of the right column", 500, 40, 430),
                piece("the second line on the left side", 0, 65, 410),
                piece("the second line on the right side", 500, 65, 420),
                piece("a short end", 0, 90, 100),
                piece("the third line on the right side", 500, 90, 415),
                piece("A footer across the page", 0, 150, 900) },
            { QStringLiteral("Terms and conditions"),
                QStringLiteral("the first line of the left column"),
                QStringLiteral("the second line on the left side"), QStringLiteral("a short end"),
                QStringLiteral("the first line of the right column"),
                QStringLiteral("the second line on the right side"),
                QStringLiteral("the third line on the right side"),
                QStringLiteral("A footer across the page") } },
        { "a sidebar beside a table, a path bar above, a status bar below",
            { piece("/usr/share", 0, 0, 100), piece("Home", 0, 40, 50, 24),
                piece("Name", 200, 38, 50), piece("Size", 450, 38, 40),
                piece("Documents", 0, 70, 100, 24), piece("alpha", 200, 63, 50),
                piece("4 items", 450, 63, 70), piece("beta", 200, 88, 40),
                piece("2 items", 450, 88, 70), piece("Music", 0, 100, 50, 24),
                piece("gamma", 200, 113, 60), piece("9 items", 450, 113, 70),
                piece("3 items, free space 12 GB", 0, 160, 300) },
            { QStringLiteral("/usr/share"), QStringLiteral("Home"), QStringLiteral("Documents"),
                QStringLiteral("Music"), QStringLiteral("Name Size"),
                QStringLiteral("alpha 4 items"), QStringLiteral("beta 2 items"),
                QStringLiteral("gamma 9 items"), QStringLiteral("3 items, free space 12 GB") } },
        { "a menu: shortcuts on the rows of their entries, entries without one between them",
            { piece("New Window", 0, 0, 100), piece("Ctrl+N", 300, 0, 60),
                piece("Open Recent", 0, 25, 110), piece("Save", 0, 50, 40),
                piece("Ctrl+S", 300, 50, 60), piece("Print Preview", 0, 75, 130),
                piece("Print...", 0, 100, 70), piece("Ctrl+P", 300, 100, 60) },
            { QStringLiteral("New Window Ctrl+N"), QStringLiteral("Open Recent"),
                QStringLiteral("Save Ctrl+S"), QStringLiteral("Print Preview"),
                QStringLiteral("Print... Ctrl+P") } },
        { "a listing whose right-aligned sizes move the cells' edges",
            { piece("lrwxrwxrwx 1 root root", 0, 0, 220), piece("28 Feb 17 FileCheck", 270, 0, 190),
                piece("-rwxr-xr-x 1 root root", 0, 25, 220),
                piece("2057824 Aug 9 Xvfb", 230, 25, 180),
                piece("-rwxr-xr-x 1 root root", 0, 50, 220),
                piece("68496 Sep 20 apt", 250, 50, 160) },
            { QStringLiteral("lrwxrwxrwx 1 root root 28 Feb 17 FileCheck"),
                QStringLiteral("-rwxr-xr-x 1 root root 2057824 Aug 9 Xvfb"),
                QStringLiteral("-rwxr-xr-x 1 root root 68496 Sep 20 apt") } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        // The texts are taken in the order returned. Going through textsOf() would sort them again
        // with OCR::ordered() and hide a wrong reading order. The size goes along because the
        // boxes hold only fractions of the picture.
        for (const OCR::Observation &o : OCR::inReadingOrder(c.pieces, QSizeF(1000, 1000)))
            lines << o.text;
        EXPECT_EQ(lines, c.lines);
    }
}
