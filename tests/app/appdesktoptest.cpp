/*
 * Runs the built program as a separate process on a live X11 desktop and drives it from outside:
 * xdotool finds windows and sends keys, xclip reads the clipboard. Program keeps one instance
 * going with throwaway folders, while run() starts another, waits for its end and returns its
 * status and output. Effects in another process show up late, so the tests poll with waitUntil
 * before they check. The clipboard, the focus and the global shortcuts belong to the whole
 * desktop, so tests sharing one would disturb each other. The tray menu test instead builds the
 * menu in this process while a helper holds a shortcut.
 */
#include "app/traymenu.h"
#include "desktoptools.h"
#include "platform/x11/x11hotkeys.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Asks the clipboard's owner for its content in one format; the special target TARGETS gives the
// list of formats on offer instead. Empty when xclip fails to start or gets no answer in time, so
// a caller that polls simply tries again.
QByteArray clipboard(const QString &target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
        { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), target,
            QStringLiteral("-o") });
    if (!xclip.waitForFinished(10000))
        return {};
    return xclip.readAllStandardOutput();
}

struct Ran
{
    int status = -1; // -1 when it crashed or did not end
    QString out, err;
};

// Runs the program with `words` and waits for it.
Ran run(const QStringList &words, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VIMBREL_PROGRAM), words);
    Ran ran;
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
        // Out of time: the process is ended and waited for before its QProcess goes out of scope,
        // and the caller gets status -1 with both texts empty.
        process.kill();
        process.waitForFinished(3000);
        return ran;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        ran.status = process.exitCode();
    ran.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    ran.err = QString::fromLocal8Bit(process.readAllStandardError());
    return ran;
}

// The real program with its own data and settings folders.
class Program
{
public:
    explicit Program(const QStringList &arguments)
    {
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), data.path());
        // An inherited platform choice such as offscreen would keep the program off the desktop
        // that xdotool and xclip look at.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VIMBREL_PROGRAM), arguments);
    }
    ~Program()
    {
        // The program has to be gone before the members are destroyed, since the folder it writes
        // to is deleted with them.
        process.kill();
        process.waitForFinished(5000);
    }

    // The file names of the PNGs kept in this instance's own history; an empty list also while the
    // folder does not exist yet.
    QStringList captures() const
    {
        return QDir(data.filePath(QStringLiteral("vimbrel/Capture history")))
            .entryList({ QStringLiteral("*.png") }, QDir::Files);
    }

    QTemporaryDir data;
    // Public so that a test can pass it to run(): a second launch then uses the same data and
    // settings folders as this instance.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess process;
};

// Waits up to 20 seconds for a visible window titled exactly "Vimbrel" and returns its id, or an
// empty string if none shows. With several matches it takes the first line xdotool prints, and it
// does not look at which process owns the window.
QString editorWindow()
{
    QString id;
    waitUntil(
        [&] {
            QProcess search;
            search.start(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QStringLiteral("^Vimbrel$") });
            search.waitForFinished(5000);
            id = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n').first().trimmed();
            return !id.isEmpty();
        },
        20000);
    return id;
}

} // namespace

// Start with the demo, copy the finished picture with Ctrl+Shift+C, and read the pasted PNG back
// with the program's own text reading.
TEST(Program, copiesTheDemoPictureAndItsTextReadsBack)
{
    Program program({ QStringLiteral("-demo") });
    const QString window = editorWindow();
    ASSERT_FALSE(window.isEmpty()) << "the editor window never showed";
    pause(2000); // the blur and pixelate pieces are made in the background
    ASSERT_TRUE(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+shift+c") }));
    // xdotool returns once the keys are sent, not when the program has handled them, so the
    // clipboard is polled until PNG is on offer.
    ASSERT_TRUE(waitUntil(
        [] { return clipboard(QStringLiteral("TARGETS")).contains("image/png"); }, 20000));
    EXPECT_TRUE(clipboard(QStringLiteral("TARGETS")).contains("image/tiff"));

    const QByteArray png = clipboard(QStringLiteral("image/png"));
    // The format is forced, so data that is not PNG gives a null image, and the size check below
    // stops the test.
    const QImage pasted = QImage::fromData(png, "PNG");
    ASSERT_EQ(pasted.size(), QSize(1600, 1000));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pasted.png"));
    ASSERT_TRUE(pasted.save(file));

    QProcess ocr;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Reading text from a file needs no window, so this run stays off the desktop.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ocr.setProcessEnvironment(env);
    ocr.start(QStringLiteral(VIMBREL_PROGRAM), { QStringLiteral("ocr"), file });
    ASSERT_TRUE(ocr.waitForFinished(120000));
    EXPECT_EQ(ocr.exitCode(), 0);
    const QString text = QString::fromUtf8(ocr.readAllStandardOutput());
    // Checks the order as well as the words: the heading has to be the first line read.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Order summary\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Reference ORD-58213"))) << text.toStdString();
    // Tells something only together with the two checks above, as a reading that found no text at
    // all would pass it too.
    EXPECT_FALSE(text.contains(QStringLiteral("4242")));
}

// Ctrl+Shift+3 from another application's window: the clipboard offers the whole screen and the
// capture is kept among the recent ones.
TEST(Program, wholeScreenShortcutCopiesAndRemembers)
{
    Program program({});
    pause(1500); // the shortcuts are grabbed at start-up
    // Takes the focus away from the editor, so that the keys reach the program only through its
    // global shortcut.
    Xterm other(QStringLiteral("80x24+100+100"));
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(other.activate());
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+shift+3") }));
    ASSERT_TRUE(waitUntil(
        [] { return clipboard(QStringLiteral("TARGETS")).contains("image/png"); }, 20000));
    const QImage pasted = QImage::fromData(clipboard(QStringLiteral("image/png")), "PNG");
    // Ties the test to a desktop whose whole screen is captured as 2880 by 1800 pixels.
    EXPECT_EQ(pasted.size(), QSize(2880, 1800));
    // The data folder started out empty, so exactly one file means this capture was kept once. The
    // file may appear later than the clipboard's content, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return program.captures().size() == 1; }, 10000));
    EXPECT_EQ(activeWindow(), other.id()) << "the thumbnail never takes the focus";
}

// A second launch leaves one program: it brings the running one's editor forward (after it was
// closed) and ends; commands from a shell are carried out by the running one.
TEST(Program, secondLaunchBringsTheFirstOneForward)
{
    Program first({});
    const QString window = editorWindow();
    ASSERT_FALSE(window.isEmpty()) << "the editor window never showed";
    ASSERT_TRUE(xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window }));
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("alt+F4") }));
    // The old window must be gone first; otherwise editorWindow() below could find it again and
    // the second launch would seem to have worked.
    ASSERT_TRUE(waitUntil(
        [] {
            QProcess search;
            search.start(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--name"), QStringLiteral("^Vimbrel$") });
            search.waitForFinished(5000);
            return search.readAllStandardOutput().trimmed().isEmpty();
        },
        10000))
        << "the editor did not close";

    // Given the first one's environment, and so its folders. run() returns only when this launch
    // has ended, and a status of 0 shows that it ended by itself.
    const Ran second = run({}, first.env);
    EXPECT_EQ(second.status, 0) << second.err.toStdString();
    const QString shown = editorWindow();
    ASSERT_FALSE(shown.isEmpty()) << "no editor came forward";
    QProcess owner;
    // The title alone does not tell whose window it is, so the owner's process id is compared with
    // that of the first program.
    owner.start(QStringLiteral("xdotool"), { QStringLiteral("getwindowpid"), shown });
    owner.waitForFinished(5000);
    EXPECT_EQ(owner.readAllStandardOutput().trimmed().toLongLong(), first.process.processId())
        << "the editor that came forward is not the first program's";
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // A whole-screen capture asked for from a shell lands on the clipboard and among the
    // recent captures of the running program.
    Xterm other(QStringLiteral("80x24+100+100"));
    ASSERT_TRUE(other.ok() && other.activate());
    const Ran capture = run({ QStringLiteral("capture"), QStringLiteral("screen") }, first.env);
    EXPECT_EQ(capture.status, 0) << capture.err.toStdString();
    // The command's own end does not prove that the running program has filled the clipboard
    // already.
    ASSERT_TRUE(waitUntil(
        [] { return clipboard(QStringLiteral("TARGETS")).contains("image/png"); }, 20000));
    EXPECT_EQ(
        QImage::fromData(clipboard(QStringLiteral("image/png")), "PNG").size(), QSize(2880, 1800));
    EXPECT_TRUE(waitUntil([&] { return first.captures().size() == 1; }, 10000));

    const Ran quit = run({ QStringLiteral("quit") }, first.env);
    EXPECT_EQ(quit.status, 0);
    // The command that asks for quitting and the program that quits are two processes, so the
    // second one's end is waited for. It has to come before the destructor of first, which would
    // kill the program and hide a failure to quit.
    EXPECT_TRUE(waitUntil([&] { return first.process.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(first.process.exitCode(), 0);
}

// The words on the command line are the program's own, never Qt's: help and version print and
// succeed, wrong words print the usage and fail with 2, and without a display the desktop
// commands say so and fail with 1. Nothing aborts.
TEST(Program, commandLineWords)
{
    QTemporaryDir dir;
    // Three surroundings for the cases: desktop is the test's own display with no platform forced,
    // none has no display variable at all, and unreachable names a display on which no server is
    // expected to answer.
    QProcessEnvironment desktop = QProcessEnvironment::systemEnvironment();
    desktop.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcessEnvironment none = desktop;
    none.remove(QStringLiteral("DISPLAY"));
    none.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcessEnvironment unreachable = none;
    unreachable.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4093"));
    const QString out = dir.filePath(QStringLiteral("o.png"));
    // One command line with its expected result. env points to one of the environments above,
    // which outlive the table.
    struct Case
    {
        const char *name;
        QStringList words;
        const QProcessEnvironment *env;
        int status;
        QString printed; // in standard output or error
    };
    // The join case expects 1, not 2: "-platform" and "x.png" must be accepted as file names, so
    // that it is the joining that fails and not the command line.
    const Case cases[] = {
        { "version", { QStringLiteral("--version") }, &none, 0,
            QStringLiteral("vimbrel " VIMBREL_VERSION) },
        { "help", { QStringLiteral("--help") }, &none, 0,
            QStringLiteral("vimbrel capture area|window|screen") },
        { "an unknown word", { QStringLiteral("bogus") }, &desktop, 2, QStringLiteral("Usage:") },
        { "a Qt option alone", { QStringLiteral("-platform"), QStringLiteral("offscreen") },
            &desktop, 2, QStringLiteral("Usage:") },
        { "an unknown kind of capture", { QStringLiteral("capture"), QStringLiteral("all") },
            &desktop, 2, QStringLiteral("area, window or screen") },
        { "a delay not offered",
            { QStringLiteral("capture"), QStringLiteral("screen"), QStringLiteral("--delay"),
                QStringLiteral("4") },
            &desktop, 2, QStringLiteral("--delay 3, 5 or 10") },
        { "a file named like a Qt option",
            { QStringLiteral("join"), QStringLiteral("-platform"), QStringLiteral("x.png"),
                QStringLiteral("--output"), out },
            &none, 1, QStringLiteral("could not be joined") },
        { "the editor without a display", { QStringLiteral("editor") }, &none, 1,
            QStringLiteral("DISPLAY is not set") },
        { "starting without a display", {}, &none, 1, QStringLiteral("DISPLAY is not set") },
        { "a capture on a display that does not answer",
            { QStringLiteral("capture"), QStringLiteral("screen") }, &unreachable, 1,
            QStringLiteral("cannot reach the desktop") },
        { "quitting when nothing runs", { QStringLiteral("quit") }, &desktop, 0, QString() },
    };
    // The checks here do not stop the loop, so one failing case leaves the others to run, and the
    // trace names the case that failed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = run(c.words, *c.env);
        EXPECT_EQ(ran.status, c.status) << ran.err.toStdString();
        // Both streams are searched together, so a case does not fix which of them carries the
        // message.
        EXPECT_TRUE((ran.out + ran.err).contains(c.printed)) << (ran.out + ran.err).toStdString();
    }
}

// The tray menu's capture titles follow the shortcuts another application holds, live.
TEST(TrayMenu, titlesFollowTakenShortcuts)
{
    // The shortcut is held by a separate process, because the test needs it to belong to another
    // application.
    QProcess holder;
    holder.start(QStringLiteral(VIMBREL_HOLDKEY), { QStringLiteral("0x32") });
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    // The helper's "ready" is awaited before anything is registered here; registering earlier
    // could win the shortcut and leave nothing taken.
    ASSERT_EQ(holder.readLine().trimmed(), "ready");

    Platform::X11HotKeys keys;
    // Each id is also its digit: id 2 asks for Qt::Key_0 + 2, which is 0x30 + 2 = 0x32, the key
    // given to the helper. Only that one can collide.
    for (quint32 id : { 1u, 2u, 3u })
        keys.registerKey(id, Qt::Key_0 + int(id), Qt::ControlModifier | Qt::ShiftModifier, [] {});
    ASSERT_EQ(keys.taken(), QSet<quint32> { 2 });

    TrayMenu menu(keys, {});
    // Reads the actions anew on each call, so the same menu can be compared before and after the
    // shortcut is freed.
    const auto titles = [&] {
        QStringList list;
        for (QAction *action : menu.actions())
            list << action->text();
        return list;
    };
    // A tab parts the title from its shortcut. The taken one has no tab and names its shortcut in
    // brackets instead. Entries after the fourth are not checked.
    EXPECT_EQ(titles().mid(0, 4),
        (QStringList { QStringLiteral("Capture an area\tCtrl+Shift+1"),
            QStringLiteral("Capture the front window (Ctrl+Shift+2 is used by another app)"),
            QStringLiteral("Capture the whole screen\tCtrl+Shift+3"),
            QStringLiteral("Join screenshots…") }));

    // Closing its standard input tells the helper to end; its end is waited for so that the
    // shortcut is free before the retry.
    holder.closeWriteChannel();
    holder.waitForFinished(5000);
    keys.retryTaken();
    EXPECT_TRUE(keys.taken().isEmpty());
    // The menu has not been built again since, so the changed title shows that it follows the keys
    // by itself.
    EXPECT_EQ(titles()[1], QStringLiteral("Capture the front window\tCtrl+Shift+2"));
}
