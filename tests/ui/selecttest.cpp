#include "platform/clipboard.h"
#include "ui/editorcanvas.h"
#include "ui/editorview.h"
#include "ui/sizestepper.h"
#include "uitest.h"

#include <QAction>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <gtest/gtest.h>

using namespace UiTest;

namespace {

Mark mark(Tool tool, QPointF a, QPointF b, const QString &text = QString())
{
    Mark m;
    m.id = QUuid::createUuid();
    m.tool = tool;
    m.a = a;
    m.b = b;
    m.text = text;
    m.colorHex = QStringLiteral("FF2D2D");
    m.width = 4;
    return m;
}

// A 1000 x 500 picture shown at 100 % on a 1000 x 600 canvas: picture (x, y) is view
// (x, y + 50). A box, a text and a blur on it.
struct Scene
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    EditorCanvas canvas { model };
    Mark box = mark(Tool::box, { 100, 100 }, { 300, 200 });
    Mark text = mark(Tool::text, { 500, 300 }, { 500, 300 }, QStringLiteral("Hello"));
    Mark blur = mark(Tool::blur, { 600, 50 }, { 700, 150 });

    Scene()
    {
        EXPECT_TRUE(show(model, filled(1000, 500)));
        canvas.resize(1000, 600);
        for (const Mark &m : { box, text, blur }) {
            History h = model.history();
            h.add(m, { 1000, 500 });
            model.setHistory(h);
        }
        EXPECT_TRUE(waitUntil([&] { return model.making().isEmpty(); }));
        model.setSelecting(true);
    }

    static QPointF view(QPointF picture) { return picture + QPointF(0, 50); }
    const Mark &at(size_t i) const { return model.history().state.marks.at(i); }
};

} // namespace

TEST(Select, aDragMovesTheMarkUnderThePointerAsOneStep)
{
    Scene s;
    const size_t past = s.model.history().past.size();
    // On the box's left edge; its inside is not the box.
    drag(&s.canvas, { Scene::view({ 150, 150 }) }); // inside: nothing picked
    EXPECT_TRUE(s.model.selection().empty());
    drag(&s.canvas,
        { Scene::view({ 101, 150 }), Scene::view({ 150, 160 }), Scene::view({ 201, 150 }) });
    ASSERT_EQ(s.model.selection(), std::vector<QUuid> { s.box.id });
    EXPECT_EQ(s.at(0).a, QPointF(200, 100));
    EXPECT_EQ(s.at(0).b, QPointF(400, 200));
    EXPECT_EQ(s.at(0).id, s.box.id);
    EXPECT_EQ(s.model.history().past.size(), past + 1); // the frames between are no steps
    EXPECT_TRUE(s.model.preview().empty());

    s.model.undo();
    EXPECT_EQ(s.at(0), s.box);
}

TEST(Select, handlesResizeAndMoveEnds)
{
    Scene s;
    drag(&s.canvas, { Scene::view({ 300, 150 }) }); // select the box by its right edge
    ASSERT_EQ(s.model.selection().size(), 1u);
    // The bottom-right handle, dragged out and back past the top-left: it turns over.
    drag(&s.canvas, { Scene::view({ 300, 200 }), Scene::view({ 350, 260 }) });
    EXPECT_EQ(s.at(0).a, QPointF(100, 100));
    EXPECT_EQ(s.at(0).b, QPointF(350, 260));
    drag(&s.canvas, { Scene::view({ 350, 260 }), Scene::view({ 50, 40 }) });
    EXPECT_EQ(s.at(0).a, QPointF(50, 40));
    EXPECT_EQ(s.at(0).b, QPointF(100, 100));
    // Squeezed under the smallest box: the step is refused and the box keeps its shape.
    const size_t past = s.model.history().past.size();
    drag(&s.canvas, { Scene::view({ 100, 100 }), Scene::view({ 52, 60 }) });
    EXPECT_EQ(s.model.history().past.size(), past);
    EXPECT_EQ(s.at(0).b, QPointF(100, 100));
}

TEST(Select, movingABlurMakesItsPieceAgain)
{
    Scene s;
    ASSERT_TRUE(s.model.pieces().contains(s.blur.id));
    drag(&s.canvas, { Scene::view({ 650, 100 }), Scene::view({ 650, 300 }) });
    const Mark moved = s.at(2);
    EXPECT_EQ(moved.a, QPointF(600, 250));
    EXPECT_NE(moved.id, s.blur.id); // a new piece for a new area
    EXPECT_EQ(s.model.selection(), std::vector<QUuid> { moved.id });
    EXPECT_FALSE(s.model.pieces().contains(s.blur.id));
    ASSERT_TRUE(waitUntil([&] { return s.model.pieces().contains(moved.id); }));
    s.model.undo(); // the old piece is made again
    ASSERT_TRUE(waitUntil([&] { return s.model.pieces().contains(s.blur.id); }));
}

TEST(Select, deleteEscapeAndSelectAll)
{
    Scene s;
    drag(&s.canvas, { Scene::view({ 520, 310 }) }); // the text
    ASSERT_EQ(s.model.selection(), std::vector<QUuid> { s.text.id });
    QTest::keyClick(&s.canvas, Qt::Key_Delete);
    ASSERT_EQ(s.model.history().state.marks.size(), 2u);
    EXPECT_TRUE(s.model.selection().empty());
    s.model.undo();
    EXPECT_EQ(s.at(1), s.text);

    s.model.selectAll();
    EXPECT_EQ(s.model.selection().size(), 3u);
    QTest::keyClick(&s.canvas, Qt::Key_Escape);
    EXPECT_TRUE(s.model.selection().empty());

    s.model.selectAll();
    QTest::keyClick(&s.canvas, Qt::Key_Backspace);
    EXPECT_TRUE(s.model.history().state.marks.empty());
    s.model.undo();
    EXPECT_EQ(s.model.history().state.marks.size(), 3u);

    // Choosing a drawing tool leaves the Select tool and drops the selection.
    s.model.selectAll();
    s.model.setTool(Tool::box);
    EXPECT_FALSE(s.model.selecting());
    EXPECT_TRUE(s.model.selection().empty());
}

// A drag from a place with no mark draws a rubber band that selects every mark it touches; the
// marks then move together, or go together, as one step each.
TEST(Select, rubberBandPicksSeveralMarksThatMoveAndGoTogether)
{
    Scene s;
    drag(&s.canvas,
        { Scene::view({ 50, 450 }), Scene::view({ 200, 300 }), Scene::view({ 520, 90 }) });
    auto picked = s.model.selection();
    std::sort(picked.begin(), picked.end());
    auto expected = std::vector<QUuid> { s.box.id, s.text.id };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(picked, expected)
        << "the band from (50, 450) to (520, 90) touches the box and the text";

    const size_t past = s.model.history().past.size();
    drag(&s.canvas,
        { Scene::view({ 101, 150 }), Scene::view({ 121, 160 }), Scene::view({ 131, 170 }) });
    EXPECT_EQ(s.at(0).a, QPointF(130, 120));
    EXPECT_EQ(s.at(1).a, QPointF(530, 320));
    EXPECT_EQ(s.model.history().past.size(), past + 1);

    s.model.deleteSelection();
    EXPECT_EQ(s.model.history().state.marks.size(), 1u);
    EXPECT_EQ(s.model.history().past.size(), past + 2);
}

TEST(Select, doubleClickEditsTextInPlace)
{
    Scene s;
    const QPointF on = Scene::view({ 520, 310 });
    mouse(&s.canvas, QEvent::MouseButtonPress, on, Qt::LeftButton, Qt::LeftButton);
    mouse(&s.canvas, QEvent::MouseButtonRelease, on, Qt::LeftButton, Qt::NoButton);
    mouse(&s.canvas, QEvent::MouseButtonDblClick, on, Qt::LeftButton, Qt::LeftButton);
    mouse(&s.canvas, QEvent::MouseButtonRelease, on, Qt::LeftButton, Qt::NoButton);
    MarkTextEditor *editor = s.canvas.textEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Hello"));
    const size_t past = s.model.history().past.size();
    editor->setText(QStringLiteral("Pay now"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(s.at(1).text, QStringLiteral("Pay now"));
    EXPECT_EQ(s.model.history().past.size(), past + 1);

    // Escape gives up; a text with nothing visible removes the mark.
    ASSERT_TRUE(s.canvas.editText(s.text.id));
    s.canvas.textEditor()->setText(QStringLiteral("Other"));
    QTest::keyClick(s.canvas.textEditor(), Qt::Key_Escape);
    EXPECT_EQ(s.at(1).text, QStringLiteral("Pay now"));
    ASSERT_TRUE(s.canvas.editText(s.text.id));
    s.canvas.textEditor()->setText(QStringLiteral("  "));
    QTest::keyClick(s.canvas.textEditor(), Qt::Key_Return);
    EXPECT_EQ(s.model.history().state.marks.size(), 2u);
    EXPECT_FALSE(s.canvas.editText(QUuid::createUuid()));
}

// The Text tool: the click places the text and opens it for typing, all of it selected, so that
// typing replaces it; Shift+Return starts a new line; Return, Escape or a click elsewhere keep
// what was typed, as one step with the placing; typing only spaces (line breaks are kept) takes
// the mark away and leaves no step.
TEST(Select, textToolTypesInPlaceAfterTheClick)
{
    struct Case
    {
        const char *name;
        QStringList typed; // lines, Shift+Return between them
        std::optional<Qt::Key> end; // nothing: a click elsewhere
        std::optional<QString> kept; // the mark's text, nothing when it is gone
    };
    const Case cases[] = {
        { "Return", { QStringLiteral("Pay now") }, Qt::Key_Return, QStringLiteral("Pay now") },
        { "Enter", { QStringLiteral("Pay") }, Qt::Key_Enter, QStringLiteral("Pay") },
        { "Escape", { QStringLiteral("Later") }, Qt::Key_Escape, QStringLiteral("Later") },
        { "a click elsewhere", { QStringLiteral("Here") }, std::nullopt, QStringLiteral("Here") },
        { "two lines", { QStringLiteral("Pay"), QStringLiteral("now") }, Qt::Key_Return,
            QStringLiteral("Pay\nnow") },
        { "three lines, a click elsewhere",
            { QStringLiteral("a"), QStringLiteral(""), QStringLiteral("c") }, std::nullopt,
            QStringLiteral("a\n\nc") },
        { "only spaces", { QStringLiteral("   ") }, Qt::Key_Return, std::nullopt },
        { "spaces and new lines: line breaks are not trimmed",
            { QStringLiteral(" "), QStringLiteral(""), QStringLiteral(" ") }, Qt::Key_Return,
            QStringLiteral(" \n\n ") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.model.setSelecting(false);
        s.model.setTool(Tool::text);
        const size_t marks = s.model.history().state.marks.size();
        const size_t past = s.model.history().past.size();
        const QPointF at = Scene::view({ 200, 400 });
        mouse(&s.canvas, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(&s.canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        MarkTextEditor *editor = s.canvas.textEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->selectedText(), s.model.textToPlace());
        for (qsizetype i = 0; i < c.typed.size(); ++i) {
            if (i > 0)
                QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(editor, c.typed[i]);
        }
        EXPECT_EQ(s.canvas.textEditor(), editor) << "the typing ended early";
        EXPECT_EQ(s.model.tool(), Tool::text); // the letters reached no shortcut
        if (c.end) {
            QTest::keyClick(editor, *c.end);
        } else {
            const QPointF other = Scene::view({ 800, 450 });
            s.model.setTool(Tool::box); // a click elsewhere that draws nothing
            mouse(&s.canvas, QEvent::MouseButtonPress, other, Qt::LeftButton, Qt::LeftButton);
            mouse(&s.canvas, QEvent::MouseButtonRelease, other, Qt::LeftButton, Qt::NoButton);
        }
        EXPECT_EQ(s.canvas.textEditor(), nullptr);
        if (c.kept) {
            ASSERT_EQ(s.model.history().state.marks.size(), marks + 1);
            EXPECT_EQ(s.model.history().state.marks.back().text, *c.kept);
            EXPECT_EQ(s.model.history().past.size(), past + 1);
        } else {
            EXPECT_EQ(s.model.history().state.marks.size(), marks);
            EXPECT_EQ(s.model.history().past.size(), past);
        }
    }
}

TEST(Select, toolKeysAndTheirTooltips)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    EditorView view { model };
    view.resize(1100, 700);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    struct Case
    {
        Qt::Key key;
        const char *button;
        std::optional<Tool> tool; // none: the Select tool
    };
    const Case cases[] = {
        { Qt::Key_B, "tool-box", Tool::box },
        { Qt::Key_V, "tool-select", std::nullopt },
        { Qt::Key_N, "tool-step", Tool::step },
        { Qt::Key_U, "tool-blur", Tool::blur },
        { Qt::Key_X, "tool-pixelate", Tool::pixelate },
        { Qt::Key_S, "tool-spotlight", Tool::spotlight },
        { Qt::Key_C, "tool-crop", Tool::crop },
        { Qt::Key_A, "tool-arrow", Tool::arrow },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        QTest::keyClick(&view, c.key);
        auto *b = view.findChild<QToolButton *>(QString::fromLatin1(c.button));
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isChecked());
        EXPECT_TRUE(
            b->toolTip().endsWith(QStringLiteral("(%1)").arg(QKeySequence(c.key).toString())));
        EXPECT_EQ(model.selecting(), !c.tool);
        if (c.tool) {
            EXPECT_EQ(model.tool(), *c.tool);
        }
    }
    // Letters typed into the text field stay there.
    QTest::keyClick(&view, Qt::Key_T);
    auto *field = view.findChild<QLineEdit *>(QStringLiteral("textToPlace"));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Back"));
    EXPECT_EQ(model.textToPlace(), QStringLiteral("Back"));
    EXPECT_EQ(model.tool(), Tool::text);

    // The size box takes typed numbers, held within its range; Escape forgets them.
    auto *size = view.findChild<SizeStepper *>(QStringLiteral("size"));
    ASSERT_NE(size, nullptr);
    size->setFocus();
    struct Typed
    {
        const char *keys;
        Qt::Key end;
        double width;
    };
    const Typed typed[] = {
        { "12", Qt::Key_Return, 12 },
        { "99", Qt::Key_Enter, 30 },
        { "1", Qt::Key_Return, 2 },
        { "25", Qt::Key_Escape, 2 },
    };
    for (const Typed &t : typed) {
        SCOPED_TRACE(t.keys);
        QTest::keyClicks(size, QString::fromLatin1(t.keys));
        QTest::keyClick(size, t.end);
        EXPECT_DOUBLE_EQ(model.width(), t.width);
        EXPECT_EQ(model.tool(), Tool::text); // no digit or key reached the window's shortcuts
    }
}

TEST(Select, pasteAndDropOpenPictures)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    EditorView view { model };
    QStringList asked;
    QObject::connect(
        &view, &EditorView::openRequested, [&](const QString &path) { asked << path; });

    QGuiApplication::clipboard()->setText(QStringLiteral("just words"));
    view.paste();
    EXPECT_TRUE(waitUntil([&] {
        return model.message() == QStringLiteral("There is no picture on the clipboard to paste.");
    }));
    EXPECT_FALSE(model.base());

    QGuiApplication::clipboard()->setImage(filled(120, 80, Qt::blue));
    view.paste();
    ASSERT_TRUE(waitUntil([&] { return model.base() && model.base()->size() == QSize(120, 80); }));

    QMimeData files;
    files.setUrls({ QUrl(QStringLiteral("https://example.org/a.png")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/shot.png")) });
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    EXPECT_TRUE(
        waitUntil([&] { return asked == QStringList { QStringLiteral("/tmp/shot.png") }; }));
}
