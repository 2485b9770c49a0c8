/*
 * Checks which editor choices outlive an editor, by making one, changing it, destroying it and
 * looking at the next. The two share nothing but the stored settings, so each test clears those
 * first. Tool, colour, width, format and backdrop carry over when remembering is on; the window
 * size does so without it.
 */
#include "ui/choices.h"

#include "platform/clipboard.h"
#include "ui/editorview.h"
#include "ui/editorwindow.h"
#include "uitest.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

// The order of members matters: the view uses the model and the model the clipboard, and
// destruction runs in reverse.
struct Editor
{
    Platform::SystemClipboard clipboard;
    EditorModel model { clipboard };
    EditorView view { model };
    Editor() { Choices::follow(model, view); }
};

// Picks values that differ from a new editor's, so a restored choice can't be mistaken for a
// default.
void choose(Editor &e)
{
    e.model.setTool(Tool::ellipse);
    e.model.setColorHex(QStringLiteral("12AB34"));
    e.model.setWidth(9);
    e.view.setFormat(Render::ImageType::jpeg);
    Backdrop b = e.model.backdrop();
    b.enabled = true;
    b.padding = 0.14;
    e.model.setBackdrop(b);
}

} // namespace

// Off by default: a new editor starts as a fresh install does. On: it starts with the choices
// last made, which are written down as they change.
TEST(Choices, rememberedOnlyWhenAskedFor)
{
    QSettings().clear();
    Backdrop fresh;
    {
        Editor first;
        choose(first);
    }
    {
        Editor second;
        EXPECT_EQ(second.model.tool(), Tool::arrow);
        EXPECT_EQ(second.view.format(), Render::ImageType::png);
        EXPECT_EQ(second.model.backdrop().enabled, fresh.enabled);
    }
    Choices::setRemembering(true);
    {
        Editor first;
        choose(first);
    }
    Editor again;
    EXPECT_EQ(again.model.tool(), Tool::ellipse);
    EXPECT_EQ(again.model.colorHex(), QStringLiteral("12AB34"));
    EXPECT_EQ(again.model.width(), 9);
    EXPECT_EQ(again.view.format(), Render::ImageType::jpeg);
    EXPECT_TRUE(again.model.backdrop().enabled);
    EXPECT_EQ(again.model.backdrop().padding, 0.14);
    // Switches the setting back off for tests that run later in the same process.
    Choices::setRemembering(false);
}

// The editor window's size and place are remembered always.
TEST(Choices, windowSizeIsRemembered)
{
    QSettings().clear();
    Platform::SystemClipboard clipboard;
    EditorModel model { clipboard };
    {
        EditorWindow window(model);
        window.show();
        window.resize(1111, 777);
        ASSERT_TRUE(waitUntil([&] { return window.size() == QSize(1111, 777); }));
        window.hide();
    }
    EditorWindow again(model);
    EXPECT_EQ(again.size(), QSize(1111, 777));
}
