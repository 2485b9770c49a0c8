#include "app/traymenu.h"
#include "desktoptools.h"
#include "platform/x11/x11hotkeys.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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

// The real program with its own data and settings folders.
class Program
{
public:
    explicit Program(const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), data.path());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VIMBREL_PROGRAM), arguments);
    }
    ~Program()
    {
        process.kill();
        process.waitForFinished(5000);
    }

    QStringList captures() const
    {
        return QDir(data.filePath(QStringLiteral("vimbrel/Capture history")))
            .entryList({ QStringLiteral("*.png") }, QDir::Files);
    }

    QTemporaryDir data;
    QProcess process;
};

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
    ASSERT_TRUE(waitUntil(
        [] { return clipboard(QStringLiteral("TARGETS")).contains("image/png"); }, 20000));
    EXPECT_TRUE(clipboard(QStringLiteral("TARGETS")).contains("image/tiff"));

    const QByteArray png = clipboard(QStringLiteral("image/png"));
    const QImage pasted = QImage::fromData(png, "PNG");
    ASSERT_EQ(pasted.size(), QSize(1600, 1000));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pasted.png"));
    ASSERT_TRUE(pasted.save(file));

    QProcess ocr;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ocr.setProcessEnvironment(env);
    ocr.start(QStringLiteral(VIMBREL_PROGRAM), { QStringLiteral("ocr"), file });
    ASSERT_TRUE(ocr.waitForFinished(120000));
    EXPECT_EQ(ocr.exitCode(), 0);
    const QString text = QString::fromUtf8(ocr.readAllStandardOutput());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Order summary\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Reference ORD-58213"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("4242")));
}

// Ctrl+Shift+3 from another application's window: the clipboard offers the whole screen and the
// capture is kept among the recent ones.
TEST(Program, wholeScreenShortcutCopiesAndRemembers)
{
    Program program({});
    pause(1500); // the shortcuts are grabbed at start-up
    Xterm other(QStringLiteral("80x24+100+100"));
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(other.activate());
    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+shift+3") }));
    ASSERT_TRUE(waitUntil(
        [] { return clipboard(QStringLiteral("TARGETS")).contains("image/png"); }, 20000));
    const QImage pasted = QImage::fromData(clipboard(QStringLiteral("image/png")), "PNG");
    EXPECT_EQ(pasted.size(), QSize(2880, 1800));
    EXPECT_TRUE(waitUntil([&] { return program.captures().size() == 1; }, 10000));
    EXPECT_EQ(activeWindow(), other.id()) << "the thumbnail never takes the focus";
}

// The tray menu's capture titles follow the shortcuts another application holds, live.
TEST(TrayMenu, titlesFollowTakenShortcuts)
{
    QProcess holder;
    holder.start(QStringLiteral(VIMBREL_HOLDKEY), { QStringLiteral("0x32") });
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_EQ(holder.readLine().trimmed(), "ready");

    Platform::X11HotKeys keys;
    for (quint32 id : { 1u, 2u, 3u })
        keys.registerKey(id, Qt::Key_0 + int(id), Qt::ControlModifier | Qt::ShiftModifier, [] {});
    ASSERT_EQ(keys.taken(), QSet<quint32> { 2 });

    TrayMenu menu(keys, {});
    const auto titles = [&] {
        QStringList list;
        for (QAction *action : menu.actions())
            list << action->text();
        return list;
    };
    EXPECT_EQ(titles().mid(0, 4),
        (QStringList { QStringLiteral("Capture an area   Ctrl+Shift+1"),
            QStringLiteral("Capture the front window (Ctrl+Shift+2 is used by another app)"),
            QStringLiteral("Capture the whole screen   Ctrl+Shift+3"),
            QStringLiteral("Join screenshots…") }));

    holder.closeWriteChannel();
    holder.waitForFinished(5000);
    keys.retryTaken();
    EXPECT_TRUE(keys.taken().isEmpty());
    EXPECT_EQ(titles()[1], QStringLiteral("Capture the front window   Ctrl+Shift+2"));
}
