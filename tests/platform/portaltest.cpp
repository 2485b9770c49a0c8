// The portal back end against a scripted portal of our own (support/fakeportal.py) on a private
// session bus: request handling, the screenshot cut per screen and scale, the window target,
// the temporary file, refusals, and global shortcuts.
#include "platform/backend.h"
#include "platform/portal/portalgrabber.h"
#include "platform/portal/portalhotkeys.h"
#include "platform/portal/portalrequest.h"
#include "platform/wayland/keymap.h"
#include "support/fakes.h"
#include "support/wait.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QTemporaryDir>

#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The fake's own interface, for Configure, Log, ClearLog and Activate. PortalBus::call() sends
// these to the same service and object path as the portal's real methods, so one process both
// plays the portal and takes the test's orders.
const QString control = QStringLiteral("org.vimbrel.test.FakePortal");

// A private dbus-daemon (no service activation, so no real portal can start on it) with the
// fake portal on it, for the whole test program.
class PortalBus : public ::testing::Environment
{
public:
    // Set in SetUp(), not in the constructor. GoogleTest runs the environments' SetUp() before it
    // builds the first fixture, so Portal can bind a reference to it as a member.
    static inline PortalBus *instance = nullptr;
    // Empty when the bus and the fake are up. The reason is kept here instead of asserted because
    // a fatal failure in an environment's SetUp() makes GoogleTest skip the whole program,
    // including the tests below that need no bus. Portal::SetUp() asserts on it instead.
    QString failure;
    // QDBusConnection has no default constructor, so this starts as a handle to a name nobody
    // connected and is replaced in SetUp() once the daemon's address is known.
    QDBusConnection bus { QStringLiteral("none") };

    void SetUp() override
    {
        instance = this;
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        config.open(QIODevice::WriteOnly);
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                     "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                     "busconfig.dtd\">\n<busconfig><type>session</type>"
                     "<listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                     "<policy context=\"default\"><allow send_destination=\"*\"/>"
                     "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
        // Closing flushes QFile's buffer. The daemon started next reads the file from disk and
        // would otherwise find it empty or cut short.
        config.close();
        // The socket gets a random name under /tmp, so the address is only known from what the
        // daemon prints on its standard output. With --nofork it stays our direct child, which
        // TearDown() can then terminate.
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") });
        // Being started is not enough: the first output is the address line read below, and the
        // daemon listens by the time it prints it.
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000)) {
            failure = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
            return;
        }
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // What the fake prints, such as a Python traceback, shows up in the test's own output.
        m_portal.setProcessChannelMode(QProcess::ForwardedChannels);
        m_portal.start(
            QStringLiteral(VIMBREL_PYTHON), { QStringLiteral(VIMBREL_FAKE_PORTAL), address });
        // A connection with a name of its own, apart from QDBusConnection::sessionBus(), so
        // nothing here reaches the session bus of the user who runs the tests. TearDown()
        // disconnects it by the same name.
        bus = QDBusConnection::connectToBus(address, QStringLiteral("portaltest"));
        // Our connection says nothing about the fake, a separate process that still has to start
        // Python and claim its name. Calls sent before the name is registered would fail, as this
        // bus cannot activate services.
        const bool up = waitUntil(
            [this] {
                return bus.isConnected()
                    && bus.interface()->isServiceRegistered(Platform::Portal::service).value();
            },
            20000);
        if (!up)
            failure = QStringLiteral("the fake portal did not come up on ") + address;
    }

    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("portaltest"));
        // The portal goes before the daemon, so it is not left on a bus that has vanished. Each
        // gets five seconds to end by itself before it is killed.
        for (QProcess *process : { &m_portal, &m_daemon }) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            // Collects a process that had to be killed. For one that has already finished this
            // returns at once.
            process->waitForFinished(2000);
        }
    }

    // Blocks the test's thread for up to ten seconds without running the event loop, so signals
    // that arrive meanwhile are handled only at the next waitUntil() or processEvents(). A failed
    // call comes back as an error message, not as a test failure.
    QDBusMessage call(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            Platform::Portal::service, Platform::Portal::objectPath, control, method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, 10000);
    }
    // The whole map travels as a single argument. The call returns after the fake has replied, so
    // a request sent next meets the new settings. Tests name only the keys they change and count
    // on the others keeping their values.
    void configure(const QVariantMap &changes) { call(QStringLiteral("Configure"), { changes }); }
    // The fake returns its record of received calls as JSON text in one string. A reply without
    // arguments, or with text that is no JSON array, gives an empty array.
    QJsonArray log()
    {
        const QDBusMessage reply = call(QStringLiteral("Log"));
        if (reply.arguments().isEmpty())
            return {};
        return QJsonDocument::fromJson(reply.arguments().constFirst().toString().toUtf8()).array();
    }
    // Keeps the order of the log, so index 0 is the first such call since the last ClearLog.
    QList<QJsonObject> calls(const QString &name)
    {
        QList<QJsonObject> result;
        for (const QJsonValue &entry : log()) {
            if (entry.toObject().value(QStringLiteral("call")).toString() == name)
                result << entry.toObject();
        }
        return result;
    }

private:
    // Declared before the processes and therefore destroyed after them: the daemon's configuration
    // file outlives the daemon.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcess m_portal;
};

// Runs during static initialisation, which puts the environment in place before RUN_ALL_TESTS().
// GoogleTest owns the object from here on and deletes it. The variable exists only to have an
// initialiser to run.
[[maybe_unused]] const auto *environment = ::testing::AddGlobalTestEnvironment(new PortalBus);

// One fake process serves all tests, so what one test configures or logs would leak into the next.
// SetUp() therefore clears the log and puts the settings back to a known start: Screenshot at
// version 2, requests that succeed, and no global shortcuts.
class Portal : public ::testing::Test
{
protected:
    PortalBus &p = *PortalBus::instance;
    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test's body, so a missing daemon is
        // reported once per test with its reason instead of as a run of odd mismatches.
        ASSERT_TRUE(p.failure.isEmpty()) << p.failure.toStdString();
        p.call(QStringLiteral("ClearLog"));
        // The "uri" key is not among these: it keeps the last test's file, so a test that expects
        // a picture has to set its own. The targets are bits; screenshotTable expects 8 to be the
        // one asked for when a window is wanted.
        p.configure({ { QStringLiteral("screenshot_version"), 2 },
            { QStringLiteral("targets"), 1 | 2 | 8 }, { QStringLiteral("response"), u"success"_qs },
            { QStringLiteral("shortcuts_version"), 0 },
            { QStringLiteral("bind_response"), u"success"_qs },
            { QStringLiteral("grant"), QStringList {} }, { QStringLiteral("create_binds"), false },
            { QStringLiteral("keyless"), QStringList {} },
            { QStringLiteral("shortcuts_shape"), u"list"_qs },
            { QStringLiteral("screenshot_permission"), QString() } });
    }
};

// Two screens side by side: A (primary) at `scale`, B at scale 1. Screen::pixels keeps the
// frame's corner and scales the size, as the desktop reports it.
void twoScreens(FakeDesktop &desktop, double scale)
{
    // At scale 1.25, A's frame of 640 x 400 points becomes 800 x 500 pixels at (0, 0), while B
    // stays 320 x 200 at (640, 0). The corner is not scaled, so the two pixel rectangles overlap
    // between x = 640 and x = 799.
    const auto screen = [](QString name, QRect frame, double s) {
        return Platform::Screen { name, frame, frame, s,
            QRect(frame.topLeft(),
                QSize(int(std::lround(frame.width() * s)), int(std::lround(frame.height() * s)))) };
    };
    desktop.screenList = { screen(u"A"_qs, QRect(0, 0, 640, 400), scale),
        screen(u"B"_qs, QRect(640, 0, 320, 200), 1) };
    desktop.primary = desktop.screenList.front();
}

// The whole desktop as a compositor pictures it at one density (the largest scale): A red, B
// blue, the rest of the bounding box black.
QImage desktopPicture(double density)
{
    // The bounding box is 640 + 320 = 960 points wide and 400 high. At density 1.25 the picture is
    // 1200 x 500 pixels: A fills 800 x 500, and B starts at x = 800 with 400 x 250. At the
    // densities used here these edges all fall on whole pixels.
    const auto px = [density](int points) { return int(std::lround(points * density)); };
    QImage image(px(960), px(400), QImage::Format_RGB32);
    // B is only half as high as A, so a black area remains under it. A cut of B that reaches too
    // far down picks up black and fails uniform().
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, px(640), px(400)), Qt::red);
    painter.fillRect(QRect(px(640), 0, px(320), px(200)), Qt::blue);
    return image;
}

// Writes `image` as the portal's file and returns its path.
QString portalFile(const QString &folder, const QImage &image)
{
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/shot.png");
    // The suffix selects PNG, which is lossless, so the colours can be compared exactly later.
    // Each call replaces the shot.png of the one before.
    image.save(path);
    return path;
}

// Turns the callback style of the grabber into a plain return value: `start` launches the grab
// with the callback it is given, and the wait lasts until that callback has stored its result.
// After 20 seconds without one it records a failure and returns an empty result. EXPECT is used
// since ASSERT cannot leave a function that returns a value.
Platform::GrabResult await(const std::function<void(Platform::Grabber::Done)> &start)
{
    std::optional<Platform::GrabResult> result;
    start([&result](Platform::GrabResult r) { result = std::move(r); });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 20000)) << "no answer at all";
    return result.value_or(Platform::GrabResult {});
}

// Looks at the four corners and the centre only. A cut that is shifted or too large shows its
// neighbour's colour or black at an edge first, so the corners catch it without a scan of the
// whole image. The comparison is exact, so blending across a screen's edge also fails.
bool uniform(const QImage &image, QColor colour)
{
    for (const QPoint at : { QPoint(0, 0), QPoint(image.width() - 1, 0),
             QPoint(0, image.height() - 1), QPoint(image.width() - 1, image.height() - 1),
             QPoint(image.width() / 2, image.height() / 2) }) {
        if (image.pixelColor(at) != colour)
            return false;
    }
    return true;
}

// Which entry point of the grabber is used: grab() with a screen's pixels, or grabPickedWindow().
enum class Target { screen, window };

struct ShotCase
{
    int version;
    Target target;
    QString response; // success, cancelled, error, none
    // Screen A's scale and also the density of the whole picture; B stays at 1.
    double scale;
};

// The label shown with a failure, such as "v2 window error scale 1.25".
std::string name(const ShotCase &c)
{
    return QStringLiteral("v%1 %2 %3 scale %4")
        .arg(c.version)
        .arg(c.target == Target::screen ? u"screen"_qs : u"window"_qs, c.response)
        .arg(c.scale)
        .toStdString();
}

// Two versions, two targets, four responses and three scales make 48 cases. Each gets a new
// desktop and grabber, and the checks come in two halves: what the portal was asked, from the
// fake's log, and what the grab gave back.
TEST_F(Portal, screenshotTable)
{
    std::vector<ShotCase> cases;
    for (int version : { 2, 3 })
        for (Target target : { Target::screen, Target::window })
            for (const QString &response :
                { u"success"_qs, u"cancelled"_qs, u"error"_qs, u"none"_qs })
                for (double scale : { 1.0, 1.25, 2.0 })
                    cases.push_back({ version, target, response, scale });

    QTemporaryDir temp; // in the temporary folder: the portal's file is ours to remove
    for (const ShotCase &c : cases) {
        SCOPED_TRACE(name(c));
        // The fixture clears the log once per test only. Without this the count of Screenshot
        // calls below would add up over the cases.
        p.call(QStringLiteral("ClearLog"));
        const QImage picture = desktopPicture(c.scale);
        // Written anew for each case, because a successful grab removes it and the size depends on
        // the scale.
        const QString file = portalFile(temp.path(), picture);
        p.configure({ { QStringLiteral("screenshot_version"), c.version },
            { QStringLiteral("response"), c.response },
            { QStringLiteral("uri"), QUrl::fromLocalFile(file).toString() } });
        FakeDesktop desktop;
        twoScreens(desktop, c.scale);
        Platform::PortalGrabber grabber(desktop, p.bus);
        // Only the case without an answer should run into the time-out, so it gets a short one.
        // The others get plenty, so that a slow machine is not mistaken for a silent portal.
        grabber.setTimeout(c.response == u"none" ? 300 : 20000);
        ASSERT_FALSE(grabber.unavailable());

        const Platform::Screen &a = desktop.screenList[0];
        const Platform::GrabResult result = await([&](Platform::Grabber::Done done) {
            if (c.target == Target::screen)
                grabber.grab(a.pixels, std::move(done));
            else
                grabber.grabPickedWindow(std::move(done));
        });

        // What was asked of the portal.
        const QList<QJsonObject> shots = p.calls(QStringLiteral("Screenshot"));
        ASSERT_EQ(shots.size(), 1);
        const QJsonObject options = shots[0].value(QStringLiteral("options")).toObject();
        // The portal builds the request object's path from the caller and this token, which lets a
        // client listen for the Response signal before it makes the call.
        EXPECT_FALSE(options.value(QStringLiteral("handle_token")).toString().isEmpty());
        // For a screen the portal is asked for the whole desktop without a dialog, and the grabber
        // cuts the screen out afterwards. So no target is named, at version 3 either.
        if (c.target == Target::screen) {
            EXPECT_FALSE(options.value(QStringLiteral("interactive")).toBool());
            EXPECT_FALSE(options.contains(QStringLiteral("target")));
        } else if (c.version >= 3) {
            EXPECT_FALSE(options.value(QStringLiteral("interactive")).toBool());
            EXPECT_EQ(options.value(QStringLiteral("target")).toInt(), 8) << "the active window";
        } else {
            EXPECT_TRUE(options.value(QStringLiteral("interactive")).toBool())
                << "the user picks the window in the desktop's dialog";
            EXPECT_FALSE(options.contains(QStringLiteral("target")));
        }

        if (c.response == u"success") {
            ASSERT_FALSE(result.image.isNull()) << result.failure.toStdString();
            EXPECT_FALSE(result.refused);
            if (c.target == Target::screen) {
                // At scale 1.25 the portal's file is 1200 x 500 and the result must be A's 800 x
                // 500.
                EXPECT_EQ(result.image.size(), a.pixels.size());
                EXPECT_TRUE(uniform(result.image, Qt::red)) << "only screen A, edge to edge";
            } else {
                EXPECT_EQ(result.image.size(), picture.size())
                    << "the window as the portal gave it";
            }
            EXPECT_FALSE(QFile::exists(file)) << "the temporary file is removed after reading";
        } else {
            EXPECT_TRUE(result.image.isNull());
            // Response 1 to the desktop's own dialog is the user's cancel, told to nobody;
            // without a dialog (KDE answers 1 when it cannot save its file) the desktop failed.
            const bool dialog = c.target == Target::window && c.version < 3;
            const bool cancelled = c.response == u"cancelled" && dialog;
            EXPECT_EQ(result.cancelled, cancelled);
            // An unsuccessful grab is either a cancel without a text or a failure with one, never
            // both and never neither.
            EXPECT_EQ(result.failure.isEmpty(), cancelled);
            EXPECT_FALSE(result.refused) << "the permission store holds no refusal";
            if (c.response == u"none") {
                EXPECT_TRUE(result.failure.contains(u"did not answer"_qs));
                // The grabber gave up by itself here, so it has to tell the portal; otherwise the
                // request would stay open on the other side.
                EXPECT_EQ(p.calls(QStringLiteral("Close")).size(), 1)
                    << "the unanswered request is closed";
            }
            EXPECT_TRUE(QFile::exists(file)) << "nothing to read, nothing removed";
        }
    }
}

// The other screen, at scale 1 beside a denser one: cut from the picture and brought back to
// its own pixels.
TEST_F(Portal, theSecondScreenAtItsOwnScale)
{
    QTemporaryDir temp;
    for (double scale : { 1.0, 1.25, 2.0 }) {
        SCOPED_TRACE(scale);
        // B's share of the picture is denser than B itself. At scale 2 it covers 640 x 400 pixels
        // from x = 1280 and has to come back as 320 x 200.
        const QString file = portalFile(temp.path(), desktopPicture(scale));
        p.configure({ { QStringLiteral("uri"), QUrl::fromLocalFile(file).toString() } });
        FakeDesktop desktop;
        twoScreens(desktop, scale);
        Platform::PortalGrabber grabber(desktop, p.bus);
        // At scale 2, B's pixels (x from 640 to 959) lie inside A's (x from 0 to 1279). A grabber
        // that took the first screen containing the rectangle would return red here.
        const Platform::Screen &b = desktop.screenList[1];
        const Platform::GrabResult result
            = await([&](Platform::Grabber::Done done) { grabber.grab(b.pixels, std::move(done)); });
        ASSERT_FALSE(result.image.isNull()) << result.failure.toStdString();
        EXPECT_EQ(result.image.size(), QSize(320, 200));
        // Scaling down must not mix in A's red on the left or the black below. The two corner
        // colours are printed to show which edge went wrong.
        EXPECT_TRUE(uniform(result.image, Qt::blue))
            << result.image.pixelColor(0, 0).name().toStdString() << " "
            << result.image.pixelColor(319, 199).name().toStdString();
    }
}

// cut() is static and takes the picture and the screens as arguments, so this needs neither a bus
// nor a portal and does not use the Portal fixture.
TEST(PortalCut, areasAndFractionalScales)
{
    struct Case
    {
        double scale; // screen A's; the picture is at that density
        QRect pixels; // asked, in A's device pixels
        QSize size; // of the cut
    };
    // The picture has A's density, so one asked pixel is one picture pixel and nothing is
    // rescaled. The last row ends exactly at A's far corner, 1000 + 280 = 1280 and 600 + 200 =
    // 800. The next column is already black there, since B ends at y = 400, so being one pixel off
    // shows.
    const Case cases[] = {
        { 1.25, QRect(0, 0, 800, 500), QSize(800, 500) },
        { 1.25, QRect(100, 50, 200, 100), QSize(200, 100) },
        { 1.5, QRect(0, 0, 960, 600), QSize(960, 600) },
        { 2, QRect(1000, 600, 280, 200), QSize(280, 200) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        FakeDesktop desktop;
        twoScreens(desktop, c.scale);
        const auto cut
            = Platform::PortalGrabber::cut(desktopPicture(c.scale), c.pixels, desktop.screenList);
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->size(), c.size);
        EXPECT_TRUE(uniform(*cut, Qt::red));
    }
    FakeDesktop desktop;
    twoScreens(desktop, 1);
    EXPECT_FALSE(Platform::PortalGrabber::cut(
        desktopPicture(1), QRect(5000, 5000, 10, 10), desktop.screenList))
        << "on no screen";
    // A null picture gives no cut, even though the area does lie on screen A.
    EXPECT_FALSE(Platform::PortalGrabber::cut(QImage(), QRect(0, 0, 10, 10), desktop.screenList));
}

// The portal's file is told to the grab's Encoded as soon as it is read, when the grab's picture
// is that file's whole picture at its own size; the grab then says whether the decoded picture
// is exactly the file's (every pixel opaque).
TEST_F(Portal, theWholeFileIsToldBeforeItIsDecoded)
{
    // What the portal's file holds: an opaque PNG, a PNG with one half-transparent pixel, a JPEG,
    // or a PNG with an intact header and broken data.
    enum class File { opaque, seeThrough, jpeg, damaged };
    struct Case
    {
        const char *name;
        bool twoScreens; // else one screen of 640 x 400 at scale 1
        Target target;
        File file;
        // `told` is whether the Encoded callback runs, `decoded` whether the grab yields a
        // picture, and `asEncoded` whether that picture is marked as equal to the file.
        bool told;
        bool decoded;
        bool asEncoded;
    };
    // Being told depends only on what is known before decoding: a PNG whose whole picture is
    // wanted. Hence the damaged PNG is told although its decoding then fails, and the see-through
    // one is told although the result turns out not to equal the file.
    const Case cases[] = {
        { "the one screen", false, Target::screen, File::opaque, true, true, true },
        { "the window", true, Target::window, File::opaque, true, true, true },
        { "one of two screens: a part", true, Target::screen, File::opaque, false, true, false },
        { "see-through pixels", false, Target::screen, File::seeThrough, true, true, false },
        { "a JPEG file", false, Target::screen, File::jpeg, false, true, false },
        { "a PNG that cannot be decoded", false, Target::screen, File::damaged, true, false,
            false },
    };
    QTemporaryDir temp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop;
        QImage picture;
        if (c.twoScreens) {
            twoScreens(desktop, 1);
            picture = desktopPicture(1);
        } else {
            // With a single screen whose pixels match the picture, grabbing that screen means the
            // whole file. With two screens the same call means only a part of it.
            const QRect frame(0, 0, 640, 400);
            desktop.screenList = { Platform::Screen { u"A"_qs, frame, frame, 1, frame } };
            desktop.primary = desktop.screenList.front();
            // A format with an alpha channel, since the see-through case sets a pixel of alpha 128
            // and RGB32 could not keep it.
            picture = QImage(frame.size(), QImage::Format_ARGB32);
            picture.fill(Qt::red);
        }
        if (c.file == File::seeThrough)
            picture.setPixelColor(3, 3, QColor(0, 0, 255, 128));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, c.file == File::jpeg ? "JPEG" : "PNG");
        // A PNG begins with 8 bytes of signature and an IHDR chunk of 4 + 4 + 13 + 4 = 25, which
        // makes 33. The size of 640 x 400 can therefore still be read and told, while the pixels
        // cannot.
        if (c.file == File::damaged)
            bytes = bytes.left(33) + QByteArray(400, 'x'); // the header, then no image data
        QDir().mkpath(temp.path());
        // The JPEG is stored under this name too, so the suffix does not give the format away: it
        // has to be recognised from the content.
        const QString path = temp.filePath(QStringLiteral("shot.png"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        p.configure({ { QStringLiteral("uri"), QUrl::fromLocalFile(path).toString() } });

        Platform::PortalGrabber grabber(desktop, p.bus);
        int told = 0;
        QByteArray toldBytes;
        QSize toldSize;
        QFuture<QImage> decoding;
        // The callback receives the file's bytes, the picture's size and a future for the decoded
        // image. Copies of a QFuture share one state, so the copy kept here can be waited on after
        // the callback has returned.
        grabber.setEncoded([&](const QByteArray &png, QSize size, QFuture<QImage> image) {
            ++told;
            toldBytes = png;
            toldSize = size;
            decoding = image;
        });
        const Platform::GrabResult result = await([&](Platform::Grabber::Done done) {
            if (c.target == Target::screen)
                grabber.grab(desktop.screenList[0].pixels, std::move(done));
            else
                grabber.grabPickedWindow(std::move(done));
        });
        EXPECT_EQ(told, c.told ? 1 : 0);
        EXPECT_EQ(result.image.isNull(), !c.decoded) << result.failure.toStdString();
        EXPECT_EQ(result.asEncoded, c.asEncoded);
        if (c.told) {
            EXPECT_EQ(toldBytes, bytes);
            EXPECT_EQ(toldSize, picture.size());
            decoding.waitForFinished();
            // A failed decoding still delivers one result, a null image, so whoever waits on the
            // future gets an answer in both cases.
            ASSERT_EQ(decoding.resultCount(), 1);
            EXPECT_EQ(decoding.result().isNull(), !c.decoded);
            if (c.decoded) {
                EXPECT_EQ(decoding.result(), result.image) << "the picture the grab gives";
            }
        }
        if (!c.decoded) {
            EXPECT_TRUE(result.failure.contains(u"could not be read"_qs));
        }
        // Taken by the grab: the next one tells nobody.
        told = 0;
        // The grab before this may have removed the file, so it is written again before the portal
        // is asked. The same grabber is used on purpose and setEncoded() is not called again.
        await([&](Platform::Grabber::Done done) {
            QFile again(path);
            again.open(QIODevice::WriteOnly);
            again.write(bytes);
            again.close();
            grabber.grab(desktop.screenList[0].pixels, std::move(done));
        });
        EXPECT_EQ(told, 0);
    }
}

// The file the portal saved for the request is removed; the user's own files are not, whatever
// the portal's answer names.
TEST_F(Portal, onlyThePortalsNewFileIsRemoved)
{
    // The tree under `root` gets a home folder of its own, so the rules for the user's files can
    // be tried without touching the real one.
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("home"));
    const QString pictures = home + QStringLiteral("/Pictures");
    const QByteArray oldHome = qgetenv("HOME");
    // Qt takes the home folder from HOME on Unix. It has to be changed before the first grab and
    // is put back at the end, because the tests share one process.
    qputenv("HOME", home.toLocal8Bit());
    const auto made = [](const QString &folder, const QString &name) {
        QDir().mkpath(folder);
        const QString path = folder + u'/' + name;
        desktopPicture(1).save(path, "PNG");
        return path;
    };
    // Named just as a portal would name it, so only its age can save it. The time has to be set
    // through an open file, which is why it is opened again.
    const QString mine = made(pictures, QStringLiteral("Screenshot-2.png"));
    {
        QFile old(mine);
        old.open(QIODevice::ReadWrite);
        old.setFileTime(
            QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
    }
    // An ordinary new file that Screenshot-6.png points to by a symbolic link. Screenshot-8.png,
    // made next, instead gets a second hard link, so its data also belongs to "kept
    // elsewhere.png".
    const QString linked = made(pictures, QStringLiteral("Screenshot-5.png"));
    QFile::link(linked, pictures + QStringLiteral("/Screenshot-6.png"));
    ::link(QFile::encodeName(made(pictures, QStringLiteral("Screenshot-8.png"))).constData(),
        QFile::encodeName(pictures + QStringLiteral("/kept elsewhere.png")).constData());

    struct Case
    {
        QString file;
        bool kept;
    };
    // Building this table writes the files, moments before the first grab, and the rows to be
    // removed must still count as new. The whole tree lies in the temporary folder: that shot.png
    // goes from tmp but stays in Pictures shows that files under the home folder are judged by
    // name as well.
    const Case cases[] = {
        { made(pictures, QStringLiteral("Screenshot_20261216_221500.png")), false }, // KDE
        { made(home, QStringLiteral("Screenshot-3.png")), false }, // GNOME without ~/Pictures
        { made(pictures, QStringLiteral("Screenshot.png")), false },
        { made(root.filePath(QStringLiteral("tmp")), QStringLiteral("shot.png")), false },
        { made(pictures, QStringLiteral("shot.png")), true }, // not named as a portal names
        { made(pictures, QStringLiteral("MyScreenshot-1.png")), true },
        { mine, true }, // made long before the request
        { pictures + QStringLiteral("/Screenshot-6.png"), true }, // a link
        { pictures + QStringLiteral("/Screenshot-8.png"), true }, // with a second name
    };
    FakeDesktop desktop;
    twoScreens(desktop, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        p.configure({ { QStringLiteral("uri"), QUrl::fromLocalFile(c.file).toString() } });
        Platform::PortalGrabber grabber(desktop, p.bus);
        const auto result = await([&](Platform::Grabber::Done done) {
            grabber.grab(desktop.screenList[0].pixels, std::move(done));
        });
        // The picture is read in every row; whether the file may be removed is a separate
        // decision.
        EXPECT_FALSE(result.image.isNull());
        EXPECT_EQ(QFileInfo::exists(c.file), c.kept);
    }
    // The grab of Screenshot-6.png read through the link, so both the link and the file behind it
    // have to be left alone.
    EXPECT_TRUE(QFileInfo(linked).isFile()) << "what a link points to stays";
    qputenv("HOME", oldHome);
}

// A failure after a refusal in the desktop's Access dialog (the permission store then says no)
// is a refusal, told with where to allow it; any other failure is the desktop's.
TEST_F(Portal, aRefusalIsToldFromThePermissionStore)
{
    // The portal answers with the same error in each pass and only the stored permission differs,
    // so any difference in the result comes from the look into the permission store.
    FakeDesktop desktop;
    twoScreens(desktop, 1);
    for (const QString &permission : { u"no"_qs, u"yes"_qs, QString() }) {
        SCOPED_TRACE(permission.toStdString());
        p.configure({ { QStringLiteral("response"), u"error"_qs },
            { QStringLiteral("screenshot_permission"), permission } });
        Platform::PortalGrabber grabber(desktop, p.bus);
        const auto result = await([&](Platform::Grabber::Done done) {
            grabber.grab(desktop.screenList[0].pixels, std::move(done));
        });
        EXPECT_TRUE(result.image.isNull());
        EXPECT_EQ(result.refused, permission == u"no");
        // The advice on where to allow screenshots must appear for a stored "no" and for nothing
        // else; otherwise it would send users to a setting that is not the cause.
        EXPECT_EQ(result.failure == Platform::PortalGrabber::notAllowed(), permission == u"no");
        EXPECT_FALSE(result.cancelled);
    }
}

TEST_F(Portal, unreadablePictureIsAFailureNotACrash)
{
    QTemporaryDir temp;
    const QString file = temp.filePath(QStringLiteral("broken.png"));
    QFile broken(file);
    broken.open(QIODevice::WriteOnly);
    // A correct PNG signature followed by text: the file passes for a PNG by its first bytes and
    // fails only when it is decoded.
    broken.write("\x89PNG\r\n\x1a\nthis is not a picture");
    broken.close();
    p.configure({ { QStringLiteral("uri"), QUrl::fromLocalFile(file).toString() } });
    FakeDesktop desktop;
    twoScreens(desktop, 1);
    Platform::PortalGrabber grabber(desktop, p.bus);
    const auto result = await([&](Platform::Grabber::Done done) {
        grabber.grab(desktop.screenList[0].pixels, std::move(done));
    });
    EXPECT_TRUE(result.image.isNull());
    EXPECT_FALSE(result.refused);
    EXPECT_TRUE(result.failure.contains(u"could not be read"_qs)) << result.failure.toStdString();

    // A device without end named as the file: told, not read for ever.
    p.configure({ { QStringLiteral("uri"), u"file:///dev/zero"_qs } });
    // Reading /dev/zero to its end would never finish, so the grabber has to look at what kind of
    // file it is before it reads. The wait in await() turns a hang of the event loop's answer into
    // a failure.
    const auto endless = await([&](Platform::Grabber::Done done) {
        grabber.grab(desktop.screenList[0].pixels, std::move(done));
    });
    EXPECT_TRUE(endless.image.isNull());
    EXPECT_TRUE(endless.failure.contains(u"not a file"_qs)) << endless.failure.toStdString();
}

TEST_F(Portal, withoutAScreenshotPortal)
{
    // Version 0 stands for a desktop without a Screenshot portal.
    p.configure({ { QStringLiteral("screenshot_version"), 0 } });
    FakeDesktop desktop;
    twoScreens(desktop, 1);
    Platform::PortalGrabber grabber(desktop, p.bus);
    EXPECT_TRUE(grabber.unavailable());
    // A grab still answers through its callback when screenshots are unavailable, so callers need
    // no separate path, and the empty log shows that the portal was not asked in vain.
    const auto result = await([&](Platform::Grabber::Done done) {
        grabber.grab(desktop.screenList[0].pixels, std::move(done));
    });
    EXPECT_TRUE(result.image.isNull());
    EXPECT_FALSE(result.failure.isEmpty());
    EXPECT_TRUE(p.calls(QStringLiteral("Screenshot")).isEmpty());
}

TEST_F(Portal, oneScreenshotAtATime)
{
    QTemporaryDir temp;
    const QString file = portalFile(temp.path(), desktopPicture(1));
    p.configure({ { QStringLiteral("response"), u"none"_qs },
        { QStringLiteral("uri"), QUrl::fromLocalFile(file).toString() } });
    FakeDesktop desktop;
    twoScreens(desktop, 1);
    Platform::PortalGrabber grabber(desktop, p.bus);
    // The fake never answers, so the first grab stays open until this time-out, which leaves it
    // pending when the second one starts.
    grabber.setTimeout(500);
    std::optional<Platform::GrabResult> first, second;
    grabber.grab(desktop.screenList[0].pixels, [&](Platform::GrabResult r) { first = r; });
    grabber.grab(desktop.screenList[0].pixels, [&](Platform::GrabResult r) { second = r; });
    // The second grab is refused because the first is under way, and the first ends by its
    // time-out. Both callbacks have to run: a refused grab is answered too, not dropped.
    ASSERT_TRUE(waitUntil([&] { return first && second; }, 10000));
    EXPECT_TRUE(second->failure.contains(u"still being taken"_qs));
    EXPECT_EQ(p.calls(QStringLiteral("Screenshot")).size(), 1) << "the portal may use one file";
}

TEST_F(Portal, ourPlainWindowsStepAsideForThePicture)
{
    QTemporaryDir temp;
    const QString file = portalFile(temp.path(), desktopPicture(1));
    p.configure({ { QStringLiteral("response"), u"none"_qs },
        { QStringLiteral("uri"), QUrl::fromLocalFile(file).toString() } });
    // A plain top-level window of this program, which would otherwise be in the picture.
    QRasterWindow thumbnail;
    thumbnail.resize(100, 60);
    thumbnail.show();
    FakeDesktop desktop;
    twoScreens(desktop, 1);
    Platform::PortalGrabber grabber(desktop, p.bus);
    // With no answer from the portal the request stays open for a second, which separates the
    // moment of hiding from the moment of showing again and covers the way back after a failure.
    grabber.setTimeout(1000);
    std::optional<Platform::GrabResult> result;
    grabber.grab(desktop.screenList[0].pixels, [&](Platform::GrabResult r) { result = r; });
    // Checked before any events are processed, so the hiding has to happen inside grab() itself.
    EXPECT_FALSE(thumbnail.isVisible()) << "hidden before the portal is asked";
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10000));
    EXPECT_TRUE(thumbnail.isVisible()) << "back once the portal has answered, picture or not";
}

// --- Global shortcuts

const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

TEST_F(Portal, shortcutsWhereThePortalIsNotOffered)
{
    Platform::PortalHotKeys keys(p.bus);
    EXPECT_FALSE(keys.available());
    EXPECT_FALSE(keys.registerKey(1, Qt::Key_1, ctrlShift, [] {}));
    // Gives any work put off to the event loop a chance to run, so that a session wrongly created
    // later would show in the log.
    QCoreApplication::processEvents();
    EXPECT_FALSE(keys.isRegistered(1));
    EXPECT_TRUE(keys.taken().isEmpty()) << "nobody holds it: there are no global shortcuts";
    EXPECT_TRUE(p.calls(QStringLiteral("CreateSession")).isEmpty());
}

TEST_F(Portal, grantedShortcutsRunTheirActionUngrantedOnesAreTaken)
{
    QTemporaryDir temp;
    const QString file = portalFile(temp.path(), desktopPicture(1));
    // The portal knows shortcuts by text: "shortcut-" followed by the number given to
    // registerKey(). Number 2 is left out of the grant on purpose.
    p.configure({ { QStringLiteral("shortcuts_version"), 1 },
        { QStringLiteral("grant"), QStringList { u"shortcut-1"_qs, u"shortcut-3"_qs } },
        { QStringLiteral("uri"), QUrl::fromLocalFile(file).toString() } });
    FakeDesktop desktop;
    twoScreens(desktop, 1);
    Platform::PortalGrabber grabber(desktop, p.bus);
    // Set around the constructor only, so the layout has to be read there; later changes of the
    // variable do not matter to this object.
    qputenv("XKB_DEFAULT_LAYOUT", "us");
    Platform::PortalHotKeys keys(p.bus);
    qunsetenv("XKB_DEFAULT_LAYOUT");
    ASSERT_TRUE(keys.available());

    // Shortcut 3 takes the screen, as the capture flow would.
    std::optional<Platform::GrabResult> captured;
    int others = 0;
    // Given before the key is registered, so the text is there when the shortcuts are sent to the
    // portal.
    keys.describe(3, QStringLiteral("Capture the whole screen"));
    keys.registerKey(1, Qt::Key_1, ctrlShift, [&] { ++others; });
    keys.registerKey(2, Qt::Key_2, ctrlShift, [&] { ++others; });
    // The action starts a portal request of its own from within the handling of a shortcut's
    // signal, on the same connection. This fails if that handling blocks or cannot be re-entered.
    keys.registerKey(3, Qt::Key_3, ctrlShift, [&] {
        grabber.grab(desktop.screenList[0].pixels, [&](Platform::GrabResult r) { captured = r; });
    });
    // The portal answers for all shortcuts in one response, so once the first is registered the
    // other two are settled as well.
    ASSERT_TRUE(waitUntil([&] { return keys.isRegistered(1); }, 10000));
    EXPECT_TRUE(keys.isRegistered(3));
    EXPECT_FALSE(keys.isRegistered(2));
    EXPECT_EQ(keys.taken(), QSet<quint32> { 2 });

    const QList<QJsonObject> sessions = p.calls(QStringLiteral("CreateSession"));
    // The three registerKey() calls come without a return to the event loop between them, and they
    // must be gathered into one request: a session for each would mean a dialog for each.
    ASSERT_EQ(sessions.size(), 1) << "one session for all three";
    EXPECT_EQ(sessions[0]
                  .value(QStringLiteral("options"))
                  .toObject()
                  .value(QStringLiteral("shortcuts"))
                  .toArray()
                  .size(),
        3)
        << "the shortcuts go with the session too";
    const QList<QJsonObject> binds = p.calls(QStringLiteral("BindShortcuts"));
    ASSERT_EQ(binds.size(), 1);
    QStringList triggers;
    // A shortcut is a pair of its name and a map of properties, so index 1 is the map that holds
    // the trigger and the description.
    for (const QJsonValue &shortcut : binds[0].value(QStringLiteral("shortcuts")).toArray()) {
        triggers << shortcut.toArray()
                        .at(1)
                        .toObject()
                        .value(QStringLiteral("preferred_trigger"))
                        .toString();
    }
    // Named as the keys give them on the layout (no compositor here: XKB's default, set to us).
    EXPECT_EQ(triggers, (QStringList { u"CTRL+exclam"_qs, u"CTRL+at"_qs, u"CTRL+numbersign"_qs }));
    const QJsonObject third
        = binds[0].value(QStringLiteral("shortcuts")).toArray().at(2).toArray().at(1).toObject();
    EXPECT_EQ(
        third.value(QStringLiteral("description")).toString(), u"Capture the whole screen"_qs);

    p.call(QStringLiteral("Activate"), { u"shortcut-3"_qs });
    ASSERT_TRUE(waitUntil([&] { return captured.has_value(); }, 10000));
    EXPECT_EQ(captured->image.size(), QSize(640, 400));
    EXPECT_TRUE(uniform(captured->image, Qt::red));

    p.call(QStringLiteral("Activate"), { u"shortcut-2"_qs });
    p.call(QStringLiteral("Activate"), { u"shortcut-9"_qs });
    // The condition never holds, so this simply runs the event loop for 200 ms. Without it a
    // wrongly run action would not have had time to count.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(others, 0) << "an ungranted or unknown shortcut runs nothing";

    // The desktop answered; asking again would only show its dialog again.
    keys.retryTaken();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(p.calls(QStringLiteral("BindShortcuts")).size(), 1);
}

// As KDE Plasma 5.27: the session binds the shortcuts given with it, and BindShortcuts would
// only open the desktop's settings: it is never called. A shortcut bound without a key (another
// program holds the combination) is taken.
TEST_F(Portal, shortcutsBoundWithTheSessionAskNothingMore)
{
    for (const bool keyless : { false, true }) {
        SCOPED_TRACE(keyless);
        // Both passes expect no BindShortcuts at all, and the second must not see leftovers of the
        // first.
        p.call(QStringLiteral("ClearLog"));
        p.configure(
            { { QStringLiteral("shortcuts_version"), 1 }, { QStringLiteral("create_binds"), true },
                { QStringLiteral("keyless"),
                    keyless ? QStringList { u"shortcut-2"_qs } : QStringList {} } });
        Platform::PortalHotKeys keys(p.bus);
        int pressed = 0;
        // Qt's digit keys have consecutive values, so Key_0 + 3 is Key_3.
        for (quint32 id : { 1u, 2u, 3u })
            keys.registerKey(id, Qt::Key_0 + int(id), ctrlShift, [&pressed, id] { pressed = id; });
        // Waits for number 3 because it has a key in both passes; number 2 would never be
        // registered in the keyless one.
        ASSERT_TRUE(waitUntil([&] { return keys.isRegistered(3); }, 10000));
        EXPECT_EQ(keys.isRegistered(2), !keyless);
        EXPECT_EQ(keys.taken(), keyless ? QSet<quint32> { 2 } : QSet<quint32> {});
        EXPECT_TRUE(p.calls(QStringLiteral("BindShortcuts")).isEmpty()) << "no settings window";
        p.call(QStringLiteral("Activate"), { u"shortcut-3"_qs });
        EXPECT_TRUE(waitUntil([&] { return pressed == 3; }, 10000));
    }
}

// A portal answering its "shortcuts" in another shape than a(sa{sv}) granted nothing we can read:
// every shortcut is taken, and a press of one does nothing (reading the shape as shortcuts once
// brought the program down).
TEST_F(Portal, shortcutsInAnotherShapeAreNotRead)
{
    p.configure({ { QStringLiteral("shortcuts_version"), 1 },
        { QStringLiteral("grant"), QStringList { u"shortcut-1"_qs, u"shortcut-2"_qs } },
        { QStringLiteral("shortcuts_shape"), u"dict"_qs } });
    // Both shortcuts are in the grant, so it is only the shape of the answer that leaves them
    // taken.
    Platform::PortalHotKeys keys(p.bus);
    int pressed = 0;
    for (quint32 id : { 1u, 2u })
        keys.registerKey(id, Qt::Key_0 + int(id), ctrlShift, [&pressed, id] { pressed = id; });
    ASSERT_TRUE(waitUntil([&] { return keys.taken() == QSet<quint32> { 1, 2 }; }, 10000));
    // The bind was really asked for: the shortcuts are taken because of its answer, not because
    // the request was left out.
    EXPECT_EQ(p.calls(QStringLiteral("BindShortcuts")).size(), 1);
    EXPECT_FALSE(keys.isRegistered(1));
    p.call(QStringLiteral("Activate"), { u"shortcut-1"_qs });
    // Meant to run out: 300 ms pass without the action being called.
    EXPECT_FALSE(waitUntil([&] { return pressed != 0; }, 300));
}

TEST_F(Portal, refusedOrUnansweredBindLeavesEveryShortcutTaken)
{
    for (const QString &answer : { u"cancelled"_qs, u"error"_qs, u"none"_qs }) {
        SCOPED_TRACE(answer.toStdString());
        p.call(QStringLiteral("ClearLog"));
        // The grant names shortcut 1, yet the response is no success, so the list must not count.
        p.configure({ { QStringLiteral("shortcuts_version"), 1 },
            { QStringLiteral("bind_response"), answer },
            { QStringLiteral("grant"), QStringList { u"shortcut-1"_qs } } });
        Platform::PortalHotKeys keys(p.bus);
        // Only the unanswered case needs this; it bounds the wait before silence is treated as a
        // failure.
        keys.setTimeout(300);
        int changes = 0;
        QObject::connect(&keys, &HotKeys::takenChanged, [&changes] { ++changes; });
        for (quint32 id : { 1u, 2u, 3u })
            keys.registerKey(id, Qt::Key_0 + int(id), ctrlShift, [] {});
        ASSERT_TRUE(waitUntil([&] { return keys.taken().size() == 3; }, 10000));
        EXPECT_FALSE(keys.isRegistered(1));
        // At least one signal, because a view that shows the taken shortcuts learns of the change
        // only through it. How many there are is left open.
        EXPECT_GE(changes, 1);
        // Only a desktop that never answered (or failed) is asked again.
        keys.retryTaken();
        // After a cancel the expected count of 1 is already there, so the check below would pass
        // at once. This pause gives a wrong second request time to arrive.
        waitUntil([] { return false; }, 100);
        // The user's cancel is an answer and is respected, so the count stays at 1. After an error
        // or silence retryTaken() asks once more, which makes 2.
        const qsizetype expected = answer == u"cancelled" ? 1 : 2;
        EXPECT_TRUE(waitUntil(
            [&] { return p.calls(QStringLiteral("BindShortcuts")).size() == expected; }, 5000));
    }
}

// A digit with Shift is named by what the key gives on the layout, as KWin matches presses.
TEST(PortalHotKeys, triggersFromTheLayout)
{
    using Platform::PortalHotKeys;
    struct Case
    {
        const char *layout;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString trigger;
    };
    // Shift disappears from the trigger where the symbol already contains it: on "us", Shift+3
    // gives numbersign, so the result is CTRL+numbersign and not CTRL+SHIFT+numbersign. On "fr"
    // the digit itself needs Shift, so the same key and modifiers give CTRL+3.
    const Case cases[] = {
        { "us", Qt::Key_3, ctrlShift, u"CTRL+numbersign"_qs },
        { "us", Qt::Key_1, ctrlShift, u"CTRL+exclam"_qs },
        { "us", Qt::Key_2, ctrlShift, u"CTRL+at"_qs },
        { "de", Qt::Key_3, ctrlShift, u"CTRL+section"_qs },
        { "fr", Qt::Key_3, ctrlShift, u"CTRL+3"_qs }, // the digit is the shifted symbol
        { "us", Qt::Key_3, Qt::ControlModifier, u"CTRL+3"_qs }, // no Shift: the digit
        { "us", Qt::Key_S, ctrlShift, u"CTRL+SHIFT+s"_qs }, // letters as they are
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + c.trigger.toStdString());
        // Empty when the layout cannot be built, so a machine without layout data fails with a
        // clear message before the keymap is dereferenced.
        const auto keymap = Platform::Keymap::fromLayout(QString::fromLatin1(c.layout));
        ASSERT_TRUE(keymap) << "no XKB layout data (package xkb-data)";
        EXPECT_EQ(PortalHotKeys::trigger(c.key, c.modifiers, &*keymap), c.trigger);
    }
}

TEST(PortalHotKeys, triggers)
{
    using Platform::PortalHotKeys;
    // Without a keymap the symbol under Shift is unknown, so the digit is kept and Shift is named
    // beside it. Compare CTRL+exclam for the same keys on "us" above.
    EXPECT_EQ(PortalHotKeys::trigger(Qt::Key_1, ctrlShift), u"CTRL+SHIFT+1"_qs);
    EXPECT_EQ(
        PortalHotKeys::trigger(Qt::Key_S, Qt::MetaModifier | Qt::AltModifier), u"ALT+LOGO+s"_qs);
    EXPECT_EQ(PortalHotKeys::trigger(Qt::Key_Print, {}), u"Print"_qs);
    EXPECT_EQ(PortalHotKeys::trigger(Qt::Key_F12, Qt::ControlModifier), u"CTRL+F12"_qs);
    // A key that gets no trigger yields an empty string, not a trigger made of the modifiers
    // alone.
    EXPECT_TRUE(PortalHotKeys::trigger(Qt::Key_Escape, ctrlShift).isEmpty());
}

TEST(Backend, choice)
{
    using Platform::Backend;
    using Platform::chooseBackend;
    struct Case
    {
        // Without a value the override is not set at all, and the session alone decides.
        std::optional<QString> override;
        QString wayland;
        Backend expected;
    };
    // A known override wins over the session in both directions, and " Portal " shows that blanks
    // and capitals do not matter. An unknown word is ignored: "bogus" with wayland-0 gives portal,
    // just as no override does.
    const Case cases[] = {
        { std::nullopt, {}, Backend::x11 },
        { std::nullopt, u"wayland-0"_qs, Backend::portal },
        { u"x11"_qs, u"wayland-0"_qs, Backend::x11 },
        { u"portal"_qs, {}, Backend::portal },
        { u" Portal "_qs, {}, Backend::portal },
        { u"bogus"_qs, u"wayland-0"_qs, Backend::portal },
        { u""_qs, {}, Backend::x11 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.override.value_or(u"(unset)"_qs).toStdString());
        EXPECT_EQ(chooseBackend(c.override, c.wayland), c.expected);
    }
}

} // namespace
