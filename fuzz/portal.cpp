// The desktop portal's answers: a Response (u a{sv}) with a screenshot's "uri", a session's
// "session_handle" or the "shortcuts" a(sa{sv}) of the global shortcuts, and the Activated signal
// (o s t a{sv}) of a pressed shortcut. The bytes describe such a signal, whose values may have any
// type; it is sent over a peer-to-peer D-Bus connection within this process and read where it
// arrives, as the bus hands it to a slot. Checked: a file comes only from a file URI and is an
// absolute path; the shortcuts read are only ours, those with a key among those listed; a press
// is only of a registered shortcut of ours, in our own session.
#include "platform/portal/portalreplies.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServer>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QUrl>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace Portal = Platform::Portal;

namespace {

const QString ourSession
    = QStringLiteral("/org/freedesktop/portal/desktop/session/1_42/vimbrel_1_1");
const QList<quint32> ourEntries { 0, 1, 2, 3 };
const QSet<quint32> ourRegistered { 0, 2 };

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// Reads the fuzz bytes as the choices of a message; zeros once they run out.
class Choices
{
public:
    Choices(const std::uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    { }

    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    quint32 number()
    {
        quint32 n = 0;
        for (int i = 0; i < 4; ++i)
            n = (n << 8) | byte();
        return n;
    }
    QByteArray bytes()
    {
        const size_t length = std::min<size_t>(byte() % 24, m_size - std::min(m_at, m_size));
        const QByteArray taken(reinterpret_cast<const char *>(m_data + m_at), qsizetype(length));
        m_at += length;
        return taken;
    }
    QString text() { return QString::fromUtf8(bytes()); }
    bool done() const { return m_at >= m_size; }

private:
    const std::uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// An object path other than ours. Only valid ones: the marshalling of an invalid one fails on the
// sending side (and leaks inside Qt there), which is not what is tested here; the portal's bus
// would not pass one on anyway.
QDBusObjectPath otherPath(Choices &in)
{
    QString path = QStringLiteral("/");
    for (const QChar c : in.text()) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            path += c;
    }
    return QDBusObjectPath(path);
}

QString key(Choices &in)
{
    static const QStringList known { QStringLiteral("uri"), QStringLiteral("session_handle"),
        QStringLiteral("shortcuts"), QStringLiteral("description"),
        QStringLiteral("trigger_description"), QStringLiteral("preferred_trigger") };
    const std::uint8_t b = in.byte();
    return b < 200 ? known[b % known.size()] : in.text();
}

QString shortcutName(Choices &in)
{
    const std::uint8_t b = in.byte();
    return b < 200 ? Portal::shortcutId(b % 6) : in.text();
}

QVariantMap map(Choices &in, int depth);

QVariant value(Choices &in, int depth)
{
    switch (in.byte() % 10) {
    case 0: {
        static const QStringList schemes { QStringLiteral("file://"), QStringLiteral("file:"),
            QStringLiteral("FILE:///"), QStringLiteral("file://localhost/"),
            QStringLiteral("https://"), QString() };
        return schemes[in.byte() % schemes.size()] + in.text();
    }
    case 1:
        return in.number();
    case 2:
        return QVariant::fromValue(in.byte() % 2 ? QDBusObjectPath(ourSession) : otherPath(in));
    case 3: {
        Portal::Shortcuts shortcuts;
        for (int n = in.byte() % 5; n > 0 && !in.done(); --n)
            shortcuts.append({ shortcutName(in), depth > 0 ? map(in, depth - 1) : QVariantMap() });
        return QVariant::fromValue(shortcuts);
    }
    case 4: {
        QStringList names;
        for (int n = in.byte() % 4; n > 0 && !in.done(); --n)
            names << shortcutName(in);
        return names;
    }
    case 5:
        return depth > 0 ? map(in, depth - 1) : QVariantMap();
    case 6:
        return bool(in.byte() % 2);
    case 7:
        return in.bytes();
    case 8: {
        QVariantList list;
        for (int n = in.byte() % 4; n > 0 && depth > 0 && !in.done(); --n)
            list << value(in, depth - 1);
        return list;
    }
    default:
        return in.text();
    }
}

QVariantMap map(Choices &in, int depth)
{
    QVariantMap values;
    for (int n = in.byte() % 6; n > 0 && !in.done(); --n)
        values.insert(key(in), value(in, depth));
    return values;
}

// The signal described by the bytes.
QDBusMessage built(Choices &in)
{
    QDBusMessage message;
    if (in.byte() % 2) {
        message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), QStringLiteral("Activated"));
        message << QVariant::fromValue(in.byte() % 4 ? QDBusObjectPath(ourSession) : otherPath(in))
                << shortcutName(in) << qulonglong(in.number()) << map(in, 2);
    } else {
        message = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/vimbrel_1_1"),
            QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        message << uint(in.byte() % 4) << map(in, 2);
    }
    return message;
}

void results(const QVariantMap &values)
{
    if (const std::optional<QString> file = Portal::screenshotFile(values)) {
        const QUrl uri(values.value(QStringLiteral("uri")).toString());
        check(uri.scheme() == QLatin1String("file") && uri.host().isEmpty());
        check(file->startsWith(u'/') && !file->contains(QChar(0)) && *file == uri.toLocalFile());
    }
    if (!Portal::sessionHandle(values).isEmpty())
        check(values.contains(QStringLiteral("session_handle")));

    for (const QVariant &v : values) {
        const QStringList all = Portal::listedIds(v, false);
        for (const QString &id : Portal::listedIds(v, true))
            check(all.contains(id)); // keyed ones are among those listed
    }
    const QSet<quint32> listed = Portal::listedIn(values, ourEntries, false);
    const QSet<quint32> keyed = Portal::listedIn(values, ourEntries, true);
    const QStringList ids = Portal::listedIds(values.value(QStringLiteral("shortcuts")), false);
    for (quint32 id : listed)
        check(ourEntries.contains(id) && ids.contains(Portal::shortcutId(id)));
    check(listed.contains(keyed));
}

void read(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    for (const QVariant &argument : arguments) {
        if (argument.userType() != qMetaTypeId<QDBusArgument>())
            continue;
        const QDBusArgument in = argument.value<QDBusArgument>();
        // As the bus delivers to a slot taking a QVariantMap: only an a{sv}.
        if (in.currentSignature() == QLatin1String("a{sv}"))
            results(qdbus_cast<QVariantMap>(in));
    }
    if (message.signature() == QLatin1String("ua{sv}")) {
        const uint code = arguments.constFirst().toUInt();
        const auto status = Portal::statusOf(code);
        check((status == Portal::Response::Status::success) == (code == 0));
        check((status == Portal::Response::Status::cancelled) == (code == 1));
    }
    if (message.signature() == QLatin1String("osta{sv}")) {
        const QString session = Portal::pathValue(arguments.at(0));
        const QString shortcut = arguments.at(1).toString();
        const std::optional<quint32> pressed
            = Portal::activated(ourSession, session, shortcut, ourEntries, ourRegistered);
        if (pressed) {
            check(session == ourSession && ourRegistered.contains(*pressed));
            check(Portal::shortcutId(*pressed) == shortcut);
        }
        check(!Portal::activated(QString(), session, shortcut, ourEntries, ourRegistered));
    }
}

// Where the signals arrive: the other end of a peer-to-peer connection.
class Receiver final : public QObject
{
    Q_OBJECT
public:
    bool arrived = false;

public Q_SLOTS:
    void got(const QDBusMessage &message)
    {
        arrived = true;
        read(message);
    }
};

struct Loopback
{
    Loopback()
        : server(QStringLiteral("unix:tmpdir=/tmp"))
    {
        QObject::connect(&server, &QDBusServer::newConnection, &receiver,
            [this](const QDBusConnection &connection) {
                for (const QString &name :
                    { QStringLiteral("Response"), QStringLiteral("Activated") }) {
                    QDBusConnection(connection)
                        .connect(QString(), QString(), QString(), name, &receiver,
                            SLOT(got(QDBusMessage)));
                }
                accepted = true;
            });
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToPeer(server.address(), QStringLiteral("fuzz-portal")));
        wait(accepted);
        check(accepted && client->isConnected());
    }

    static void wait(const bool &flag)
    {
        const QDeadlineTimer deadline(5000);
        while (!flag && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    QDBusServer server;
    Receiver receiver;
    bool accepted = false;
    std::unique_ptr<QDBusConnection> client;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_portal";
    static char *argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv);
    static const bool registered = [] {
        Portal::registerShortcutTypes();
        return true;
    }();
    static Loopback loopback;
    (void)registered;

    Choices in(data, size);
    loopback.receiver.arrived = false;
    check(loopback.client->send(built(in)));
    Loopback::wait(loopback.receiver.arrived);
    check(loopback.receiver.arrived); // every signal sent arrives
    return 0;
}

#include "portal.moc"
