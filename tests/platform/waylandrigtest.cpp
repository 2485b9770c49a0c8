// The portal back end on a real Wayland desktop: run inside scripts/swayrig.sh (sway with
// xdg-desktop-portal and its wlr back end). RIG_SIZE and RIG_SCALE say how the rig's output is
// set up; grim, reading the compositor directly, gives the reference picture.
#include "platform/backend.h"
#include "platform/portal/portalgrabber.h"
#include "platform/portal/portalhotkeys.h"
#include "platform/systemdesktop.h"
#include "platform/wayland/datacontrolclipboard.h"
#include "support/wait.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRasterWindow>
#include <QTemporaryDir>

#include <cmath>
#include <gtest/gtest.h>

namespace {

class Desktop final : public Platform::SystemDesktop
{
public:
    Platform::AlertButton alert(const Platform::Alert &) override
    {
        return Platform::AlertButton::first;
    }
};

QSize rigSize()
{
    const QStringList parts = qEnvironmentVariable("RIG_SIZE", u"1280x800"_qs).split(u'x');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

double rigScale()
{
    return qEnvironmentVariable("RIG_SCALE", u"1"_qs).toDouble();
}

QImage grim()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("grim.png"));
    QProcess::execute(QStringLiteral("grim"), { file });
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

Platform::GrabResult await(const std::function<void(Platform::Grabber::Done)> &start)
{
    std::optional<Platform::GrabResult> result;
    start([&result](Platform::GrabResult r) { result = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 60000)) << "no answer at all";
    return result.value_or(Platform::GrabResult {});
}

TEST(WaylandRig, runsOnThePortalBackEnd)
{
    EXPECT_EQ(Platform::currentBackend(), Platform::Backend::portal);
    EXPECT_EQ(QGuiApplication::platformName(), u"wayland"_qs);
}

TEST(WaylandRig, theScreenAsGrimSeesIt)
{
    Desktop desktop;
    const auto screen = desktop.primaryScreen();
    ASSERT_TRUE(screen);
    Platform::PortalGrabber grabber(desktop, QDBusConnection::sessionBus());
    ASSERT_FALSE(grabber.unavailable()) << grabber.unavailable()->toStdString();
    QFile::remove(QStringLiteral("/tmp/out.png"));
    const Platform::GrabResult result = await(
        [&](Platform::Grabber::Done done) { grabber.grab(screen->pixels, std::move(done)); });
    ASSERT_FALSE(result.image.isNull()) << result.failure.toStdString();

    // The output's own pixels, whatever scale the toolkit rounds the screen to.
    EXPECT_EQ(result.image.size(), rigSize());
    EXPECT_NEAR(result.image.width() / double(screen->frame.width()), rigScale(), 0.01)
        << "picture pixels per point";
    const QImage reference = grim();
    ASSERT_EQ(reference.size(), result.image.size());
    EXPECT_EQ(result.image.convertToFormat(QImage::Format_RGB32), reference);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/out.png")))
        << "the portal's temporary file is removed after reading";
}

TEST(WaylandRig, theFrontWindowRequestAnswers)
{
    Desktop desktop;
    Platform::PortalGrabber grabber(desktop, QDBusConnection::sessionBus());
    const Platform::GrabResult result
        = await([&](Platform::Grabber::Done done) { grabber.grabPickedWindow(std::move(done)); });
    // The wlr back end has no window picker: it answers the interactive request with the
    // whole output. Another desktop would show its dialog.
    EXPECT_TRUE(!result.image.isNull() || !result.failure.isEmpty());
}

// The area picker's window: full screen on the output, and Esc reaches it.
class Overlay final : public QRasterWindow
{
public:
    int escapes = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkGray);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
    }
};

// Whether sway shows a client's window full screen (workspaces count as full screen too).
bool fullScreenWindow(const QJsonObject &node)
{
    if (node.value(QStringLiteral("app_id")).isString()
        && node.value(QStringLiteral("fullscreen_mode")).toInt() == 1)
        return true;
    for (const QString &key : { QStringLiteral("nodes"), QStringLiteral("floating_nodes") }) {
        for (const QJsonValue &child : node.value(key).toArray()) {
            if (fullScreenWindow(child.toObject()))
                return true;
        }
    }
    return false;
}

bool swayShowsFullScreen()
{
    QProcess sway;
    sway.start(QStringLiteral("swaymsg"),
        { QStringLiteral("-s"), qEnvironmentVariable("RIG_SWAY_SOCK"), QStringLiteral("-t"),
            QStringLiteral("get_tree") });
    sway.waitForFinished(5000);
    return fullScreenWindow(QJsonDocument::fromJson(sway.readAllStandardOutput()).object());
}

TEST(WaylandRig, theOverlayCoversTheScreenAndTakesEsc)
{
    Desktop desktop;
    const auto screen = desktop.primaryScreen();
    ASSERT_TRUE(screen);
    Overlay overlay;
    desktop.showOverlay(overlay, *screen);
    ASSERT_TRUE(waitUntil([&] { return overlay.isExposed() && swayShowsFullScreen(); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return overlay.size() == screen->frame.size(); }, 5000))
        << overlay.width() << "x" << overlay.height();
    // The rig's seat has no keyboard until wtype brings its virtual one: give the client a
    // moment to take it before the key.
    QProcess wtype;
    wtype.start(QStringLiteral("wtype"),
        { QStringLiteral("-s"), QStringLiteral("1000"), QStringLiteral("-k"),
            QStringLiteral("Escape") });
    EXPECT_TRUE(waitUntil([&] { return overlay.escapes > 0; }, 5000));
    wtype.waitForFinished(5000);
    desktop.closeOverlay(overlay);
    EXPECT_TRUE(waitUntil([] { return !swayShowsFullScreen(); }, 5000));
}

TEST(WaylandRig, noGlobalShortcutsHere)
{
    // xdg-desktop-portal 1.16 with the wlr and gtk back ends offers no GlobalShortcuts: the
    // shortcuts are bound in sway's own configuration to `vimbrel capture …`.
    Platform::PortalHotKeys keys(QDBusConnection::sessionBus());
    EXPECT_FALSE(keys.available());
    EXPECT_FALSE(keys.registerKey(1, Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier, [] {}));
    EXPECT_TRUE(keys.taken().isEmpty());
}

} // namespace

// What another program pastes, with no window of ours on screen (a capture from a bound key):
// the offer is made only when asked, arrives whole even when large, a paste of our own reads
// the offer itself, and a copy in another program takes the clipboard over.
QByteArray pasteElsewhere(const QStringList &arguments)
{
    QProcess paste;
    paste.start(QStringLiteral("wl-paste"), arguments);
    // The event loop runs meanwhile: the offer is produced on our main thread.
    EXPECT_TRUE(waitUntil([&] { return paste.state() == QProcess::NotRunning; }, 20000));
    return paste.readAllStandardOutput();
}

TEST(WaylandRig, theClipboardNeedsNoFocus)
{
    std::unique_ptr<Platform::Clipboard> clipboard
        = Platform::makeClipboard(Platform::Backend::portal);
    ASSERT_TRUE(dynamic_cast<Platform::DataControlClipboard *>(clipboard.get()))
        << "sway offers data control";

    QByteArray picture(6 * 1024 * 1024, Qt::Uninitialized); // more than a pipe holds
    QRandomGenerator(7).fillRange(
        reinterpret_cast<quint32 *>(picture.data()), picture.size() / qsizetype(sizeof(quint32)));
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("image/png"), picture);
    const QMimeData *ours = data.get();
    clipboard->setData(std::move(data));
    EXPECT_EQ(pasteElsewhere({ QStringLiteral("--list-types") }), QByteArray("image/png\n"));
    EXPECT_TRUE(
        pasteElsewhere({ QStringLiteral("--type"), QStringLiteral("image/png") }) == picture);
    EXPECT_EQ(clipboard->pasted(), ours);

    clipboard->setText(QStringLiteral("Order summary ✓"));
    EXPECT_EQ(QString::fromUtf8(pasteElsewhere({ QStringLiteral("--no-newline") })),
        u"Order summary ✓"_qs);
    ASSERT_TRUE(clipboard->pasted());
    EXPECT_EQ(clipboard->pasted()->text(), u"Order summary ✓"_qs);

    QProcess::execute(QStringLiteral("wl-copy"), { QStringLiteral("theirs") });
    EXPECT_TRUE(waitUntil(
        [&] {
            const QMimeData *now = clipboard->pasted();
            return !now || now->text() != u"Order summary ✓"_qs;
        },
        5000))
        << "another program's copy replaces ours";
    EXPECT_EQ(pasteElsewhere({ QStringLiteral("--no-newline") }), QByteArray("theirs"));
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    Platform::preparePlatform();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
