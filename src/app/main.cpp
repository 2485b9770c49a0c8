#include "app/application.h"
#include "app/commands.h"
#include "app/remote.h"
#include "app/translations.h"
#include "platform/backend.h"
#include "platform/systemdesktop.h"
#include "render/atomicfile.h"
#include "store/capturehistory.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>
#include <QThread>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << Render::decodeFileName(argv[i]); // file names need not be UTF-8
    // Every word is ours: Qt sees only the program's name, so that no word of a command (a file
    // called -platform, say) is taken as one of Qt's options.
    int qtArgc = 1;
    char *qtArgv[] = { argv[0], nullptr };

    const auto printed = [&] {
        // The texts are read again once translated; no platform, no desktop needed.
        QCoreApplication app(qtArgc, qtArgv);
        Translations::install();
        const Commands::Request translated = Commands::parse(arguments);
        if (translated.kind == Commands::Request::Kind::help) {
            QTextStream(stdout) << Commands::usage();
            return 0;
        }
        QTextStream(stderr) << "vimbrel: " << translated.problem << "\n" << Commands::usage();
        return 2;
    };

    const Commands::Request request = Commands::parse(arguments);
    switch (request.kind) {
    case Commands::Request::Kind::help:
    case Commands::Request::Kind::usage:
        return printed();
    case Commands::Request::Kind::version:
        QTextStream(stdout) << "vimbrel " << VIMBREL_VERSION << "\n";
        return 0;
    case Commands::Request::Kind::file: {
        // Commands draw and read pictures but show nothing: no desktop needed.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(qtArgc, qtArgv);
        QGuiApplication::setApplicationName(QStringLiteral("vimbrel"));
        QGuiApplication::setApplicationVersion(QStringLiteral(VIMBREL_VERSION));
        Translations::install();
        return *Commands::run(arguments);
    }
    default:
        break;
    }
    if (const auto problem = Commands::unopenable(request)) {
        QTextStream(stderr) << "vimbrel: " << *problem << "\n";
        return 2;
    }

    if (Platform::SystemDesktop::noDisplay()) {
        QCoreApplication app(qtArgc, qtArgv);
        Translations::install();
        QTextStream(stderr) << "vimbrel: "
                            << Platform::SystemDesktop::noDisplay().value_or(QString()) << "\n";
        return 1;
    }
    Platform::preparePlatform();
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("vimbrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vimbrel"));
    QApplication::setApplicationVersion(QStringLiteral(VIMBREL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("vimbrel"));
    Translations::install();

    Application *instance = nullptr;
    Remote::Server server([&instance](const Commands::Request &r) -> std::optional<QString> {
        if (!instance)
            return QCoreApplication::translate("Commands", "Vimbrel is still starting.");
        return instance->perform(r);
    });
    // Started by an instance that is quitting to make way: wait for it to go.
    const bool relaunched = qEnvironmentVariableIsSet("VIMBREL_RELAUNCH");
    qunsetenv("VIMBREL_RELAUNCH");
    Remote::Claim claim = Remote::claim(server);
    if (relaunched) {
        QElapsedTimer waited;
        waited.start();
        while (claim == Remote::Claim::running && waited.elapsed() < 10000) {
            QThread::msleep(50);
            claim = Remote::claim(server);
        }
    }
    switch (claim) {
    case Remote::Claim::running:
        return Remote::send(request);
    case Remote::Claim::noBus:
        QTextStream(stderr) << "vimbrel: "
                            << QCoreApplication::translate("Commands",
                                   "no session bus; this Vimbrel cannot be reached by later "
                                   "launches.")
                            << "\n";
        break;
    case Remote::Claim::owned:
        break;
    }
    if (request.kind == Commands::Request::Kind::quit)
        return 0; // nothing was running

    // This is the one Vimbrel of the session: no capture is being written, and what a kill in
    // the middle of one left behind can go.
    CaptureHistory::removeLeftovers(CaptureHistory::location());

    Application::Options options;
    options.demo = request.demo;
    Application vimbrel(options);
    instance = &vimbrel;
    vimbrel.start();
    if (request.kind != Commands::Request::Kind::start) {
        if (const auto problem = vimbrel.perform(request))
            QTextStream(stderr) << "vimbrel: " << *problem << "\n";
    }
    return QApplication::exec();
}
