// The platform layer off X11 (the offscreen platform stands in for a Wayland session without
// X11 access): it degrades to clear failures instead of crashing.
#include "platform/autostart.h"
#include "platform/systemdesktop.h"
#include "platform/wayland/datacontrolclipboard.h"
#include "platform/x11/x11grabber.h"
#include "platform/x11/x11hotkeys.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {
class Desktop final : public Platform::SystemDesktop
{
public:
    Platform::AlertButton alert(const Platform::Alert &) override
    {
        return Platform::AlertButton::first;
    }
};
} // namespace

TEST(OffX11, shortcutsAreUnavailableButNotTaken)
{
    Platform::X11HotKeys keys;
    EXPECT_FALSE(keys.available());
    EXPECT_FALSE(keys.registerKey(1, Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier, [] {}));
    EXPECT_FALSE(keys.isRegistered(1));
    EXPECT_TRUE(keys.taken().isEmpty()) << "nobody else holds it";
    keys.retryTaken();
    EXPECT_TRUE(keys.taken().isEmpty());
}

TEST(OffX11, grabsFailWithTheReasonAfterReturning)
{
    Platform::X11Grabber grabber;
    EXPECT_EQ(grabber.unavailable(), Platform::X11Grabber::needsX11());
    EXPECT_TRUE(grabber.windows().empty());
    std::optional<Platform::GrabResult> result;
    bool returned = false;
    grabber.grab(QRect(0, 0, 100, 100), [&](Platform::GrabResult r) {
        EXPECT_TRUE(returned);
        result = std::move(r);
    });
    returned = true;
    QElapsedTimer timer;
    timer.start();
    while (!result && timer.elapsed() < 5000)
        QCoreApplication::processEvents();
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->image.isNull());
    EXPECT_EQ(result->failure, Platform::X11Grabber::needsX11());
    EXPECT_TRUE(result->failure.contains("X11 session"));
}

TEST(OffX11, screensStillDescribePointsAndPixels)
{
    Desktop desktop;
    const auto screens = desktop.screens();
    ASSERT_FALSE(screens.empty());
    for (const auto &screen : screens) {
        SCOPED_TRACE(qPrintable(screen.name));
        EXPECT_GT(screen.scale, 0);
        EXPECT_EQ(screen.pixels.topLeft(), screen.frame.topLeft());
        EXPECT_EQ(screen.pixels.width(), qRound(screen.frame.width() * screen.scale));
    }
    EXPECT_TRUE(desktop.mayCapture());
    EXPECT_FALSE(desktop.privacySettings());
    EXPECT_FALSE(desktop.openLink(QUrl()));
}

// The autostart entry is written where XDG puts it, read back, and removed; the program's path is
// quoted the way desktop entries want whatever characters it holds.
TEST(Autostart, writesReadsAndRemovesTheEntry)
{
    QTemporaryDir config;
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    EXPECT_EQ(Autostart::entryPath(), config.filePath(QStringLiteral("autostart/vimbrel.desktop")));
    EXPECT_FALSE(Autostart::enabled());
    EXPECT_EQ(Autostart::setEnabled(false, QStringLiteral("/usr/bin/vimbrel")), std::nullopt)
        << "removing what is not there is no failure";

    ASSERT_EQ(Autostart::setEnabled(true, QStringLiteral("/usr/bin/vimbrel")), std::nullopt);
    EXPECT_TRUE(Autostart::enabled());
    QFile entry(Autostart::entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nExec=/usr/bin/vimbrel\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));

    ASSERT_EQ(Autostart::setEnabled(false, QString()), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(Autostart::entryPath()));
    EXPECT_FALSE(Autostart::enabled());
    qputenv("XDG_CONFIG_HOME", before);

    struct Case
    {
        const char *program;
        const char *exec;
    };
    const Case cases[] = {
        { "/usr/bin/vimbrel", "/usr/bin/vimbrel" },
        { "/home/a b/vimbrel", "\"/home/a b/vimbrel\"" },
        { "/opt/50%/vimbrel", "\"/opt/50%%/vimbrel\"" },
        { "/opt/$x/vimbrel", "\"/opt/\\\\$x/vimbrel\"" },
        { "/opt/a\\b/vimbrel", "\"/opt/a\\\\\\\\b/vimbrel\"" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(Autostart::execValue(QString::fromUtf8(c.program)), QString::fromUtf8(c.exec));
    }
}

// The clipboard writer of the Wayland data control: a pasting program's pipe, made non-blocking
// by that program, still gets every byte; one closed early ends the write and nothing else
// (SIGPIPE stays at its default for the process, which a stray one would end).
TEST(ClipboardWriter, nonBlockingPipeGetsEveryByteAndAGoneReaderEndsOnlyTheWrite)
{
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131) >> 3);

    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    Platform::writeDetached(fds[1], bytes);
    QByteArray got;
    char chunk[4096];
    for (;;) {
        pollfd ready { fds[0], POLLIN, 0 };
        ASSERT_GE(::poll(&ready, 1, 10000), 1) << "the writer stopped";
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk); // a slow reader: 4 KB at a time
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        ASSERT_GE(n, 0);
        if (n == 0)
            break;
        got.append(chunk, n);
    }
    ::close(fds[0]);
    EXPECT_EQ(got.size(), bytes.size());
    EXPECT_TRUE(got == bytes);

    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    Platform::writeDetached(fds[1], bytes);
    // Done once the writer has closed its end.
    ASSERT_TRUE(waitUntil([&] { return ::fcntl(fds[1], F_GETFD) < 0; }, 10000));
    struct sigaction action
    {
    };
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << "SIGPIPE is not ignored for the whole process";
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

// A grab's buffer comes back to the pool when the last copy of its picture goes, on whatever
// thread, and the next picture of that size is written into it; a buffer still in use is never
// handed out again, and pictures of another size get their own.
TEST(X11BufferPool, reusesABufferOnlyOnceItsPictureIsGone)
{
    const auto pool = Platform::X11BufferPool::make();
    const QSize size(301, 7); // 16-bit rows padded to 32 bits
    QImage first = pool->image(size, QImage::Format_RGB16);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.bytesPerLine() % 4, 0);
    const uchar *buffer = first.constBits();
    QImage copy = first;
    first = QImage();
    EXPECT_EQ(pool->spare(), 0u); // the copy still holds it
    const QImage other = pool->image(size, QImage::Format_RGB16);
    EXPECT_NE(other.constBits(), buffer);
    std::thread([held = std::move(copy)]() mutable { held = QImage(); }).join();
    EXPECT_EQ(pool->spare(), 1u);
    EXPECT_NE(pool->image(QSize(300, 7), QImage::Format_RGB32).constBits(), buffer);
    const QImage again = pool->image(size, QImage::Format_RGB16);
    EXPECT_EQ(again.constBits(), buffer);
    EXPECT_EQ(again.size(), size);
}
