#include "platform/portal/portalgrabber.h"

#include "platform/desktop.h"
#include "platform/portal/portalreplies.h"
#include "platform/portal/portalrequest.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

const QString screenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
constexpr int propertyTimeoutMs = 3000;
// The largest picture decoded, in MiB of pixels: far above any desktop.
constexpr int decodeLimitMiB = 1024;
// The window-target values of the portal's AvailableTargets bitmask.
constexpr uint userPickedWindow = 2;
constexpr uint activeWindow = 8;
// After our windows are hidden, the compositor needs a frame or two before the picture.
constexpr int settleMs = 60;
// The decoding thread's niceness: below the programs a capture's bytes are offered to.
constexpr int decodeNice = 10;
// How far a file's times may lag behind the clock read before the request.
constexpr int fileClockSlackMs = 1000;

// The largest screenshot file read, in bytes: far above any desktop's PNG.
constexpr qint64 largestFile = qint64(1) << 30;

struct Picture
{
    QImage image;
    QString failure;
    bool opaque = false; // every pixel of the file's picture is opaque
};

QString unreadable(const QString &why)
{
    return QCoreApplication::translate(
        "PortalGrabber", "The desktop's screenshot could not be read (%1).")
        .arg(why);
}

// The picture of the desktop's file. Any thread.
Picture readPicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(decodeLimitMiB);
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull())
        return { {}, unreadable(reader.errorString()) };
    bool opaque = true;
    if (image.hasAlphaChannel()) {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height() && opaque; ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            opaque = std::all_of(row, row + argb.width(), [](QRgb p) { return qAlpha(p) == 255; });
        }
    }
    return { image.convertToFormat(QImage::Format_RGB32), {}, opaque };
}

// The pixel size a PNG file's header declares, or nothing when the bytes do not start as a PNG.
std::optional<QSize> pngSize(const QByteArray &bytes)
{
    static constexpr char start[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
    constexpr qsizetype startBytes = sizeof(start) - 1;
    if (bytes.size() < startBytes + 8 || !bytes.startsWith(QByteArrayView(start, startBytes)))
        return std::nullopt;
    const char *at = bytes.constData() + startBytes;
    const auto width = qFromBigEndian<quint32>(at);
    const auto height = qFromBigEndian<quint32>(at + 4);
    if (width == 0 || height == 0 || width > quint32(std::numeric_limits<int>::max())
        || height > quint32(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return QSize(int(width), int(height));
}

bool inside(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    return path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

GrabResult failure(const QString &reason)
{
    return { {}, reason, false };
}

// Whether the desktop's permission store holds a "no" for screenshots by programs that are not
// sandboxed (app id ""), as the portal records a refusal in its Access dialog.
bool screenshotsDenied(const QDBusConnection &bus)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
        QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), QStringLiteral("Lookup"));
    call << QStringLiteral("screenshot") << QStringLiteral("screenshot");
    const QDBusMessage reply = bus.call(call, QDBus::Block, propertyTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const auto permissions = qdbus_cast<QMap<QString, QStringList>>(reply.arguments().constFirst());
    return permissions.value(QString()).value(0) == QLatin1String("no");
}

// What the portal's answer gives: the bytes of its file, or the result to end the grab with.
struct Answer
{
    // Implicit: readAnswer returns either.
    Answer(GrabResult result)
        : ended(std::move(result))
    { }
    Answer(QByteArray bytes)
        : file(std::move(bytes))
    { }

    std::optional<GrabResult> ended;
    QByteArray file;
};

Answer readAnswer(
    const Portal::Response &response, const PortalGrabber::Asked &asked, const QDBusConnection &bus)
{
    using Status = Portal::Response::Status;
    switch (response.status) {
    case Status::success:
        break;
    case Status::cancelled:
        // The user closed the desktop's dialog. Without a dialog (KDE answers so when it cannot
        // write its file), the desktop failed.
        if (asked.interactive)
            return GrabResult { {}, {}, false, true };
        return failure(QCoreApplication::translate(
            "PortalGrabber", "The desktop could not take the screenshot."));
    case Status::failed:
        // The portal answers a refusal in its Access dialog, and every request after it, so.
        if (screenshotsDenied(bus))
            return GrabResult { {}, PortalGrabber::notAllowed(), true };
        return failure(QCoreApplication::translate(
            "PortalGrabber", "The desktop could not take the screenshot."));
    case Status::noAnswer:
        return failure(QCoreApplication::translate(
            "PortalGrabber", "The desktop did not answer the request for a screenshot."));
    case Status::callFailed:
        return failure(QCoreApplication::translate("PortalGrabber",
            "The desktop's screenshot service did not take the "
            "request (%1).")
                           .arg(response.error));
    }
    const std::optional<QString> named = Portal::screenshotFile(response.results);
    if (!named)
        return failure(
            QCoreApplication::translate("PortalGrabber", "The desktop gave no screenshot file."));
    const QString &path = *named;
    QFile file(path);
    QByteArray bytes;
    QString problem;
    if (!file.open(QIODevice::ReadOnly))
        problem = file.errorString();
    else if (file.isSequential()) // a pipe or a device: no end to count on
        problem = QCoreApplication::translate("PortalGrabber", "it is not a file");
    else if (file.size() > largestFile)
        problem = QCoreApplication::translate("PortalGrabber", "the file is too large");
    else
        bytes = file.readAll();
    if (problem.isEmpty() && bytes.isEmpty())
        problem = QCoreApplication::translate("PortalGrabber", "the file is empty");
    file.close();
    // Removed whether or not it could be read: a temporary file, or the one the desktop saved
    // among the user's pictures for this request, is of no use to anyone else.
    if (PortalGrabber::isTemporary(path) || PortalGrabber::isMadeFor(path, asked.at))
        QFile::remove(path);
    if (!problem.isEmpty())
        return failure(unreadable(problem));
    return bytes;
}

} // namespace

PortalGrabber::PortalGrabber(const Desktop &desktop, const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_desktop(desktop)
    , m_bus(bus)
{
    m_decoder.setMaxThreadCount(1);
}

PortalGrabber::~PortalGrabber()
{
    restoreOwnWindows();
}

QString PortalGrabber::notAllowed()
{
    return QCoreApplication::translate("PortalGrabber",
        "Vimbrel was not allowed to take a screenshot. You can allow it in "
        "your desktop's privacy settings.");
}

PortalGrabber::Version PortalGrabber::version() const
{
    if (m_version)
        return *m_version;
    Version v;
    v.version = Portal::interfaceVersion(m_bus, screenshotInterface, propertyTimeoutMs);
    if (v.version >= 3) {
        v.targets = Portal::unsignedProperty(
            m_bus, screenshotInterface, QStringLiteral("AvailableTargets"), 0, propertyTimeoutMs);
    }
    // An absent portal may still be starting: ask again next time.
    if (v.version > 0)
        m_version = v;
    return v;
}

std::optional<QString> PortalGrabber::unavailable() const
{
    if (version().version > 0)
        return std::nullopt;
    return QCoreApplication::translate("PortalGrabber",
        "This desktop offers no screenshot portal "
        "(org.freedesktop.portal.Screenshot through xdg-desktop-portal).");
}

void PortalGrabber::grab(QRect pixels, Done done)
{
    const std::vector<Screen> screens = m_desktop.screens();
    Tell tell;
    if (Encoded encoded = takeEncoded()) {
        tell = [encoded = std::move(encoded), pixels, screens](
                   const QByteArray &png, QSize size, QFuture<QImage> picture) {
            const std::optional<Cut> part = cutOf(size, pixels, screens);
            if (!part || part->source != QRect(QPoint(), size) || part->size != size)
                return false;
            encoded(png, size, std::move(picture));
            return true;
        };
    }
    take({ { QStringLiteral("interactive"), false }, { QStringLiteral("modal"), false } },
        std::move(tell), [done = std::move(done), pixels, screens](GrabResult result) {
            if (!result.image.isNull()) {
                std::optional<QImage> part = cut(result.image, pixels, screens);
                result = part ? GrabResult { *part, {}, false, false, result.asEncoded }
                              : failure(QCoreApplication::translate("PortalGrabber",
                                  "The screen is not in the desktop's "
                                  "screenshot."));
            }
            done(std::move(result));
        });
}

void PortalGrabber::grabPickedWindow(Done done)
{
    QVariantMap options;
    const Version v = version();
    if (v.version >= 3 && (v.targets & activeWindow)) {
        options.insert(QStringLiteral("interactive"), false);
        options.insert(QStringLiteral("target"), activeWindow);
    } else {
        // The desktop's own dialog, where the user picks the window.
        options.insert(QStringLiteral("interactive"), true);
        if (v.version >= 3 && (v.targets & userPickedWindow))
            options.insert(QStringLiteral("target"), userPickedWindow);
    }
    Tell tell;
    if (Encoded encoded = takeEncoded()) {
        // The window's picture is the file's, whole.
        tell = [encoded = std::move(encoded)](
                   const QByteArray &png, QSize size, QFuture<QImage> picture) {
            encoded(png, size, std::move(picture));
            return true;
        };
    }
    take(options, std::move(tell), std::move(done));
}

void PortalGrabber::take(QVariantMap options, Tell tell, std::function<void(GrabResult)> finish)
{
    // Later from the event loop, never inside the caller.
    const auto later = [this, finish](GrabResult result) {
        QTimer::singleShot(0, this, [finish, result = std::move(result)] { finish(result); });
    };
    if (m_busy) {
        // Some portal back ends write every picture to the same file.
        later(failure(QCoreApplication::translate(
            "PortalGrabber", "Another screenshot is still being taken.")));
        return;
    }
    if (const auto reason = unavailable()) {
        later(failure(*reason));
        return;
    }
    m_busy = true;
    hideOwnWindows();
    QTimer::singleShot(m_hidden.isEmpty() ? 0 : settleMs, this, [this, options, tell, finish] {
        const Asked asked { options.value(QStringLiteral("interactive")).toBool(),
            QDateTime::currentDateTimeUtc() };
        Portal::request(m_bus, screenshotInterface, QStringLiteral("Screenshot"), { QString() },
            options, m_timeoutMs, this,
            [this, tell, finish, asked](const Portal::Response &response) {
                restoreOwnWindows();
                Answer answer = readAnswer(response, asked, m_bus);
                if (answer.ended) {
                    m_busy = false;
                    finish(std::move(*answer.ended));
                    return;
                }
                // Decoded on a thread of our own, while the caller may offer the file's bytes.
                // (A future takes one continuation: the picture alone goes through a promise.)
                auto image = std::make_shared<QPromise<QImage>>();
                image->start();
                QFuture<Picture> decoded
                    = QtConcurrent::run(&m_decoder, [file = answer.file, image] {
                          // At a lower priority: the programs pasting the file's bytes, the
                          // desktop handing them on, come first. Niceness is per thread on Linux.
                          thread_local const bool lowered
                              = setpriority(PRIO_PROCESS, id_t(gettid()), decodeNice) == 0;
                          Q_UNUSED(lowered);
                          Picture picture = readPicture(file);
                          image->addResult(picture.image);
                          image->finish();
                          return picture;
                      });
                const std::optional<QSize> size = tell ? pngSize(answer.file) : std::nullopt;
                const bool told = size && tell(answer.file, *size, image->future());
                decoded.then(this, [this, finish, told](const Picture &picture) {
                    m_busy = false;
                    if (picture.image.isNull()) {
                        finish(failure(picture.failure));
                        return;
                    }
                    finish({ picture.image, {}, false, false, told && picture.opaque });
                });
            });
    });
}

void PortalGrabber::hideOwnWindows()
{
    m_hidden.clear();
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // A widget's window is left to its widget (hiding it underneath would leave the widget
        // believing it is shown): the editor and its dialogs may be in the picture. Our own
        // plain windows (thumbnail, pinned pictures) step aside.
        if (window->isVisible() && !window->inherits("QWidgetWindow")) {
            m_hidden << window;
            window->hide();
        }
    }
}

void PortalGrabber::restoreOwnWindows()
{
    for (const QPointer<QWindow> &window : std::as_const(m_hidden)) {
        if (window)
            window->show();
    }
    m_hidden.clear();
}

std::optional<PortalGrabber::Cut> PortalGrabber::cutOf(
    QSize picture, QRect pixels, const std::vector<Screen> &screens)
{
    if (picture.isEmpty() || pixels.isEmpty())
        return std::nullopt;
    QRect desktop;
    const Screen *on = nullptr;
    qint64 best = 0;
    for (const Screen &screen : screens) {
        desktop = desktop.united(screen.frame);
        // Screens at different scales may overlap in device pixels (each keeps its corner in
        // points): a whole screen asked for is that screen.
        if (screen.pixels == pixels) {
            best = std::numeric_limits<qint64>::max();
            on = &screen;
        }
        const QRect common = screen.pixels.intersected(pixels);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > best) {
            best = area;
            on = &screen;
        }
    }
    if (!on || desktop.isEmpty())
        return std::nullopt;
    const double scale = on->scale > 0 ? on->scale : 1.0;
    // `pixels` in points of the desktop, through the screen that shows most of it.
    const QRectF points(on->frame.x() + (pixels.x() - on->pixels.x()) / scale,
        on->frame.y() + (pixels.y() - on->pixels.y()) / scale, pixels.width() / scale,
        pixels.height() / scale);
    // The picture spans the desktop's bounding box at one pixel density of its own.
    const double fx = picture.width() / double(desktop.width());
    const double fy = picture.height() / double(desktop.height());
    const auto edge = [](double v) { return int(std::lround(v)); };
    const QRect source = QRect(
        QPoint(edge((points.left() - desktop.x()) * fx), edge((points.top() - desktop.y()) * fy)),
        QPoint(edge((points.right() - desktop.x()) * fx) - 1,
            edge((points.bottom() - desktop.y()) * fy) - 1))
                             .intersected(QRect(QPoint(), picture));
    if (source.isEmpty())
        return std::nullopt;
    // Where the picture is denser than the screen (another screen has a larger scale), the
    // extra pixels were made up by the compositor: the part is brought to the screen's own pixels.
    const QSize native(edge(source.width() / fx * scale), edge(source.height() / fy * scale));
    const bool denser = native.width() > 0 && native.height() > 0 && native.width() < source.width()
        && native.height() < source.height();
    return Cut { source, denser ? native : source.size() };
}

std::optional<QImage> PortalGrabber::cut(
    const QImage &picture, QRect pixels, const std::vector<Screen> &screens)
{
    const std::optional<Cut> part = cutOf(picture.size(), pixels, screens);
    if (!part)
        return std::nullopt;
    if (part->source == picture.rect() && part->size == picture.size())
        return picture; // the whole picture: no copy
    QImage image = picture.copy(part->source);
    if (part->size != image.size())
        image = image.scaled(part->size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool PortalGrabber::isMadeFor(const QString &file, const QDateTime &asked)
{
    // The names the portals give their files: "Screenshot.png", "Screenshot-2.png" (GNOME),
    // "Screenshot_20240131_101500.png" (KDE).
    static const QRegularExpression portalName(
        QStringLiteral("^Screenshot(?:[-_][0-9][0-9_-]*)?\\.png$"));
    const QFileInfo info(file);
    if (info.isSymLink() || !info.isFile() || !portalName.match(info.fileName()).hasMatch())
        return false;
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(file).constData(), &status) != 0 || status.st_nlink != 1
        || status.st_uid != ::geteuid()) {
        return false;
    }
    // Made since the request: file times come from a coarser clock than ours.
    const QDateTime since = asked.addMSecs(-fileClockSlackMs);
    const QDateTime born = info.birthTime();
    if (born.isValid() && born < since)
        return false;
    const QDateTime modified = info.lastModified();
    return modified.isValid() && modified >= since
        && modified <= QDateTime::currentDateTimeUtc().addMSecs(fileClockSlackMs);
}

bool PortalGrabber::isTemporary(const QString &file)
{
    const QFileInfo info(file);
    if (info.isSymLink() || !info.isFile())
        return false;
    const QString path = info.canonicalFilePath();
    if (inside(path, QDir::homePath()))
        return false;
    for (const QString &folder :
        { QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp") }) {
        if (inside(path, folder))
            return true;
    }
    return false;
}

} // namespace Platform
