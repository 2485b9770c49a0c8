/*
 * Drives a live EditorView through the widgets and actions it exposes by object name, then
 * compares what it shows with the EditorModel behind it. Tests that need a window build a
 * clipboard, a model and a view, put a picture in the model, draw with synthetic drags, and read
 * back enabled states, text, geometry or files. Saving, copying and text reading finish later, so
 * their tests poll with waitUntil on a message or flag and first set that value to something the
 * result cannot equal. The save dialog is replaced by a lambda whose optional path is the user's
 * answer, with no value meaning cancel.
 */
#include "ui/editorview.h"

#include "platform/clipboard.h"
#include "ui/editorcanvas.h"
#include "ui/sizestepper.h"
#include "ui/toolrow.h"
#include "uitest.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace UiTest;

namespace {

// The lookup failure is recorded without stopping the test, since a fatal assertion cannot be used
// in a function that returns a value. Callers use the result at once, so the name must exist in
// the view; the object name is part of what these tests depend on.
QAction *action(EditorView &view, const char *name)
{
    auto *a = view.findChild<QAction *>(QString::fromLatin1(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
}

QToolButton *button(EditorView &view, const QString &name)
{
    auto *b = view.findChild<QToolButton *>(name);
    EXPECT_NE(b, nullptr) << name.toStdString();
    return b;
}

// Draws an arrow across the middle of the canvas.
void drawArrow(EditorView &view)
{
    // The points come from the rectangle the picture occupies in the canvas, so they stay on the
    // picture at whatever size the window has. In fractions of that rectangle the drag runs from
    // (1/4, 1/2) through the centre to (3/4, 3/4). No tool is chosen here: the mark is of the kind
    // the model's current tool makes.
    EditorCanvas *canvas = view.canvas();
    const QRectF fit = canvas->fit().rect;
    drag(canvas,
        { fit.center() - QPointF(fit.width() / 4, 0), fit.center(),
            fit.center() + QPointF(fit.width() / 4, fit.height() / 4) });
}

// Drags a crop from just inside the top left corner to the centre. The tool is switched for the
// drag and put back afterwards, so a later drawArrow draws a mark again instead of another crop.
void drawCrop(EditorModel &model, EditorView &view)
{
    const Tool before = model.tool();
    model.setTool(Tool::crop);
    const QRectF fit = view.canvas()->fit().rect;
    drag(view.canvas(), { fit.topLeft() + QPointF(10, 10), fit.center() });
    model.setTool(before);
}

// The member order matters: the model is built from the clipboard and the view from the model, and
// destruction runs the other way round, so the view goes first. The view is shown in the
// constructor because isVisible() on a child stays false while its window is hidden.
struct Shown
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    EditorView view { model };
    Shown()
    {
        view.resize(1100, 700);
        view.show();
    }
};

} // namespace

TEST(EditorView, bottomBarFollowsTheHistory)
{
    Shown s;
    EditorView &view = s.view;
    EditorModel &model = s.model;
    // Looks the actions up afresh at every call and returns their states in the order of Expected,
    // so one comparison covers the four of them.
    const auto state = [&] {
        return std::array<bool, 4> { action(view, "undo")->isEnabled(),
            action(view, "redo")->isEnabled(), action(view, "removeCrop")->isEnabled(),
            action(view, "clearAll")->isEnabled() };
    };
    using Expected = std::array<bool, 4>; // undo, redo, remove crop, clear all

    // With no picture yet, the bar as a whole is disabled as well as the single actions. Both are
    // checked because shortcuts go through the actions, not through the bar.
    EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("bottomBar"))->isEnabled());
    for (const char *name : { "undo", "copyPicture", "save", "recentCaptures", "pin" })
        EXPECT_FALSE(action(view, name)->isEnabled()) << name;

    ASSERT_TRUE(show(model, filled(200, 100)));
    EXPECT_TRUE(view.findChild<QWidget *>(QStringLiteral("bottomBar"))->isEnabled());
    struct Step
    {
        const char *name;
        std::function<void()> act;
        Expected expected;
    };
    // The steps build on one another, so their order is part of the test. Undo after one mark
    // turns { true, false, false, true } into { false, true, false, false }. Removing a crop and
    // clearing are history steps themselves: after "clear all" nothing is left to clear, yet undo
    // stays enabled.
    const Step steps[] = {
        { "fresh picture", [] {}, { false, false, false, false } },
        { "one mark", [&] { drawArrow(view); }, { true, false, false, true } },
        { "undo", [&] { QTest::mouseClick(button(view, "undo"), Qt::LeftButton); },
            { false, true, false, false } },
        { "redo", [&] { QTest::mouseClick(button(view, "redo"), Qt::LeftButton); },
            { true, false, false, true } },
        { "undo again", [&] { QTest::mouseClick(button(view, "undo"), Qt::LeftButton); },
            { false, true, false, false } },
        { "a new step drops the redo states", [&] { drawArrow(view); },
            { true, false, false, true } },
        { "crop", [&] { drawCrop(model, view); }, { true, false, true, true } },
        { "remove crop", [&] { QTest::mouseClick(button(view, "removeCrop"), Qt::LeftButton); },
            { true, false, false, true } },
        { "clear all", [&] { QTest::mouseClick(button(view, "clearAll"), Qt::LeftButton); },
            { true, false, false, false } },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(state(), step.expected);
    }
    // Undo being enabled after the last step says nothing about the marks, so their absence is
    // checked separately.
    EXPECT_TRUE(model.history().state.marks.empty());
}

TEST(EditorView, copyTextWaitsForTheReadingAndBackAppearsWithAPreviousPicture)
{
    Shown s;
    ASSERT_TRUE(show(s.model, filled(200, 100)));
    QToolButton *back = button(s.view, QStringLiteral("backToPrevious"));
    EXPECT_FALSE(back->isVisible());

    drawArrow(s.view);
    // A second picture makes the first one the previous picture. Their widths differ, 200 against
    // 300, so the width alone tells which one is current after going back.
    ASSERT_TRUE(show(s.model, filled(300, 100)));
    ASSERT_TRUE(s.model.previous());
    EXPECT_TRUE(back->isVisible());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(s.model.base()->width(), 200);
    // The arrow drawn before the second picture arrived returns with the first picture, so going
    // back restores the marks and not just the image.
    EXPECT_EQ(s.model.history().state.marks.size(), 1u);

    // The bar as it stands when the reading starts and when it ends (the view hears of the
    // change first).
    std::vector<std::pair<bool, bool>> seen; // reading, copy text enabled
    // Slots run in the order they were connected. This one is connected after the view was built,
    // so it sees the action as the view has already updated it. Using the view as context ends the
    // connection with the view.
    QObject::connect(&s.model, &EditorModel::changed, &s.view, [&](EditorModel::Field field) {
        if (field == EditorModel::Field::reading) {
            seen.emplace_back(s.model.reading(), action(s.view, "copyText")->isEnabled());
            EXPECT_TRUE(action(s.view, "copyPicture")->isEnabled());
        }
    });
    s.model.copyText();
    // Two entries are expected: reading on with copy text disabled, then reading off with it
    // enabled. The long limit leaves room for a slow text reading.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }, 120000));
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>> { { true, false }, { false, true } }));
}

TEST(EditorView, keyboardShortcutsReachTheBar)
{
    Shown s;
    // Shortcuts are delivered to the active window, so the key presses below would do nothing
    // before activation has gone through.
    s.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.view));
    ASSERT_TRUE(show(s.model, filled(200, 100)));
    drawArrow(s.view);
    drawArrow(s.view);
    ASSERT_EQ(s.model.history().state.marks.size(), 2u);

    QTest::keyClick(&s.view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(s.model.history().state.marks.size(), 1u);
    QTest::keyClick(&s.view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(s.model.history().state.marks.size(), 2u);

    // Undo with nothing left to undo does nothing, however often it is pressed.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&s.view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(s.model.history().state.marks.empty());
    EXPECT_FALSE(action(s.view, "undo")->isEnabled());

    int asked = 0;
    // Answers as a cancelled dialog and counts the calls, so the number of saves that got as far
    // as asking can be read without writing a file.
    s.view.setSaveDialog([&](QWidget *, const QString &, Render::ImageType) {
        ++asked;
        return std::optional<QString>();
    });
    QTest::keyClick(&s.view, Qt::Key_S, Qt::ControlModifier);
    // Waits for the save to end as well as for the question, since the next save would be ignored
    // while this one is still running.
    EXPECT_TRUE(waitUntil([&] { return asked == 1 && !s.view.saving(); }));

    // A second Save while the first is still encoding is ignored. A large noisy picture keeps
    // the encoder busy long enough to press again.
    QImage noisy(2400, 1600, QImage::Format_RGB32);
    // Format_RGB32 has 32 bits per pixel, which is what lets a scan line be written as QRgb. The
    // moduli keep the channels below 256, and the largest sum, 2399 * 7919 + 1599 * 104729, is
    // about 186 million and fits an int.
    for (int y = 0; y < noisy.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(noisy.scanLine(y));
        for (int x = 0; x < noisy.width(); ++x)
            row[x] = qRgb((x * 7919 + y * 104729) % 251, (x * y) % 253, (x ^ y) % 255);
    }
    ASSERT_TRUE(show(s.model, noisy));
    asked = 0;
    s.view.save();
    // The action is disabled as soon as save() returns, before the encoder is done. The second
    // direct call goes past the disabled action and so tests the check inside save() itself.
    EXPECT_FALSE(action(s.view, "save")->isEnabled());
    s.view.save();
    EXPECT_TRUE(waitUntil([&] { return asked > 0 && !s.view.saving(); }));
    // One question is already enough to end the wait above. The pause gives a wrongly accepted
    // second save time to ask too, which would make the count 2.
    QTest::qWait(100);
    EXPECT_EQ(asked, 1);

    // Clears the message so the wait below can be met only by this copy.
    s.model.setMessage(QString());
    QTest::keyClick(&s.view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return s.model.message() == u"Picture copied."; }));
}

TEST(EditorView, textFieldAppearsOnlyWithTheTextTool)
{
    Shown s;
    auto *field = s.view.findChild<QLineEdit *>(QStringLiteral("textToPlace"));
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isVisible());

    QTest::mouseClick(button(s.view, QStringLiteral("tool-text")), Qt::LeftButton);
    EXPECT_EQ(s.model.tool(), Tool::text);
    EXPECT_TRUE(field->isVisible());
    // The field starts with a ready text, so a click with the text tool has something to place
    // before the user types.
    EXPECT_EQ(field->text(), QStringLiteral("Note"));
    // After the background menu in the row.
    EXPECT_GT(field->x(), button(s.view, QStringLiteral("background"))->x());

    // Typing replaces the selection; without it "Hello" would be added to "Note".
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Hello"));
    EXPECT_EQ(s.model.textToPlace(), QStringLiteral("Hello"));

    QTest::mouseClick(button(s.view, QStringLiteral("tool-pen")), Qt::LeftButton);
    EXPECT_EQ(s.model.tool(), Tool::pen);
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(s.model.textToPlace(), QStringLiteral("Hello")); // nothing else changes
}

TEST(EditorView, toolButtonsShowTheChosenTool)
{
    Shown s;
    // Goes through each tool as the chosen one and counts the checked buttons among the whole set.
    // The count of 1 catches an old button left checked, which looking at the chosen button alone
    // would miss. The tool is set in the model, so this tests the way from model to buttons.
    for (Tool tool : Tools::allCases) {
        SCOPED_TRACE(Tools::rawValue(tool).toStdString());
        s.model.setTool(tool);
        int checked = 0;
        for (Tool other : Tools::allCases) {
            QToolButton *b = button(s.view, QStringLiteral("tool-") + Tools::rawValue(other));
            checked += b->isChecked();
            if (other == tool) {
                EXPECT_TRUE(b->isChecked());
            }
        }
        EXPECT_EQ(checked, 1);
    }
}

TEST(EditorView, sizeStepperStaysWithinItsRange)
{
    Shown s;
    auto *size = s.view.findChild<SizeStepper *>(QStringLiteral("size"));
    ASSERT_NE(size, nullptr);
    auto *field = size->findChild<QLineEdit *>();
    EXPECT_EQ(field->text(), QStringLiteral("Size 6"));

    // The field shows the width cut to a whole number while the model keeps the fraction. A step
    // therefore adds to 4.9 and gives 5.9, not to the 4 on show, which would give 5.
    s.model.setWidth(4.9);
    EXPECT_EQ(field->text(), QStringLiteral("Size 4"));
    size->stepBy(1);
    EXPECT_DOUBLE_EQ(s.model.width(), 5.9);

    // A step past an end stops at the end: 5.9 - 100 becomes 2, and 2 + 100 below becomes 30. At
    // either end the step in that direction is also reported as disabled.
    size->stepBy(-100);
    EXPECT_DOUBLE_EQ(s.model.width(), 2);
    EXPECT_FALSE(size->stepEnabled() & QAbstractSpinBox::StepDownEnabled);
    size->stepBy(-1);
    EXPECT_DOUBLE_EQ(s.model.width(), 2);

    size->stepBy(100);
    EXPECT_DOUBLE_EQ(s.model.width(), 30);
    EXPECT_EQ(field->text(), QStringLiteral("Size 30"));
    EXPECT_FALSE(size->stepEnabled() & QAbstractSpinBox::StepUpEnabled);
}

TEST(EditorView, colourStringsAreTruncatedNotRounded)
{
    struct Case
    {
        const char *name;
        QColor color;
        std::optional<QString> hex;
    };
    // Half of 255 is 127.5, which is cut to 127, or 7F; rounding would give 80. An invalid colour
    // yields no string at all, so a caller can tell it from black.
    const Case cases[] = {
        { "halves truncate", QColor::fromRgbF(1, 0.5f, 0), QStringLiteral("FF7F00") },
        { "eight-bit values survive", QColor(127, 45, 200), QStringLiteral("7F2DC8") },
        { "every eight-bit step", QColor(1, 254, 128), QStringLiteral("01FE80") },
        { "alpha dropped", QColor(255, 45, 45, 10), QStringLiteral("FF2D2D") },
        { "other colour models", QColor::fromHsv(240, 255, 255), QStringLiteral("0000FF") },
        { "invalid colour changes nothing", QColor(), std::nullopt },
    };
    // The grey values in the loop after these cases guard the other side of truncation: a channel
    // turned into a fraction and back may land just under its whole number and lose one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToolRow::colorHex(c.color), c.hex);
    }
    // Every 8-bit value comes back as itself.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(ToolRow::colorHex(QColor(v, v, v)), QString::asprintf("%02X%02X%02X", v, v, v));
}

TEST(EditorView, defaultFileNameIsTheSameInEveryLanguage)
{
    // A default-constructed QLocale is a copy of the current default, kept here to be put back at
    // the end. The default holds for the whole process, so the German one would otherwise leak
    // into later tests. The checks in between are non-fatal so that the restoring line is reached.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case
    {
        QTime time;
        const char *name;
    };
    // The date is written day first, 5 March as 05-03, and the hour on a 12-hour clock without a
    // leading zero. The edges are hour 0, which becomes 12 AM, and hour 12, which stays 12 but is
    // PM.
    const Case cases[] = {
        { QTime(14, 7, 9), "Screenshot 05-03-2025 at 2.07.09 PM" },
        { QTime(0, 5, 1), "Screenshot 05-03-2025 at 12.05.01 AM" },
        { QTime(12, 0, 0), "Screenshot 05-03-2025 at 12.00.00 PM" },
        { QTime(23, 59, 59), "Screenshot 05-03-2025 at 11.59.59 PM" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditorView::fileName(QDateTime(QDate(2025, 3, 5), c.time)),
            QString::fromLatin1(c.name));
    }
    // Given in another zone, the name tells the local time.
    const QDateTime utc(QDate(2025, 3, 5), QTime(14, 7, 9), QTimeZone::utc());
    // Comparing two names instead of a fixed text keeps this valid in whatever time zone the
    // machine runs.
    EXPECT_EQ(EditorView::fileName(utc), EditorView::fileName(utc.toLocalTime()));
    QLocale::setDefault(before);
}

TEST(EditorView, saveWritesTheFileThatTheDialogNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char *name;
        Render::ImageType format;
        QString chosen; // relative to the folder
        QString written;
        QByteArray magic;
    };
    // An extension that fits the format is kept, including .jpeg beside .jpg. Otherwise the right
    // one is appended, not swapped in, so d.png saved as JPEG becomes d.png.jpg. The first bytes
    // of the file show which format was really written, independent of its name.
    const Case cases[] = {
        { "PNG as named", Render::ImageType::png, QStringLiteral("a.png"), QStringLiteral("a.png"),
            QByteArray("\x89PNG", 4) },
        { "PNG gets its extension", Render::ImageType::png, QStringLiteral("b"),
            QStringLiteral("b.png"), QByteArray("\x89PNG", 4) },
        { "JPEG keeps .jpeg", Render::ImageType::jpeg, QStringLiteral("c.jpeg"),
            QStringLiteral("c.jpeg"), QByteArray("\xFF\xD8\xFF", 3) },
        { "JPEG under a PNG name gets its own", Render::ImageType::jpeg, QStringLiteral("d.png"),
            QStringLiteral("d.png.jpg"), QByteArray("\xFF\xD8\xFF", 3) },
    };
    Shown s;
    ASSERT_TRUE(show(s.model, filled(120, 80), 2));
    drawArrow(s.view);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString proposed;
        s.view.setFormat(c.format);
        // Set again in each round because the lambda captures that round's proposed and c by
        // reference.
        s.view.setSaveDialog([&](QWidget *, const QString &name, Render::ImageType type) {
            proposed = name;
            EXPECT_EQ(type, c.format);
            return std::optional<QString>(dir.filePath(c.chosen));
        });
        // Without this, "Saved." from the round before would end the wait at once and the file
        // might be read too early.
        s.model.setMessage(QString());
        // Save asks the first time; Save as… always.
        if (&c == &cases[0])
            QTest::mouseClick(button(s.view, QStringLiteral("save")), Qt::LeftButton);
        else
            s.view.saveAs();
        ASSERT_TRUE(waitUntil([&] { return s.model.message() == u"Saved."; }));
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^Screenshot \\d\\d-\\d\\d-\\d{4} at "
                                              "\\d{1,2}\\.\\d\\d\\.\\d\\d (AM|PM)\\.(png|jpg)$"))
                .match(proposed)
                .hasMatch())
            << proposed.toStdString();

        QFile file(dir.filePath(c.written));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith(c.magic));
        const QImage image = QImage::fromData(bytes);
        EXPECT_EQ(image.size(), QSize(120, 80));
        // Scale 2 means twice 72 dots per inch. 144 / 0.0254 is about 5669.3 dots per metre; the
        // tolerance of 2 absorbs the rounding in the file formats.
        EXPECT_NEAR(image.dotsPerMeterX(), 144 / 0.0254, 2); // the picture's scale 2
        EXPECT_TRUE(s.view.isEnabled() && action(s.view, "save")->isEnabled());
    }

    // Save again: straight to the file last saved, without asking.
    bool asked = false;
    // Should the dialog open after all, this records it and cancels, so a wrong question shows up
    // both in asked and as a missing "Saved.".
    s.view.setSaveDialog([&](QWidget *, const QString &, Render::ImageType) {
        asked = true;
        return std::optional<QString>();
    });
    // Removes the file the last round wrote, d.png.jpg, so that finding it again proves a new
    // write and not a leftover.
    QFile::remove(dir.filePath(cases[std::size(cases) - 1].written));
    s.model.setMessage(QString());
    s.view.save();
    ASSERT_TRUE(waitUntil([&] { return s.model.message() == u"Saved."; }));
    EXPECT_FALSE(asked);
    EXPECT_TRUE(QFile::exists(dir.filePath(cases[std::size(cases) - 1].written)));
    // Another picture: Save asks again.
    ASSERT_TRUE(show(s.model, filled(30, 20)));
    // The file remembered for saving belongs to the picture it was saved from. asked is still
    // false from the check above, so it can turn true only through this save.
    s.view.save();
    ASSERT_TRUE(waitUntil([&] { return asked; }));
}

TEST(EditorView, saveCancelledOrFailingNeverPretendsToHaveSaved)
{
    Shown s;
    ASSERT_TRUE(show(s.model, filled(60, 40)));
    QTemporaryDir dir;

    SCOPED_TRACE("cancelled: silent");
    bool asked = false;
    s.view.setSaveDialog([&](QWidget *, const QString &, Render::ImageType) {
        asked = true;
        return std::optional<QString>();
    });
    // A known text stands in the message line, so silence can be told from a new message. It also
    // serves the next part, which waits for it to change.
    s.model.setMessage(QStringLiteral("Before."));
    s.view.save();
    ASSERT_TRUE(waitUntil([&] { return asked && !s.view.saving(); }));
    // Leaves time for a late message to arrive after saving has ended.
    QTest::qWait(50);
    EXPECT_EQ(s.model.message(), QStringLiteral("Before."));

    SCOPED_TRACE("folder missing: the reason is told");
    // The folder "gone" is not created, so the file cannot be opened for writing and the failure
    // path runs.
    s.view.setSaveDialog([&](QWidget *, const QString &, Render::ImageType) {
        return std::optional<QString>(dir.filePath(QStringLiteral("gone/x.png")));
    });
    s.view.save();
    ASSERT_TRUE(waitUntil([&] { return s.model.message() != u"Before."; }));
    EXPECT_TRUE(s.model.message().startsWith(u"The picture could not be saved ("))
        << s.model.message().toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("gone/x.png"))));
    EXPECT_TRUE(action(s.view, "save")->isEnabled());

    SCOPED_TRACE("a file already there stays whole when the new one cannot be written");
    const QString kept = dir.filePath(QStringLiteral("kept.png"));
    {
        // The inner scope closes the file, so "old" is on disk before the save begins.
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // Without write permission on the folder, no file can be created or renamed in it, while
    // kept.png keeps its own permissions.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    s.view.setSaveDialog([&](QWidget *, const QString &, Render::ImageType) {
        return std::optional<QString>(kept);
    });
    s.model.setMessage(QString());
    s.view.save();
    ASSERT_TRUE(waitUntil([&] { return !s.model.message().isEmpty(); }));
    // Given back before the remaining checks, because the temporary folder could not delete its
    // contents on destruction without write permission.
    QFile::setPermissions(
        dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    if (s.model.message() != u"Saved.") { // running as root writes anyway
        EXPECT_EQ(file.readAll(), QByteArray("old"));
    }
}

TEST(EditorView, backgroundMenuWritesTheBackdrop)
{
    Shown s;
    QToolButton *background = button(s.view, QStringLiteral("background"));
    EXPECT_EQ(background->text(), QStringLiteral("Background"));
    QMenu *menu = background->menu();
    ASSERT_NE(menu, nullptr);

    // trigger() acts like a click on the entry without opening the menu, whose own event loop
    // would block the test.
    menu->findChild<QAction *>(QStringLiteral("backgroundOn"))->trigger();
    EXPECT_TRUE(s.model.backdrop().enabled);
    EXPECT_EQ(background->text(), QStringLiteral("Background: on"));

    // Finds an entry by the label the user sees, within the submenu of the given object name. It
    // returns null when no label matches, and the callers use the result at once, so labels must
    // match exactly.
    const auto item = [&](const char *sub, const QString &label) -> QAction * {
        for (QAction *a : menu->findChild<QMenu *>(QString::fromLatin1(sub))->actions())
            if (a->text() == label)
                return a;
        return nullptr;
    };
    item("colours", QStringLiteral("Sunset"))->trigger();
    item("padding", QStringLiteral("Large"))->trigger();
    item("corners", QStringLiteral("Square"))->trigger();
    menu->findChild<QAction *>(QStringLiteral("shadow"))->trigger();
    const Backdrop &b = s.model.backdrop();
    EXPECT_EQ(b.style, QStringLiteral("sunset"));
    // Large stands for a padding of 0.14 and Square for a corner of 0. One trigger of the shadow
    // entry leaves the shadow off, and none of these choices switches the backdrop itself off
    // again.
    EXPECT_DOUBLE_EQ(b.padding, 0.14);
    EXPECT_DOUBLE_EQ(b.corner, 0);
    EXPECT_FALSE(b.shadow);
    EXPECT_TRUE(b.enabled);

    // Changes made elsewhere show in the menu.
    Backdrop next = b;
    // Works on a copy and hands it over whole, so the menu learns of the change from the model
    // alone. 0.04 is the Small padding; its check mark has to move there from Large.
    next.padding = 0.04;
    next.style = QStringLiteral("night");
    s.model.setBackdrop(next);
    EXPECT_TRUE(item("padding", QStringLiteral("Small"))->isChecked());
    EXPECT_FALSE(item("padding", QStringLiteral("Large"))->isChecked());
    EXPECT_TRUE(item("colours", QStringLiteral("Night"))->isChecked());
}

TEST(EditorView, messageLineShowsOnlyWhenThereIsAMessage)
{
    Shown s;
    auto *line = s.view.findChild<QLabel *>(QStringLiteral("message"));
    EXPECT_FALSE(line->isVisible());
    // The label is shown for a text and hidden for an empty string; the model has no separate flag
    // that this test sets.
    s.model.setMessage(QStringLiteral("Picture copied."));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Picture copied."));
    s.model.setMessage(QString());
    EXPECT_FALSE(line->isVisible());
}

TEST(EditorView, recentCapturesSheetFollowsTheModel)
{
    Shown s;
    ASSERT_TRUE(show(s.model, filled(60, 40)));
    QTest::mouseClick(button(s.view, QStringLiteral("recentCaptures")), Qt::LeftButton);
    EXPECT_TRUE(s.model.showingHistory());
    ASSERT_TRUE(s.view.historyView());
    EXPECT_TRUE(s.view.historyView()->isVisible());

    // Closing the sheet from its own side has to reset the flag in the model, or the model would
    // still claim to show it. The sheet itself may go a little later, hence the wait.
    s.view.historyView()->reject(); // Close
    EXPECT_FALSE(s.model.showingHistory());
    EXPECT_TRUE(waitUntil([&] { return !s.view.historyView(); }));

    // The same link the other way: setting the flag opens the sheet without a click, and clearing
    // it takes the sheet away.
    s.model.setShowingHistory(true);
    ASSERT_TRUE(s.view.historyView());
    s.model.setShowingHistory(false);
    EXPECT_TRUE(waitUntil([&] { return !s.view.historyView(); }));
}

TEST(EditorView, narrowWindowStillReachesTheWholeToolRow)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    EditorView view(model);
    view.resize(1600, 640);
    view.show();
    auto *row = view.findChild<QScrollArea *>(QStringLiteral("toolRow"));
    ASSERT_NE(row, nullptr);
    QScrollBar *bar = row->horizontalScrollBar();
    QToolButton *arrow = button(view, QStringLiteral("tool-arrow"));
    QToolButton *colour = button(view, QStringLiteral("colour"));

    // Wide, the tools show their titles; at the editor window's least width only their symbols
    // (titles in the tooltips), and the whole row is in view; narrower still, the row scrolls.
    const struct
    {
        int width;
        Qt::ToolButtonStyle style;
        bool scrolls;
    } widths[] = {
        { 1600, Qt::ToolButtonTextUnderIcon, false },
        { 960, Qt::ToolButtonIconOnly, false },
        { 640, Qt::ToolButtonIconOnly, true },
        { 1600, Qt::ToolButtonTextUnderIcon, false },
    };
    // The last width repeats the first to show that the titles come back after the narrow layouts.
    // The scroll bar's maximum is above 0 exactly when the row is wider than its viewport.
    for (const auto &w : widths) {
        SCOPED_TRACE(w.width);
        view.resize(w.width, 640);
        QCoreApplication::processEvents();
        // A widget is not made smaller than its minimum size, so a layout that needs more room
        // would leave the view wider and the checks below would test the wrong width.
        ASSERT_EQ(view.width(), w.width) << "the view is held wider";
        EXPECT_EQ(arrow->toolButtonStyle(), w.style);
        EXPECT_EQ(colour->toolButtonStyle(), w.style);
        EXPECT_TRUE(waitUntil([&] { return (bar->maximum() > 0) == w.scrolls; }));
    }
    EXPECT_EQ(arrow->toolTip(), QStringLiteral("Arrow (A)"));

    // Where the titles just fit, choosing the Text tool leaves the buttons as they are: its
    // field is scrolled to instead.
    view.resize(row->widget()->minimumSizeHint().width() + 20, 640);
    QCoreApplication::processEvents();
    ASSERT_EQ(arrow->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    model.setTool(Tool::text);
    QCoreApplication::processEvents();
    EXPECT_EQ(arrow->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    // Hides the text field again, so the scrolling that follows comes from the narrow window and
    // the tool buttons.
    model.setTool(Tool::arrow);
    view.resize(640, 640);
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));

    // An ordinary wheel turns the row sideways.
    QWheelEvent wheel(QPointF(100, 20), row->mapToGlobal(QPointF(100, 20)), QPoint(),
        QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(row->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
    bar->setValue(0);
    view.resize(960, 640);

    // The bottom bar gives up its titles rather than widen the window, also with the back
    // button shown.
    ASSERT_TRUE(show(model, filled(200, 100)));
    drawArrow(view);
    ASSERT_TRUE(show(model, filled(300, 100)));
    ASSERT_TRUE(model.previous());
    // The minimum width is checked besides the actual one, since a larger minimum would force the
    // window wider at the next layout.
    EXPECT_LE(view.minimumSizeHint().width(), 960);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.width(), 960);
    QToolButton *save = button(view, QStringLiteral("save"));
    EXPECT_EQ(save->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_TRUE(save->toolTip().startsWith(u"Save"));
    view.resize(1600, 640);
    QCoreApplication::processEvents();
    EXPECT_EQ(save->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    view.resize(960, 640);

    // Choosing the text tool brings its field into view.
    model.setTool(Tool::text);
    auto *field = view.findChild<QLineEdit *>(QStringLiteral("textToPlace"));
    EXPECT_TRUE(waitUntil([&] {
        // Translates the field's rectangle into viewport coordinates; contains() then requires the
        // whole field to be in view, not just an edge. It is polled because scrolling has to wait
        // until the newly shown field has been laid out.
        const QRect shown(field->mapTo(row->viewport(), QPoint(0, 0)), field->size());
        return row->viewport()->rect().contains(shown);
    }));
}
