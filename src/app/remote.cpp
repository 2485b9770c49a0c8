#include "app/remote.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTextStream>

namespace Remote {

namespace {
const QString interfaceName = QStringLiteral("org.vimbrel.Vimbrel");
// Long enough for an instance busy with a capture; short enough that a stuck one is noticed.
constexpr int replyMs = 10000;
} // namespace

Server::Server(Handler handle, QObject *parent)
    : QObject(parent)
    , m_handle(std::move(handle))
{ }

QString Server::Run(const QStringList &words)
{
    const Commands::Request request = Commands::parse(words);
    // The answer never repeats the request, which may be of any size.
    if (!request.desktop())
        return tr("Not a request for the running Vimbrel.");
    if (const auto problem = Commands::unopenable(request))
        return *problem;
    if (!m_handle)
        return tr("Vimbrel is not ready.");
    return m_handle(request).value_or(QString());
}

Claim claim(Server &server)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return Claim::noBus;
    // The object first, so that a request sent as soon as the name shows finds it.
    bus.registerObject(QString::fromLatin1(path), &server, QDBusConnection::ExportScriptableSlots);
    const auto reply = bus.interface()->registerService(QString::fromLatin1(service),
        QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return Claim::owned;
    bus.unregisterObject(QString::fromLatin1(path));
    return Claim::running;
}

int send(const Commands::Request &request)
{
    QTextStream err(stderr);
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service),
        QString::fromLatin1(path), interfaceName, QStringLiteral("Run"));
    call << request.words();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, replyMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        err << "vimbrel: "
            << Server::tr("the running Vimbrel did not answer: %1").arg(reply.errorMessage())
            << "\n";
        return 1;
    }
    const QString problem
        = reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
    if (!problem.isEmpty()) {
        err << "vimbrel: " << problem << "\n";
        return 1;
    }
    return 0;
}

} // namespace Remote
