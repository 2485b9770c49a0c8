#include "app/commands.h"

#include <QGuiApplication>
#include <QTextStream>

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
        return *Commands::run(arguments);
    }

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vimbrel"));
    QGuiApplication::setApplicationVersion(QStringLiteral(VIMBREL_VERSION));
    QTextStream(stdout) << "Vimbrel " << VIMBREL_VERSION << "\n"
                        << "The tray application is not built yet. This build holds the picture "
                           "document, its drawing, the editor model and these commands:\n";
    (void)Commands::run({ QStringLiteral("help") });
    return 0;
}
