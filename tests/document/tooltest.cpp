/*
 * Pins the text form of the tools: rawValue and fromRawValue must undo each other for each entry
 * of allCases, and isPoint must hold for just text and step.
 */
#include "document/tool.h"

#include <gtest/gtest.h>

TEST(Tool, rawValuesFollowTheDeclarationOrder)
{
    const char *expected[] = { "arrow", "box", "ellipse", "line", "pen", "text", "highlight",
        "step", "blur", "pixelate", "redact", "spotlight", "crop" };
    // Stops on a length mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(Tools::allCases.size(), std::size(expected));
    for (size_t i = 0; i < Tools::allCases.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(Tools::rawValue(Tools::allCases[i]), QLatin1String(expected[i]));
        EXPECT_EQ(Tools::fromRawValue(QString::fromLatin1(expected[i])), Tools::allCases[i]);
    }
}

TEST(Tool, readsOnlyExactRawValues)
{
    // Wrong case, stray spaces, an empty name and an unknown word must all give nullopt.
    for (const char *name : { "Arrow", "ARROW", " arrow", "arrow ", "", "square" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Tools::fromRawValue(QString::fromLatin1(name)), std::nullopt);
    }
}

TEST(Tool, onlyTextAndStepArePointTools)
{
    for (Tool tool : Tools::allCases) {
        SCOPED_TRACE(Tools::rawValue(tool).toStdString());
        EXPECT_EQ(Tools::isPoint(tool), tool == Tool::text || tool == Tool::step);
    }
}
