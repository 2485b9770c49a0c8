#include "editor/demo.h"
#include "editor/document/history.h"
#include "editor/ocr/ocr.h"
#include "render/flatten.h"

#include <gtest/gtest.h>

// Real text recognition on the finished demo page: the lines left readable come back in reading
// order, and the ones under the pixelate and blur marks do not.
TEST(DemoOcr, readsTheUncoveredLinesInOrder)
{
    const QImage page = Demo::sample(1600, 1000);
    History history;
    for (const Mark &mark : Demo::marks())
        history.add(mark, page.size());
    ASSERT_EQ(history.state.marks.size(), 8u);
    const auto finished = Render::flatten(page, history.state, {}, true);
    ASSERT_TRUE(finished);

    const auto text = OCR::text(*finished);
    ASSERT_TRUE(text);
    const QStringList expected = { QStringLiteral("Order summary"), QStringLiteral("Delivery"),
        QStringLiteral("Total due"), QStringLiteral("Reference ORD-58213"),
        QStringLiteral("Click here") };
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
