#include "app/application.h"
#include "app/commands.h"
#include "platform/backend.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>

#include <ctime>
#include <unistd.h>

namespace {

// Milliseconds since this process started, from the kernel's start time (10 ms steps).
double sinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const double started = fields[19].toDouble() / double(sysconf(_SC_CLK_TCK));
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (now.tv_sec + now.tv_nsec / 1e9 - started) * 1000;
}

} // namespace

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

    Platform::preparePlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vimbrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vimbrel"));
    QApplication::setApplicationVersion(QStringLiteral(VIMBREL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("vimbrel"));

    Application::Options options;
    options.demo = arguments.contains(QStringLiteral("-demo"));
    // For the start-up bench: report when the tray icon is up, then quit.
    const bool probe = qEnvironmentVariableIsSet("VIMBREL_STARTUP_PROBE");
    options.warmUp = !probe;
    Application vimbrel(options);
    vimbrel.start();
    if (probe) {
        QTimer::singleShot(0, &app, [&app] {
            QTextStream(stdout) << "ready " << sinceProcessStart() << " ms\n";
            app.quit();
        });
    }
    return QApplication::exec();
}
