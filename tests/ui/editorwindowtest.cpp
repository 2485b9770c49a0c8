/*
 * Drives an EditorWindow over an EditorModel and checks what reaches the model, the hooks and the
 * widgets. A helper writes picture files of a known width and resolution, and openFile hands such
 * paths to the model. Opening can go on after that call returns, so the tests that open files wait
 * until model.opening() is false before they look at the picture, its scale or the message. Hooks
 * and the open dialog are replaced by lambdas that note their calls in local variables. The
 * clipboard, the model and the variables behind the hooks are declared before the window, so they
 * outlive it.
 */
#include "ui/editorwindow.h"

#include "platform/clipboard.h"
#include "ui/editorview.h"
#include "ui/settingspanel.h"
#include "uitest.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace UiTest;

namespace {

// A picture file `width` pixels wide declaring `dpi` (0: no resolution at all).
QString pictureFile(const QTemporaryDir &dir, const QString &name, int width, double dpi,
    const char *format = "PNG")
{
    QImage image = filled(width, 10);
    if (dpi > 0) {
        // QImage counts in dots per metre and an inch is 0.0254 metres: 144 dpi gives 5669.29,
        // kept as 5669. Read back, that is 143.99 dpi, so a scale taken from the file has to be
        // rounded to come out as exactly 2.
        image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    }
    const QString path = dir.filePath(name);
    if (dpi > 0) {
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
        // function has to return a path.
        EXPECT_TRUE(image.save(path, format));
    } else {
        // Qt always writes a resolution into PNG files: leave the chunk out by hand.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        // The search finds the type of the chunk, which stands after its four length bytes, so the
        // chunk starts at `at - 4` and is 21 bytes long. If the type is not there the result is -1
        // and the bytes are written unchanged.
        const int at = int(bytes.indexOf("pHYs"));
        if (at >= 4)
            bytes.remove(at - 4, 4 + 4 + 9 + 4); // length, type, data, CRC
        // The file closes when this block ends, so its bytes are written out before the caller
        // gets the path.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    return path;
}

} // namespace

// Each hook only records its call, so the test sees which action leads to which hook without
// taking a capture.
TEST(EditorWindow, isTheVimbrelWindowWithItsSixCommands)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    QList<CaptureKind> captures;
    int joins = 0;
    EditorWindow::Hooks hooks;
    hooks.capture = [&](CaptureKind kind) { captures << kind; };
    hooks.join = [&] { ++joins; };
    EditorWindow window(model, hooks);
    int appeared = 0;
    // Connected before the first show, or that first signal would be missed and the counts below
    // would be one short.
    QObject::connect(&window, &EditorWindow::contentAppeared, [&] { ++appeared; });
    window.show();
    EXPECT_EQ(appeared, 1);
    EXPECT_EQ(window.objectName(), QStringLiteral("editor"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vimbrel"));
    EXPECT_GE(window.minimumWidth(), 960);
    EXPECT_GE(window.minimumHeight(), 640);
    // Its content fits that size: nothing forces the window wider or taller.
    EXPECT_LE(window.minimumSizeHint().width(), 960);
    EXPECT_LE(window.minimumSizeHint().height(), 640);

    auto *bar = window.findChild<QToolBar *>(QStringLiteral("commands"));
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    for (QAction *action : bar->actions()) {
        titles << action->text();
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString(); // no picture needed
        EXPECT_FALSE(action->icon().isNull());
    }
    EXPECT_EQ(titles,
        QStringList({ QStringLiteral("Area"), QStringLiteral("Window"), QStringLiteral("Screen"),
            QStringLiteral("Open a picture"), QStringLiteral("Join screenshots"),
            QStringLiteral("Settings") }));
    EXPECT_EQ(bar->actions().at(4)->toolTip(),
        QStringLiteral("Join several screenshots taken while scrolling into one long picture"));

    // The first three actions have to reach the capture hook in toolbar order. Index 3, which
    // opens a picture, is left out because no replacement dialog is set here.
    for (int i = 0; i < 3; ++i)
        bar->actions().at(i)->trigger();
    bar->actions().at(4)->trigger();
    EXPECT_EQ(captures,
        QList<CaptureKind>({ CaptureKind::area, CaptureKind::window, CaptureKind::screen }));
    EXPECT_EQ(joins, 1);

    // Closing only hides the window.
    window.close();
    EXPECT_FALSE(window.isVisible());
    window.show();
    // Showing the window again after a close counts as a new appearance, so the signal is not
    // limited to the first show.
    EXPECT_EQ(appeared, 2);
}

// The expected scale is the declared resolution divided by 72, with 1 as the lower limit: 144
// gives 2, while 36 would give 0.5 and is raised to 1. A file that declares nothing also gets 1.
TEST(EditorWindow, openedPicturesTakeTheScaleTheirFileDeclares)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *name;
        QString path;
        double scale;
    };
    const Case cases[] = {
        { "144 dpi PNG", pictureFile(dir, QStringLiteral("a.png"), 2000, 144), 2 },
        { "72 dpi PNG", pictureFile(dir, QStringLiteral("b.png"), 2000, 72), 1 },
        { "no resolution", pictureFile(dir, QStringLiteral("c.png"), 2000, 0), 1 },
        { "36 dpi: never below 1", pictureFile(dir, QStringLiteral("d.png"), 2000, 36), 1 },
        { "144 dpi JPEG", pictureFile(dir, QStringLiteral("e.jpg"), 1000, 144, "JPEG"), 2 },
    };
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    EditorWindow window(model);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every round starts from a picture 5 pixels wide at scale 3. No case expects either
        // value, so an opening that did nothing cannot pass on what the round before left behind.
        model.load(filled(5, 5), 3, QString(), false);
        window.openFile(c.path);
        ASSERT_TRUE(waitUntil([&] { return !model.opening(); }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(model.base());
        EXPECT_NE(model.base()->width(), 5);
        EXPECT_DOUBLE_EQ(model.scale(), c.scale);
        EXPECT_TRUE(model.remember());
    }
}

// Each of these paths has to end in the same message, with the 64 x 48 picture still in the model.
// The message is compared by its beginning only, so more text may follow it.
TEST(EditorWindow, aFileThatIsNotAPictureGivesTheMessageAndKeepsThePicture)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.png"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("This is not a picture.\n");
    }
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    // Opening for writing creates the file, and the temporary QFile closes it again at the end of
    // the statement with nothing in it.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString truncated = dir.filePath(QStringLiteral("cut.png"));
    {
        const QString whole = pictureFile(dir, QStringLiteral("whole.png"), 300, 72);
        QFile in(whole);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(truncated);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Forty bytes hold the PNG signature (8), the whole header chunk (25) and 7 bytes of what
        // follows. The size can therefore still be read, but the pixels cannot, so looking at the
        // header alone would not reveal the damage.
        out.write(in.readAll().left(40));
    }
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    // Opening a pipe for reading waits until somebody writes to it, and nobody does here. The path
    // must be turned down by its file type.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString hugeGif = dir.filePath(QStringLiteral("screen.gif"));
    {
        QFile file(hugeGif);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is given because the data contains zero bytes; without it QByteArray would
        // stop at the first one.
        file.write(QByteArray(
            "GIF89a\xf8\x2a\xf8\x2a\0\0\0\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3b", 29));
    }
    const std::pair<const char *, QString> cases[] = {
        { "text under a picture name", text },
        { "empty file", empty },
        { "cut-off PNG", truncated },
        { "missing file", dir.filePath(QStringLiteral("missing.png")) },
        { "a folder", dir.path() },
        { "a device without end", QStringLiteral("/dev/zero") },
        { "a named pipe (never opened: it would block)", fifo },
        { "a GIF declaring 11000 x 11000 pixels", hugeGif },
    };
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    EditorWindow window(model);
    ASSERT_TRUE(show(model, filled(64, 48)));
    for (const auto &[name, path] : cases) {
        SCOPED_TRACE(name);
        // The message is cleared so that each case has to set its own; the text of the previous
        // case would otherwise satisfy the check.
        model.setMessage(QString());
        window.openFile(path);
        ASSERT_TRUE(waitUntil([&] { return !model.opening(); }));
        EXPECT_TRUE(model.message().startsWith(QStringLiteral("That picture could not be opened.")))
            << qPrintable(model.message());
        EXPECT_EQ(model.base()->size(), QSize(64, 48));
    }
}

TEST(EditorWindow, cancellingTheOpenDialogChangesNothing)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    EditorWindow window(model);
    ASSERT_TRUE(show(model, filled(64, 48)));
    model.setMessage(QStringLiteral("As before."));
    bool asked = false;
    // An optional without a value stands for a cancelled dialog, which differs from an optional
    // holding an empty path.
    window.setOpenDialog([&](QWidget *) {
        asked = true;
        return std::optional<QString>();
    });
    window.findChild<QAction *>(QStringLiteral("open"))->trigger();
    // Gives an opening started by mistake time to change the message or the picture before they
    // are compared.
    QTest::qWait(50);
    EXPECT_TRUE(asked);
    EXPECT_EQ(model.message(), QStringLiteral("As before."));
    EXPECT_EQ(model.base()->size(), QSize(64, 48));
}

TEST(EditorWindow, settingsSheetClosesWithReturnOrEscapeAndFollowsTheShortcuts)
{
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    QSet<quint32> taken;
    int requests = 0;
    EditorWindow::Hooks hooks;
    hooks.requestFeature = [&] { ++requests; };
    // The set is captured by reference, so the test can change it later and the window sees the
    // new content when it calls the hook again.
    hooks.takenShortcuts = [&] { return taken; };
    EditorWindow window(model, hooks);
    window.show();

    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Escape }) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Escape");
        window.findChild<QAction *>(QStringLiteral("settings"))->trigger();
        QDialog *sheet = window.settingsSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->width(), 420);
        EXPECT_GE(sheet->height(), 380);
        // The layout is asked how much height its content needs at a width of 420. A lower sheet
        // would cut wrapped lines even if it met the fixed minimum above.
        EXPECT_GE(sheet->height(), sheet->layout()->totalHeightForWidth(420)) << "content cut";
        QTest::keyClick(sheet, key);
        EXPECT_FALSE(sheet->isVisible());
        // The window lets go of the sheet only after events have run. Waiting here makes the next
        // round get a new sheet, and `sheet` must not be used after this point.
        EXPECT_TRUE(waitUntil([&] { return !window.settingsSheet(); }));
    }

    window.showSettings();
    auto *note = window.settingsSheet()->findChild<QLabel *>(QStringLiteral("takenNote"));
    EXPECT_FALSE(note->isVisible());
    taken = { 1 };
    // Changing the set alone does nothing visible; this call makes the open sheet read the hook
    // again and update both the note and the label of the shortcut concerned.
    window.shortcutsChanged();
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(window.settingsSheet()
                    ->findChild<QLabel *>(QStringLiteral("shortcut1"))
                    ->text()
                    .endsWith(u" (used by another app)"));

    QTest::mouseClick(
        window.settingsSheet()->findChild<QPushButton *>(QStringLiteral("requestFeature")),
        Qt::LeftButton);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(window.settingsSheet()->isVisible()); // the panel stays open
    QTest::mouseClick(
        window.settingsSheet()->findChild<QPushButton *>(QStringLiteral("done")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !window.settingsSheet(); }));

    // The button in the sheet and this menu action share one object name; the type given to
    // findChild tells them apart. Both have to lead to the same hook, hence the second request.
    window.findChild<QAction *>(QStringLiteral("requestFeature"))->trigger(); // Help menu
    EXPECT_EQ(requests, 2);
}

// A line that shows while the sheet is open (autostart could not be turned on) gets its room: the
// sheet grows rather than cut it or any other line.
TEST(EditorWindow, settingsSheetGrowsForALineShownWhileOpen)
{
    QTemporaryDir dir;
    // The configuration folder is a file: the autostart entry's folder cannot be made.
    const QString config = dir.filePath(QStringLiteral("config"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());

    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    EditorWindow::Hooks hooks;
    // With three shortcuts taken, the note about them already uses room in the sheet before the
    // autostart line is added.
    hooks.takenShortcuts = [] { return QSet<quint32> { 1, 2, 3 }; };
    EditorWindow window(model, hooks);
    window.show();
    window.showSettings();
    QDialog *sheet = window.settingsSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
    // Measured before the click, as the height the sheet has to exceed once the extra line shows.
    const int height = sheet->height();
    auto *problem = sheet->findChild<QLabel *>(QStringLiteral("autostartProblem"));
    // Turning autostart on needs a folder below the configuration path. That path is a plain file,
    // so the attempt fails and the problem line appears.
    sheet->findChild<QCheckBox *>(QStringLiteral("autostart"))->click();
    EXPECT_TRUE(problem->isVisible());
    // Hidden labels are skipped because they need no room. The height a wrapped label needs
    // depends on the width it was given, while an unwrapped one is measured by its size hint.
    const auto everyLineFits = [&] {
        for (QLabel *label : sheet->findChildren<QLabel *>()) {
            if (!label->isVisible())
                continue;
            const int needed = label->wordWrap() ? label->heightForWidth(label->width())
                                                 : label->sizeHint().height();
            if (label->height() < needed || label->width() < label->minimumSizeHint().width())
                return false;
        }
        return true;
    };
    // Polled rather than checked once, because the layout may settle only after further events.
    EXPECT_TRUE(waitUntil(everyLineFits)) << "a line is cut";
    EXPECT_GT(sheet->height(), height);
    // The environment belongs to the whole process, so the earlier value is put back for whatever
    // runs next.
    qputenv("XDG_CONFIG_HOME", before);
}
