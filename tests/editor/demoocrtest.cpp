/*
 * Runs real text recognition over pictures drawn in memory, first through OCR::text on the
 * flattened demo page, then through EditorModel::copyText and the system clipboard. The second
 * test makes three reads on one model, each waiting for reading to become false, so what a later
 * read expects on the clipboard depends on what the earlier one left there.
 */
#include "document/history.h"
#include "editor/demo.h"
#include "editor/editormodel.h"
#include "ocr/ocr.h"
#include "platform/clipboard.h"
#include "render/flatten.h"
#include "support/wait.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Real text recognition on the finished demo page: the lines left readable come back in reading
// order ("Click here" shares the total's row, to its right), and the ones under the pixelate
// and blur marks do not.
TEST(DemoOcr, readsTheUncoveredLinesInOrder)
{
    const QImage page = Demo::sample(1600, 1000);
    History history;
    for (const Mark &mark : Demo::marks())
        history.add(mark, page.size());
    // A mark that add had dropped would leave its text uncovered, so the count is settled before
    // recognition runs.
    ASSERT_EQ(history.state.marks.size(), 8u);
    const auto finished = Render::flatten(page, history.state, {}, true);
    ASSERT_TRUE(finished);

    const auto text = OCR::text(*finished);
    ASSERT_TRUE(text);
    const QStringList expected = { QStringLiteral("Order summary"), QStringLiteral("Delivery"),
        QStringLiteral("Total due"), QStringLiteral("Click here"),
        QStringLiteral("Reference ORD-58213") };
    // The search for a line starts where the last match ended, so a line that comes back too early
    // fails. After a miss, from stays put and the remaining lines are still checked.
    qsizetype from = 0;
    for (const QString &line : expected) {
        SCOPED_TRACE(line.toStdString());
        const qsizetype at = text->indexOf(line, from);
        EXPECT_GE(at, from) << text->toStdString();
        if (at >= 0)
            from = at + line.size();
    }
    EXPECT_FALSE(text->contains(QStringLiteral("4242"))) << "pixelated card number";
    EXPECT_FALSE(text->contains(QStringLiteral("Robin"))) << "blurred customer name";
}

namespace {

QImage lines(const QStringList &texts)
{
    // Each text takes a row of 90 pixels: three texts give a page 390 high with baselines at 100,
    // 190 and 280.
    QImage page(900, 120 + 90 * int(texts.size()), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(40);
    painter.setFont(font);
    for (int i = 0; i < texts.size(); ++i)
        painter.drawText(60, 100 + 90 * i, texts[i]);
    return page;
}

} // namespace

TEST(CopyText, copiesTheLinesAndSaysHowMany)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    model.load(lines({ QStringLiteral("First line here"), QStringLiteral("Second line here"),
                   QStringLiteral("Third line here") }),
        1, QString(), false);
    model.copyText();
    EXPECT_TRUE(model.reading());
    const QString reading = model.message();
    EXPECT_EQ(
        reading, QStringLiteral("Reading the text (the first time can take up to a minute)..."));
    model.setMessage(QStringLiteral("changed"));
    model.copyText(); // a second press while reading changes nothing
    EXPECT_EQ(model.message(), QStringLiteral("changed"));
    // Two minutes leave room for a slow first read, which the message itself puts at up to a
    // minute.
    ASSERT_TRUE(waitUntil([&] { return !model.reading(); }, 120000));
    EXPECT_EQ(model.message(), QStringLiteral("Copied 3 lines of text."));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
        QStringLiteral("First line here\nSecond line here\nThird line here"));

    model.load(lines({ QStringLiteral("Only one line") }), 1, QString(), false);
    model.copyText();
    ASSERT_TRUE(waitUntil([&] { return !model.reading(); }, 120000));
    EXPECT_EQ(model.message(), QStringLiteral("Copied 1 line of text."));

    // All the text under a redact box: nothing found, the clipboard stays as it was.
    model.setTool(Tool::redact);
    // One text makes a page of 900 × 210 (120 + 90), so this drag covers the whole picture.
    model.update({ 0, 0 }, { 900, 210 });
    model.finish();
    model.copyText();
    ASSERT_TRUE(waitUntil([&] { return !model.reading(); }, 120000));
    EXPECT_EQ(model.message(), QStringLiteral("No text was found in the picture."));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Only one line"));
}
