// main() of the `vimbrel` client (see app/client.h).
#include "app/client.h"
#include "app/remote.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The full program: beside this one in the build tree, in the private program folder once
// installed.
QByteArray fullProgram()
{
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QDir here = QFileInfo(self).dir();
    for (const QString &candidate :
        { here.filePath(QStringLiteral("vimbrel-app")),
            QDir::cleanPath(here.filePath(QStringLiteral(VIMBREL_APP_FROM_BIN "/vimbrel-app"))) }) {
        if (QFileInfo(candidate).isExecutable())
            return QFile::encodeName(candidate);
    }
    return {};
}

[[noreturn]] void runFullProgram(char **argv)
{
    const QByteArray program = fullProgram();
    if (!program.isEmpty())
        execv(program.constData(), argv);
    const int error = errno;
    QTextStream(stderr) << "vimbrel: the program vimbrel-app could not be started: "
                        << (program.isEmpty() ? QStringLiteral("it was not found")
                                              : QString::fromLocal8Bit(std::strerror(error)))
                        << "\n";
    std::_Exit(1);
}

// Whether the program would find a desktop to talk to; the full program says why not.
bool desktopNamed()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true;
    return !qgetenv("DISPLAY").isEmpty()
        || (platform.isEmpty() && !qgetenv("WAYLAND_DISPLAY").isEmpty());
}

} // namespace

int main(int argc, char **argv)
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    if (!Client::sendsItself(words) || !desktopNamed())
        runFullProgram(argv);

    int qtArgc = 1;
    char *qtArgv[] = { argv[0], nullptr };
    QCoreApplication app(qtArgc, qtArgv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        runFullProgram(argv); // it runs on its own
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(Remote::service),
        QString::fromLatin1(Remote::path), QString::fromLatin1(Remote::service),
        QStringLiteral("Run"));
    call << words;
    call.setAutoStartService(false);
    // As Remote::send waits for the running instance.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString error = reply.errorName();
        if (error == QDBusError::errorString(QDBusError::ServiceUnknown)
            || error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            runFullProgram(argv); // none runs: the full program starts and carries it out
        }
        QTextStream(stderr) << "vimbrel: the running Vimbrel did not answer: "
                            << reply.errorMessage() << "\n";
        return 1;
    }
    const QString problem
        = reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
    if (!problem.isEmpty()) {
        QTextStream(stderr) << "vimbrel: " << problem << "\n";
        return 1;
    }
    return 0;
}
