/*
 * Draws made-up pages into images, then cuts them into screenshots and builds the picture that
 * joining them should give. page() sets up a painter that works in points and hands it to the
 * drawing function for the kind, which adds blocks from the top down until y reaches the height;
 * the image edge cuts off the rest. Random numbers are taken while painting, so one more or one
 * fewer can change everything drawn after it. shots() and joined() work on finished images and
 * count in pixels, so the bars given to them need the same scale as the page.
 */
#include "pages.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace Pages {

namespace {

// A small deterministic generator, the same on every platform.
class Random
{
public:
    // The multiplication spreads neighbouring seeds far apart. The added one matters for seed 0:
    // the state becomes 1, where a state of 0 would make next() return 0 for ever.
    explicit Random(unsigned seed)
        : m_state(seed * 2654435761u + 1u)
    { }
    // Three xor-and-shift steps, each of them reversible, so a state other than 0 can't turn into
    // 0. The new state is also the result.
    unsigned next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // Gives 0 to n - 1. For n of 0 or less it gives 0 and leaves the state alone, so such a call
    // doesn't shift the numbers that follow; drawFigure leans on this when a circle is larger than
    // its picture.
    int below(int n) { return n > 0 ? int(next() % unsigned(n)) : 0; }
    // Both ends are included: between(10, 14) is 10 + below(5), so 10 to 14.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }

private:
    unsigned m_state;
};

// Order and length matter as well as content: code() picks from the first 30 entries by a fixed
// bound, and sentence() from the whole list, so adding, removing or moving a word changes the
// pages. Keep entries in Latin-1, as they are read with fromLatin1.
const std::array words {
    "the",
    "screen",
    "picture",
    "scroll",
    "window",
    "long",
    "page",
    "text",
    "line",
    "join",
    "overlap",
    "row",
    "copy",
    "mark",
    "editor",
    "file",
    "capture",
    "with",
    "from",
    "under",
    "every",
    "simple",
    "again",
    "rather",
    "than",
    "should",
    "would",
    "because",
    "between",
    "settings",
    "account",
    "result",
    "report",
    "number",
    "value",
    "update",
    "server",
    "message",
    "today",
    "meeting",
    "project",
    "review",
    "release",
    "branch",
    "change",
    "morning",
    "quickly",
    "careful",
    "budget",
    "design",
    "layout",
    "colour",
    "shadow",
    "and",
    "or",
    "is",
    "was",
    "to",
    "of",
    "in",
    "on",
    "it",
    "we",
    "you",
    "they",
    "a",
};

// Takes one number for each word and one more after each word but the last to decide on a comma. A
// count of 0 gives just the full stop.
QString sentence(Random &random, int count)
{
    QString s;
    for (int i = 0; i < count; ++i) {
        QString w = QString::fromLatin1(words[size_t(random.below(int(words.size())))]);
        if (i == 0)
            w[0] = w[0].toUpper();
        if (i > 0)
            s += QLatin1Char(' ');
        s += w;
        // The comma joins its word before the next space is added, so wrapped() can't split them.
        // The count is tested first, so the last word takes no number for a comma.
        if (i + 1 < count && random.below(9) == 0)
            s += QLatin1Char(',');
    }
    return s + QLatin1Char('.');
}

// Breaks `text` into lines no wider than `width` in `font`.
QStringList wrapped(const QString &text, const QFont &font, double width)
{
    const QFontMetricsF fm(font);
    QStringList lines;
    QString line;
    // Skipping empty parts drops doubled or trailing spaces, such as the one article() leaves
    // after the last sentence of a paragraph.
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // A word that is too wide by itself still gets a line of its own, and that line is wider
        // than `width`. Without the isEmpty test such a word at the start would first push out an
        // empty line.
        if (!line.isEmpty() && fm.horizontalAdvance(candidate) > width) {
            lines << line;
            line = word;
        } else {
            line = candidate;
        }
    }
    // The loop stores a line when the next word doesn't fit, so the last line is still waiting
    // here. Empty text gives an empty list.
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// Sizes are in pixels, not font points, so they don't depend on the image's resolution setting;
// the painter's scale then enlarges them together with the layout. If the family isn't installed
// Qt substitutes another, and lines may wrap elsewhere.
QFont sans(int pixels, bool bold = false, bool italic = false)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QFont mono(int pixels)
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(pixels);
    return f;
}

// Draws lines of text from `top`, one every `lineHeight` points; gives the y below them.
double drawLines(QPainter &p, const QStringList &lines, double x, double top, double lineHeight)
{
    // Metrics come from the painter's current font, so callers set the font before calling.
    const QFontMetricsF fm(p.font());
    double y = top;
    for (const QString &line : lines) {
        // drawText wants the baseline, so this centres ascent plus descent within the line. With a
        // line height of 20, ascent 12 and descent 4, the text is 16 tall, leaves 2 above, and its
        // baseline lies 14 below y.
        p.drawText(QPointF(x, y + (lineHeight + fm.ascent() - fm.descent()) / 2), line);
        y += lineHeight;
    }
    return y;
}

// Fills `r` with a gradient between two random hues and scatters six translucent circles over it.
// It leaves the painter without a pen, so callers must set one before they draw text.
void drawFigure(QPainter &p, Random &random, QRectF r)
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor::fromHsv(random.below(360), 120, 230));
    g.setColorAt(1, QColor::fromHsv(random.below(360), 160, 150));
    p.fillRect(r, g);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        p.setBrush(QColor::fromHsv(random.below(360), 90, 250, 180));
        const double d = random.between(20, 70);
        // The position is limited to the width and height less the diameter, which keeps the
        // circle inside `r`. If the diameter doesn't fit, below() gives 0 and the circle starts at
        // the left or top edge and sticks out.
        p.drawEllipse(QRectF(r.left() + random.below(int(r.width() - d)),
            r.top() + random.below(int(r.height() - d)), d, d));
    }
    p.setBrush(Qt::NoBrush);
}

// A title, then random blocks: headings, figures, quotes and lists come up one time in ten each,
// plain paragraphs six times in ten. Each branch moves y down, which is what ends the loop.
void article(QPainter &p, Random &random, int width, int height)
{
    p.fillRect(QRectF(0, 0, width, height), Qt::white);
    // The column is at most 680 wide and centred: a width of 1000 gives margins of 160. Below a
    // width of 728 the margin stays at 24 and the column shrinks instead, so 400 leaves 352.
    const double margin = std::max(24.0, (width - 680) / 2.0);
    const double column = width - 2 * margin;
    double y = 32;
    p.setPen(QColor(0x11, 0x11, 0x11));
    p.setFont(sans(32, true));
    y = drawLines(p, wrapped(sentence(random, 6), p.font(), column), margin, y, 40) + 16;
    while (y < height) {
        const int kind = random.below(10);
        if (kind == 0) {
            p.setPen(QColor(0x22, 0x22, 0x22));
            p.setFont(sans(24, true));
            y = drawLines(p, wrapped(sentence(random, 4), p.font(), column), margin, y + 12, 32)
                + 8;
        } else if (kind == 1) {
            const QRectF r(margin, y + 8, column, random.between(140, 220));
            drawFigure(p, random, r);
            p.setPen(QColor(0x66, 0x66, 0x66));
            p.setFont(sans(13, false, true));
            y = drawLines(p, { sentence(random, 5) }, margin, r.bottom() + 6, 20) + 12;
        } else if (kind == 2) {
            p.setFont(sans(17, false, true));
            // Wrapped before anything is drawn, because the bar beside the quote needs the number
            // of lines for its height.
            const QStringList lines
                = wrapped(sentence(random, random.between(12, 30)), p.font(), column - 24);
            // The 26 per line must match the line height passed to drawLines below, or the bar
            // ends above or below the text.
            p.fillRect(QRectF(margin, y, 4, lines.size() * 26), QColor(0x3b, 0x82, 0xf6));
            p.setPen(QColor(0x55, 0x55, 0x55));
            y = drawLines(p, lines, margin + 20, y, 26) + 18;
        } else if (kind == 3) {
            p.setFont(sans(16));
            p.setPen(QColor(0x22, 0x22, 0x22));
            // The count is drawn once, when the loop starts, and then runs down to 0.
            for (int i = random.between(2, 5); i > 0; --i) {
                p.setBrush(QColor(0x22, 0x22, 0x22));
                // Centred 13 below y, half the line height of 26, so the dot sits beside the first
                // line even when the item wraps.
                p.drawEllipse(QPointF(margin + 8, y + 13), 3, 3);
                p.setBrush(Qt::NoBrush);
                y = drawLines(p,
                    wrapped(sentence(random, random.between(5, 14)), p.font(), column - 24),
                    margin + 24, y, 26);
            }
            y += 14;
        } else {
            p.setFont(sans(16));
            p.setPen(QColor(0x22, 0x22, 0x22));
            // Sentences are gathered into one string and wrapped together, so a new sentence can
            // begin in the middle of a line.
            QString text;
            for (int i = random.between(2, 5); i > 0; --i)
                text += sentence(random, random.between(8, 20)) + QLatin1Char(' ');
            y = drawLines(p, wrapped(text, p.font(), column), margin, y, 26) + 16;
        }
    }
}

// Writes invented functions one after another through the `line` helper, which alone moves y and
// the line number on. The grey gutter and its divider are painted first over the full height, so
// blank lines show them too.
void code(QPainter &p, Random &random, int width, int height)
{
    const double lineHeight = 20;
    const double gutter = 56;
    p.fillRect(QRectF(0, 0, width, height), Qt::white);
    p.fillRect(QRectF(0, 0, gutter, height), QColor(0xf6, 0xf8, 0xfa));
    p.fillRect(QRectF(gutter, 0, 1, height), QColor(0xd0, 0xd7, 0xde));
    const QColor plain(0x24, 0x29, 0x2f), keyword(0xcf, 0x22, 0x2e), type(0x05, 0x50, 0xae),
        string(0x0a, 0x30, 0x69), comment(0x6e, 0x77, 0x81), number(0x8a, 0x8f, 0x98);
    p.setFont(mono(13));
    const QFontMetricsF fm(p.font());
    int lineNumber = 1;
    double y = 0;
    // Draws one numbered line from coloured parts, each starting where the measured width of the
    // one before ends. With no parts it still writes the number and moves down, which is how blank
    // lines are made.
    auto line = [&](int indent, std::initializer_list<std::pair<QString, QColor>> parts) {
        const double base = y + (lineHeight + fm.ascent() - fm.descent()) / 2;
        p.setPen(number);
        const QString n = QString::number(lineNumber++);
        // Measuring the number first aligns it to the right, ending 10 before the gutter's edge
        // whether it has one digit or three.
        p.drawText(QPointF(gutter - 10 - fm.horizontalAdvance(n), base), n);
        // An indent step is four spaces of the current font, so indent 2 starts eight space widths
        // further right.
        double x = gutter + 12 + indent * 4 * fm.horizontalAdvance(QLatin1Char(' '));
        for (const auto &[text, colour] : parts) {
            p.setPen(colour);
            p.drawText(QPointF(x, base), text);
            x += fm.horizontalAdvance(text);
        }
        y += lineHeight;
    };
    // Limited to the first 30 entries of `words`, the last of which is "settings".
    auto word = [&] { return QString::fromLatin1(words[size_t(random.below(30))]); };
    // Tested between functions, not between lines, so the last function is written to its end even
    // where it runs past the bottom.
    while (y < height) {
        if (random.below(3) == 0)
            line(
                0, { { QStringLiteral("// ") + sentence(random, random.between(3, 9)), comment } });
        const QString name = word() + QLatin1Char('_') + word();
        line(0,
            { { QStringLiteral("static "), keyword }, { QStringLiteral("int "), type },
                { name + QStringLiteral("(const Item &item, int count)"), plain } });
        line(0, { { QStringLiteral("{"), plain } });
        for (int i = random.between(2, 9); i > 0; --i) {
            // Cases 0, 1 and 2 come up one time in five each; 3 and 4 both fall to the default, so
            // plain declarations are twice as common.
            switch (random.below(5)) {
            case 0:
                line(1,
                    { { QStringLiteral("if "), keyword },
                        { QStringLiteral("(item.") + word() + QStringLiteral(" > ")
                                + QString::number(random.below(100)) + QStringLiteral(")"),
                            plain } });
                line(2,
                    { { QStringLiteral("return "), keyword },
                        { word() + QStringLiteral("(item, \""), plain }, { word(), string },
                        { QStringLiteral("\");"), plain } });
                break;
            case 1:
                line(1,
                    { { QStringLiteral("for "), keyword },
                        { QStringLiteral("(int i = 0; i < count; ++i) {"), plain } });
                line(2,
                    { { QStringLiteral("total += ") + word() + QStringLiteral("[i];"), plain } });
                line(1, { { QStringLiteral("}"), plain } });
                break;
            case 2:
                line(0, {});
                break;
            default:
                line(1,
                    { { QStringLiteral("const auto ") + word() + QStringLiteral(" = ") + word()
                            + QStringLiteral("(item, ") + QString::number(random.below(1000))
                            + QStringLiteral(");"),
                        plain } });
            }
        }
        line(1, { { QStringLiteral("return "), keyword }, { QStringLiteral("count;"), plain } });
        line(0, { { QStringLiteral("}"), plain } });
        line(0, {});
    }
}

// One header row, then rows of equal height down to the bottom. The row number and host change on
// every row, while the other cells choose from a few values, so neighbouring rows often differ by
// a few digits.
void table(QPainter &p, Random &random, int width, int height)
{
    const double margin = 24;
    const double rowHeight = 36;
    const double left = margin, right = width - margin;
    p.fillRect(QRectF(0, 0, width, height), Qt::white);
    // Where each column starts, as a share of the table's inner width.
    const std::array<double, 6> columns { 0, 0.08, 0.30, 0.50, 0.66, 0.80 };
    // For a width of 1048 the inner width is 1000, so column 2 starts at 24 + 12 + 300 = 336.
    auto at = [&](int c) { return left + 12 + columns[size_t(c)] * (right - left); };
    double y = margin;
    p.setFont(sans(14, true));
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.fillRect(QRectF(left, y, right - left, rowHeight), QColor(0xee, 0xf0, 0xf3));
    const std::array titles { "#", "Host", "Region", "Status", "Latency", "Updated" };
    for (int c = 0; c < 6; ++c)
        drawLines(p, { QString::fromLatin1(titles[size_t(c)]) }, at(c), y, rowHeight);
    y += rowHeight;
    const std::array regions { "eu-west-1", "eu-west-2", "us-east-1" };
    p.setFont(sans(14));
    for (int row = 1; y < height; ++row) {
        if (row % 2 == 0)
            p.fillRect(QRectF(left, y, right - left, rowHeight), QColor(0xf8, 0xf9, 0xfa));
        p.fillRect(QRectF(left, y + rowHeight - 1, right - left, 1), QColor(0xe1, 0xe4, 0xe8));
        p.setPen(QColor(0x33, 0x33, 0x33));
        // The items of a braced list are evaluated from left to right, so the random numbers go to
        // region, status, latency and time in that order. Moving a cell changes which number it
        // gets. The host is padded to four digits: row 1 is node-0101.
        const QStringList cells {
            QString::number(row),
            QStringLiteral("node-%1").arg(100 + row, 4, 10, QLatin1Char('0')),
            QString::fromLatin1(regions[size_t(random.below(4) == 0 ? 1 : 0)]),
            random.below(12) == 0 ? QStringLiteral("stopped") : QStringLiteral("running"),
            QStringLiteral("%1 ms").arg(random.between(10, 14)),
            QStringLiteral("10:%1").arg(random.between(20, 22)),
        };
        for (int c = 0; c < 6; ++c)
            drawLines(p, { cells[c] }, at(c), y, rowHeight);
        y += rowHeight;
    }
    // The table's frame runs down both sides, so no row is one plain shade.
    p.fillRect(QRectF(left, margin, 1, height), QColor(0xd0, 0xd4, 0xd9));
    // Painted after the rows, whose backgrounds reach from edge to edge and would cover it. The x
    // of right - 1 keeps the line inside the table.
    p.fillRect(QRectF(right - 1, margin, 1, height), QColor(0xd0, 0xd4, 0xd9));
}

// Each pass adds one message, now and then with a date divider before it. Messages by the last of
// the four authors sit on the right in green without a name; the others get an avatar and a name
// on the left.
void chat(QPainter &p, Random &random, int width, int height)
{
    p.fillRect(QRectF(0, 0, width, height), Qt::white);
    const std::array names { "Ada", "Grace", "Linus", "Me" };
    const std::array hues { 210, 20, 140 };
    double y = 16;
    int minute = 0;
    while (y < height) {
        if (random.below(14) == 0) {
            p.fillRect(QRectF(16, y + 14, width - 32, 1), QColor(0xe5, 0xe5, 0xe5));
            p.setFont(sans(12, true));
            const QString day = QStringLiteral("Tuesday %1 March").arg(random.between(1, 28));
            const double w = QFontMetricsF(p.font()).horizontalAdvance(day) + 20;
            // The rule is drawn across the full width first, then this patch, 10 wider than the
            // label on each side, clears a gap for it. The patch is 20 tall from y + 4, so the
            // rule at y + 14 meets the label at mid-height.
            p.fillRect(QRectF((width - w) / 2, y + 4, w, 20), Qt::white);
            p.setPen(QColor(0x88, 0x88, 0x88));
            drawLines(p, { day }, (width - w) / 2 + 10, y + 4, 20);
            y += 40;
        }
        const int author = random.below(4);
        // `hues` has three entries, so index 3 must not reach it; this test keeps author 3 out of
        // the branch that reads it.
        const bool mine = author == 3;
        // 70 percent of the width, but no more than 520: a width of 400 gives 280, which leaves
        // 256 for text after 12 of padding on each side.
        const double bubbleMax = std::min(width * 0.7, 520.0);
        p.setFont(sans(15));
        const QStringList lines
            = wrapped(sentence(random, random.between(2, 24)), p.font(), bubbleMax - 24);
        // The bubble shrinks to its widest line, so a short message gets a narrow bubble.
        double textWidth = 0;
        for (const QString &l : lines)
            textWidth = std::max(textWidth, QFontMetricsF(p.font()).horizontalAdvance(l));
        const double bw = textWidth + 24;
        // 21 per line plus 8 above and 8 below, so three lines give 79. The 21 must match the
        // drawLines calls below.
        const double bh = lines.size() * 21 + 16;
        minute += random.between(0, 3);
        // `minute` keeps growing, and the remainder holds the label within 00 to 59, so after
        // 09:59 the times start over.
        const QString time = QStringLiteral("09:%1").arg(minute % 60, 2, 10, QLatin1Char('0'));
        p.setRenderHint(QPainter::Antialiasing);
        if (mine) {
            const QRectF bubble(width - 16 - bw, y, bw, bh);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xd9, 0xfd, 0xd3));
            p.drawRoundedRect(bubble, 12, 12);
            p.setPen(QColor(0x11, 0x11, 0x11));
            drawLines(p, lines, bubble.left() + 12, y + 8, 21);
            p.setFont(sans(11));
            p.setPen(QColor(0x99, 0x99, 0x99));
            // The time goes beneath the bubble, in the first 16 of the 24 that y then moves on.
            drawLines(p, { time }, bubble.right() - 34, bubble.bottom(), 16);
            y = bubble.bottom() + 24;
        } else {
            const QColor colour = QColor::fromHsv(hues[size_t(author)], 140, 200);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(QRectF(16, y, 36, 36));
            p.setPen(Qt::white);
            p.setFont(sans(16, true));
            p.drawText(QRectF(16, y, 36, 36), Qt::AlignCenter,
                QString::fromLatin1(names[size_t(author)]).left(1));
            p.setPen(QColor(0x22, 0x22, 0x22));
            p.setFont(sans(13, true));
            drawLines(p, { QString::fromLatin1(names[size_t(author)]) }, 64, y, 18);
            p.setFont(sans(11));
            p.setPen(QColor(0x99, 0x99, 0x99));
            drawLines(p, { time }, 64 + 60, y, 18);
            const QRectF bubble(64, y + 20, bw, bh);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xf0, 0xf2, 0xf5));
            p.drawRoundedRect(bubble, 12, 12);
            p.setPen(QColor(0x11, 0x11, 0x11));
            // Back to the font the lines were wrapped and measured in, since the name and time
            // changed it. Another size would make the text miss its bubble.
            p.setFont(sans(15));
            drawLines(p, lines, bubble.left() + 12, bubble.top() + 8, 21);
            y = bubble.bottom() + 14;
        }
        p.setBrush(Qt::NoBrush);
        // Undoes what this pass turned on, so the next one, and its date divider, starts with the
        // same painter state.
        p.setRenderHint(QPainter::Antialiasing, false);
    }
}

// Fills rows of equal tiles, each a random picture with a caption of two to five words on a single
// line that isn't wrapped to the tile.
void gallery(QPainter &p, Random &random, int width, int height)
{
    p.fillRect(QRectF(0, 0, width, height), QColor(0xfa, 0xfa, 0xfa));
    const int columns = width >= 600 ? 3 : 2;
    const double gap = 16;
    // There is one more gap than there are columns, as both outer edges have one. A width of 640
    // gives (640 - 64) / 3 = 192.
    const double tile = (width - gap * (columns + 1)) / columns;
    double y = gap;
    p.setFont(sans(13));
    while (y < height) {
        // Chosen once for the row, so its pictures end level: 75 percent of a 192 tile is 144.
        const double tall = tile * random.between(60, 90) / 100;
        for (int c = 0; c < columns; ++c) {
            const QRectF r(gap + c * (tile + gap), y, tile, tall);
            drawFigure(p, random, r);
            // Must be set again for each tile because drawFigure removes the pen. It leaves the
            // font alone, so that is set once before the loop.
            p.setPen(QColor(0x44, 0x44, 0x44));
            drawLines(p, { sentence(random, random.between(2, 5)) }, r.left(), r.bottom() + 4, 20);
        }
        // 24 for the caption (4 of space and a line of 20), then the gap and 4 more.
        y += tall + 24 + gap + 4;
    }
}

// The same four sections over and over, only their numbers changing: six lines of a paragraph,
// a dark code block, a striped table and a plain coloured box. Every 846 points the page looks
// as it did, but for the numbers and the box's colour.
void report(QPainter &p, int width, int height)
{
    p.fillRect(QRectF(0, 0, width, height), QColor(252, 252, 250));
    p.setRenderHint(QPainter::Antialiasing);
    double y = 60;
    // `i` counts sections and chooses both their kind and their numbers; nothing random is used.
    // The sections take 138, 210, 208 and 210, each followed by 20, which adds up to 846. Changing
    // a step here changes that period.
    for (int i = 0; y < height; ++i) {
        switch (i % 4) {
        case 0:
            p.setFont(sans(15));
            p.setPen(QColor(20, 20, 30));
            // In the text sections y is the baseline of the next line, not its top, which is why
            // the backgrounds in the other sections start some way above y.
            for (int l = 0; l < 6; ++l, y += 23)
                p.drawText(QPointF(100, y),
                    QStringLiteral("Paragraph %1, line %2: screenshots taken while scrolling "
                                   "are joined by the rows where they overlap.")
                        .arg(i)
                        .arg(l));
            break;
        case 1:
            // Reaches from 15 above the first baseline to 195 below it, around ten lines that are
            // 20 apart.
            p.fillRect(QRectF(90, y - 15, width - 180, 210), QColor(40, 44, 52));
            p.setFont(mono(13));
            p.setPen(QColor(200, 220, 180));
            for (int l = 0; l < 10; ++l, y += 20)
                p.drawText(QPointF(105, y),
                    QStringLiteral("    let value%1 = compute(%2, \"row\");")
                        .arg(l)
                        .arg(i * 10 + l));
            y += 10;
            break;
        case 2:
            p.setFont(sans(15));
            for (int r = 0; r < 8; ++r, y += 26) {
                // A band from 18 above to 8 below the baseline is as tall as the step of 26, so
                // the bands touch without gaps.
                p.fillRect(QRectF(90, y - 18, width - 180, 26),
                    r % 2 ? QColor(240, 242, 246) : QColor(Qt::white));
                p.setPen(QColor(30, 30, 30));
                p.drawText(QPointF(100, y), QStringLiteral("Item %1").arg(i * 8 + r));
                // Section 2, row 1 gives 74 + 11 = 85, shown as 85.00. The remainder keeps the
                // number below 500.
                p.drawText(QPointF(450, y), QStringLiteral("%1.00").arg((i * 37 + r * 11) % 500));
            }
            break;
        case 3:
            // The hue steps with the section and wraps at 360: section 3 gets 159, section 7 gets
            // 371 - 360 = 11.
            p.fillRect(QRectF(100, y, 450, 180), QColor::fromHsv((i * 53) % 360, 120, 230));
            y += 210;
            break;
        }
        y += 20;
    }
}

// A navigation panel: a light column with a list of section names, the current one marked.
void drawSidebar(QPainter &p, QRect r, int scale)
{
    // The clip set below must not outlast this function: shots() goes on to draw the header and
    // footer with the same painter, and both lie outside `r`.
    p.save();
    p.setClipRect(r);
    p.fillRect(r, QColor(0xf3, 0xf4, 0xf6));
    // QRect's right() is the last column inside the rectangle, so the divider belongs to the panel
    // and hides no further column of the page.
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), QColor(0xd1, 0xd5, 0xdb));
    p.setFont(sans(14 * scale));
    const QStringList items { QStringLiteral("Overview"), QStringLiteral("Getting started"),
        QStringLiteral("Capturing"), QStringLiteral("Marking up"), QStringLiteral("Joining"),
        QStringLiteral("Shortcuts"), QStringLiteral("Settings"), QStringLiteral("Files"),
        QStringLiteral("Clipboard"), QStringLiteral("Troubleshooting") };
    for (int i = 0; i < items.size(); ++i) {
        // Works in pixels, so `scale` multiplies every length by hand. At scale 1 item 4, the
        // marked one, starts 16 + 144 = 160 below the top and is 28 tall.
        const QRect item(r.left() + 8 * scale, r.top() + (16 + 36 * i) * scale,
            r.width() - 16 * scale, 28 * scale);
        if (i == 4)
            p.fillRect(item, QColor(0xdb, 0xe4, 0xff));
        p.setPen(i == 4 ? QColor(0x1d, 0x4e, 0xd8) : QColor(0x37, 0x41, 0x51));
        p.drawText(item.adjusted(10 * scale, 0, 0, 0), Qt::AlignVCenter, items[i]);
    }
    p.restore();
}

} // namespace

// The image is width by height times `scale` pixels, while the drawing functions see points. One
// generator goes by reference through the whole page; Report takes none, so `seed` has no effect
// on it.
QImage page(Kind kind, int width, int height, int scale, unsigned seed)
{
    QImage image(width * scale, height * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // From here on one unit is `scale` pixels, so layout and line breaks are worked out in points.
    p.scale(scale, scale);
    p.setRenderHint(QPainter::TextAntialiasing);
    Random random(seed);
    switch (kind) {
    case Kind::Article:
        article(p, random, width, height);
        break;
    case Kind::Code:
        code(p, random, width, height);
        break;
    case Kind::Table:
        table(p, random, width, height);
        break;
    case Kind::Chat:
        chat(p, random, width, height);
        break;
    case Kind::Gallery:
        gallery(p, random, width, height);
        break;
    case Kind::Report:
        report(p, width, height);
        break;
    }
    return image;
}

// The background covers the whole image, so no separate fill is needed. Title and circles are
// centred on the height, so the bar can be made taller or lower.
QImage headerBar(int width, int height, int scale)
{
    QImage image(width * scale, height * scale, QImage::Format_RGB32);
    QPainter p(&image);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, width, height), QColor(0x24, 0x29, 0x2f));
    p.setPen(Qt::white);
    p.setFont(sans(18, true));
    drawLines(p, { QStringLiteral("Project notes") }, 56, 0, height);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8b, 0x94, 0x9e));
    p.drawEllipse(QRectF(16, height / 2.0 - 12, 24, 24));
    // Placed from the right edge, 36 apart: at a width of 800 they start at 760, 724 and 688.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QRectF(width - 40 - i * 36, height / 2.0 - 10, 20, 20));
    return image;
}

QImage footerBar(int width, int height, int scale)
{
    QImage image(width * scale, height * scale, QImage::Format_RGB32);
    QPainter p(&image);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, width, height), QColor(0xfa, 0xfa, 0xfa));
    p.fillRect(QRectF(0, 0, width, 1), QColor(0xdd, 0xdd, 0xdd));
    p.setPen(QColor(0xcc, 0xcc, 0xcc));
    p.setBrush(Qt::white);
    // The field ends at width - 68 and the round button starts at width - 56, which leaves 12
    // between them. The text below uses the same top and height, so it is centred in the field.
    p.drawRoundedRect(QRectF(16, 12, width - 84, height - 24), 18, 18);
    p.setPen(QColor(0x99, 0x99, 0x99));
    p.setFont(sans(15));
    drawLines(p, { QStringLiteral("Write a message") }, 32, 12, height - 24);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x25, 0x63, 0xeb));
    p.drawEllipse(QRectF(width - 56, height / 2.0 - 18, 36, 36));
    return image;
}

// Has two levels: the title and search field in the top 40, the links below them. It is meant to
// be taller than 40, or the links have no room.
QImage stickyHeader(int width, int height, int scale)
{
    QImage image(width * scale, height * scale, QImage::Format_RGB32);
    QPainter p(&image);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, width, height), Qt::white);
    p.fillRect(QRectF(0, height - 1, width, 1), QColor(0xd8, 0xdc, 0xe0));
    p.setPen(QColor(0x1d, 0x4e, 0xd8));
    p.setFont(sans(20, true));
    drawLines(p, { QStringLiteral("Daily Record") }, 20, 0, 40);
    p.setFont(sans(14));
    p.setPen(QColor(0x37, 0x41, 0x51));
    const QStringList links { QStringLiteral("News"), QStringLiteral("Sport"),
        QStringLiteral("Science"), QStringLiteral("Travel") };
    double x = 20;
    for (const QString &link : links) {
        // The links share what is left under the first 40, less 1 for the rule at the bottom: a
        // height of 76 gives 35. The lower limit of 14 keeps a usable line height in a low bar.
        drawLines(p, { link }, x, 40, std::max(height - 41.0, 14.0));
        // Advances by the measured width, so the space between links is 24 whatever their length.
        x += QFontMetricsF(p.font()).horizontalAdvance(link) + 24;
    }
    p.setPen(QColor(0xcc, 0xcc, 0xcc));
    p.setBrush(QColor(0xf3, 0xf4, 0xf6));
    p.drawRoundedRect(QRectF(width - 200, 8, 180, 26), 13, 13);
    p.setPen(QColor(0x99, 0x99, 0x99));
    p.setFont(sans(13));
    drawLines(p, { QStringLiteral("Search") }, width - 186, 8, 26);
    return image;
}

QImage stickyFooter(int width, int height, int scale)
{
    QImage image(width * scale, height * scale, QImage::Format_RGB32);
    QPainter p(&image);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(0, 0, width, height), QColor(0x1f, 0x29, 0x37));
    p.setPen(QColor(0xe5, 0xe7, 0xeb));
    p.setFont(sans(14));
    // The text starts at 20, so wrapping at width - 200 ends it by width - 180, clear of the
    // button at width - 160. A narrow bar gives more lines, drawn from y 10 down whatever the
    // height.
    const QStringList lines = wrapped(QStringLiteral("We use cookies to remember your settings and "
                                                     "to count visits. You can change this at any "
                                                     "time in the privacy settings."),
        p.font(), width - 200);
    drawLines(p, lines, 20, 10, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x25, 0x63, 0xeb));
    p.drawRoundedRect(QRectF(width - 160, height / 2.0 - 16, 140, 32), 6, 6);
    p.setPen(Qt::white);
    p.drawText(
        QRectF(width - 160, height / 2.0 - 16, 140, 32), Qt::AlignCenter, QStringLiteral("Accept"));
    return image;
}

// Paints each shot in layers: page rows, scroll bar, side panel, then header and footer. Offsets
// and `view` are in pixels of the scaled page, and offset + view should stay within its height for
// the shot to hold page rows throughout.
std::vector<QImage> shots(const QImage &page, const std::vector<int> &offsets, int view,
    const QImage &header, const QImage &footer, int scrollbar, int sidebar)
{
    std::vector<QImage> out;
    const int top = header.isNull() ? 0 : header.height();
    const int bottom = footer.isNull() ? 0 : footer.height();
    for (const int offset : offsets) {
        QImage shot(page.width(), top + view + bottom, QImage::Format_RGB32);
        QPainter p(&shot);
        p.drawImage(QPoint(0, top), page.copy(0, offset, page.width(), view));
        if (scrollbar > 0) {
            // The thumb is to the bar what the view is to the page. With a page of 4000 and a view
            // of 800 it is 160 long; at offset 1000 it starts at 200, and at the last offset,
            // 3200, at 640, so it ends exactly at the bottom. Doubles keep the fractions.
            const double length = double(view) * view / page.height();
            const double start = double(offset) * view / page.height();
            p.fillRect(
                QRect(page.width() - scrollbar, top, scrollbar, view), QColor(0xf1, 0xf1, 0xf1));
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xc1, 0xc1, 0xc1));
            p.drawRoundedRect(
                QRectF(page.width() - scrollbar + 2, top + start, scrollbar - 4, length),
                (scrollbar - 4) / 2.0, (scrollbar - 4) / 2.0);
        }
        // Whole steps of 200 pixels set the panel's scale: 240 gives 1 and 480 gives 2. The lower
        // limit keeps panels narrower than 200 from getting scale 0.
        if (sidebar > 0)
            drawSidebar(p, QRect(0, top, sidebar, view), std::max(1, sidebar / 200));
        if (top > 0)
            p.drawImage(QPoint(0, 0), header);
        if (bottom > 0)
            p.drawImage(QPoint(0, top + view), footer);
        // Painting has to end before the image is copied, so that the list gets a finished picture
        // with no painter still open on it.
        p.end();
        out.push_back(shot);
    }
    return out;
}

// Uses just the first and last offset, so `offsets` must not be empty and must be in increasing
// order. If two neighbours lie more than `view` apart, the result holds rows that none of the
// shots show. Scroll bar and side panel are not drawn here.
QImage joined(const QImage &page, const std::vector<int> &offsets, int view, const QImage &header,
    const QImage &footer)
{
    const int top = header.isNull() ? 0 : header.height();
    const int bottom = footer.isNull() ? 0 : footer.height();
    // Offsets 0, 600 and 1000 with a view of 800 give 1000 + 800 - 0 = 1800 rows.
    const int rows = offsets.back() + view - offsets.front();
    QImage out(page.width(), top + rows + bottom, QImage::Format_RGB32);
    QPainter p(&out);
    p.drawImage(QPoint(0, top), page.copy(0, offsets.front(), page.width(), rows));
    if (top > 0)
        p.drawImage(QPoint(0, 0), header);
    if (bottom > 0)
        p.drawImage(QPoint(0, top + rows), footer);
    return out;
}

QImage stacked(const std::vector<QImage> &shots)
{
    int height = 0;
    for (const QImage &s : shots)
        height += s.height();
    // The first picture sets the width, so a wider one further down is cut at the right. With no
    // pictures the size is 1 by 1, as a painter can't open on an empty image.
    QImage out(
        shots.empty() ? 1 : shots.front().width(), std::max(height, 1), QImage::Format_RGB32);
    QPainter p(&out);
    int y = 0;
    for (const QImage &s : shots) {
        p.drawImage(QPoint(0, y), s);
        y += s.height();
    }
    return out;
}

} // namespace Pages
