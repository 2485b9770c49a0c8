/*
 * Turns a portal method call into a single callback without blocking: whichever comes first of the
 * Response signal, a call error and the timeout decides the result. request() creates a Watcher
 * that no one else owns; it subscribes to the expected path, sees the call through and deletes
 * itself in finish(), where all endings meet. Property reads take a separate route and block the
 * calling thread until the portal answers or the time is up.
 */
#include "platform/portal/portalrequest.h"

#include "platform/log.h"
#include "platform/portal/portalreplies.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>

namespace Platform::Portal {

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Has to match the path the portal builds itself: bus name ":1.42" and token "vimbrel_900_1" give
// "/org/freedesktop/portal/desktop/request/1_42/vimbrel_900_1".
QString requestPath(const QDBusConnection &bus, const QString &token)
{
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
        .arg(senderPart(bus), token);
}

// One request in flight: watches its Response signal, its timeout and the caller's context,
// and ends exactly once.
class Watcher final : public QObject
{
    Q_OBJECT
public:
    Watcher(const QDBusConnection &bus, QObject *context, std::function<void(Response)> done)
        : m_bus(bus)
        , m_context(context)
        , m_done(std::move(done))
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            finish({ Response::Status::noAnswer, {}, {} }, true);
        });
        // With a null context the request still runs to its end, but finish() then never calls
        // `done`.
        if (context)
            connect(context, &QObject::destroyed, this, [this] { abandon(); });
    }

    bool watch(const QString &path)
    {
        // One path is watched at a time, so the old subscription goes while m_path still names it.
        unwatch();
        m_path = path;
        return m_bus.connect(service, m_path, requestInterface, QStringLiteral("Response"), this,
            SLOT(onResponse(uint, QVariantMap)));
    }

    void start(int timeoutMs) { m_timer.start(std::max(timeoutMs, 0)); }

    // The handle the portal gave back; portals older than handle_token answer on their own path.
    void handleIs(const QString &path)
    {
        if (!path.isEmpty() && path != m_path)
            watch(path);
    }

    // `close` is true when the portal may still be working on the request (timeout, context gone),
    // and false once it has answered or the call has failed.
    void finish(Response response, bool close)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_timer.stop();
        if (close)
            closeRequest();
        unwatch();
        // Deferred because this runs inside a signal from the timer, the bus or a child object,
        // which a direct delete would destroy in mid-emission.
        deleteLater();
        auto done = std::move(m_done);
        if (m_context && done)
            done(std::move(response));
    }

public Q_SLOTS:
    // watch() and unwatch() find this slot at run time by its name and argument types, so a
    // changed signature must be changed there too; the compiler won't notice.
    void onResponse(uint code, const QVariantMap &results)
    {
        Response response;
        response.status = statusOf(code);
        response.results = results;
        finish(std::move(response), false);
    }

private:
    void abandon()
    {
        // Cleared first, so that nothing captured from the dying context can run; the empty
        // response below reaches no one.
        m_done = nullptr;
        finish({}, true);
    }

    void closeRequest()
    {
        // The path is empty until watch() has run, as when the bus was never connected.
        if (m_path.isEmpty())
            return;
        m_bus.send(QDBusMessage::createMethodCall(
            service, m_path, requestInterface, QStringLiteral("Close")));
    }

    void unwatch()
    {
        if (m_path.isEmpty())
            return;
        m_bus.disconnect(service, m_path, requestInterface, QStringLiteral("Response"), this,
            SLOT(onResponse(uint, QVariantMap)));
    }

    QDBusConnection m_bus;
    QPointer<QObject> m_context;
    std::function<void(Response)> m_done;
    QString m_path;
    QTimer m_timer;
    bool m_finished = false;
};

// Gives an invalid QVariant on an error, a timeout or an empty reply. Get wraps its value in a
// D-Bus variant, hence the double unwrapping.
QVariant property(
    const QDBusConnection &bus, const QString &interface, const QString &name, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, objectPath, propertiesInterface, QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

} // namespace

QString newToken()
{
    // Atomic, so calls from several threads get different numbers; process 900 yields
    // vimbrel_900_1, then vimbrel_900_2.
    static QAtomicInteger<quint32> counter = 0;
    return QStringLiteral("vimbrel_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

QString senderPart(const QDBusConnection &bus)
{
    QString name = bus.baseService();
    if (name.startsWith(u':'))
        name.remove(0, 1);
    return name.replace(u'.', u'_');
}

uint interfaceVersion(const QDBusConnection &bus, const QString &interface, int timeoutMs)
{
    return unsignedProperty(bus, interface, QStringLiteral("version"), 0, timeoutMs);
}

uint unsignedProperty(const QDBusConnection &bus, const QString &interface, const QString &name,
    uint fallback, int timeoutMs)
{
    const QVariant value = property(bus, interface, name, timeoutMs);
    // Tells a property that really is 0 from one that is absent or not a number: only the latter
    // gives `fallback`.
    bool ok = false;
    const uint result = value.toUInt(&ok);
    if (!ok)
        qCDebug(lcPortal) << interface << "has no property" << name << "; taken as" << fallback;
    return ok ? result : fallback;
}

void request(const QDBusConnection &bus, const QString &interface, const QString &method,
    const QVariantList &arguments, QVariantMap options, int timeoutMs, QObject *context,
    std::function<void(Response)> done)
{
    auto *watcher = new Watcher(bus, context, std::move(done));
    if (!bus.isConnected()) {
        // Postponed to the event loop so that `done` never runs inside request(); the error text
        // is copied now, before later bus use can change it.
        QTimer::singleShot(0, watcher, [watcher, error = bus.lastError().message()] {
            watcher->finish({ Response::Status::callFailed, {}, error }, false);
        });
        return;
    }
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    watcher->watch(requestPath(bus, token));

    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interface, method);
    QVariantList all = arguments;
    all << options;
    call.setArguments(all);
    // As a child of the watcher, the pending call goes with it, so a late reply can't reach a
    // deleted watcher.
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), watcher);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, watcher,
        [watcher](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *call;
            // A good reply only names the request and the wait goes on; after an error no Response
            // will follow, so it ends here.
            if (reply.isError()) {
                watcher->finish(
                    { Response::Status::callFailed, {}, reply.error().message() }, false);
                return;
            }
            watcher->handleIs(reply.value().path());
        });
    // Counts from the sending, not from the reply: with 30000, a reply after 10000 leaves 20000
    // for the Response.
    watcher->start(timeoutMs);
}

} // namespace Platform::Portal

#include "portalrequest.moc"
