#include "app/application.h"
#include "app/commands.h"

#include <QApplication>
#include <QGuiApplication>

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    if (Commands::isCommand(arguments)) {
        // Commands draw and read pictures but show nothing: no desktop needed.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        QGuiApplication::setApplicationName(QStringLiteral("vimbrel"));
        QGuiApplication::setApplicationVersion(QStringLiteral(VIMBREL_VERSION));
        return *Commands::run(arguments);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vimbrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vimbrel"));
    QApplication::setApplicationVersion(QStringLiteral(VIMBREL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("vimbrel"));

    Application::Options options;
    options.demo = arguments.contains(QStringLiteral("-demo"));
    Application vimbrel(options);
    vimbrel.start();
    return QApplication::exec();
}
