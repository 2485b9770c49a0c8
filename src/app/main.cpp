#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vimbrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VIMBREL_VERSION));

    QTextStream out(stdout);
    out << "Vimbrel " << VIMBREL_VERSION << "\n"
        << "The tray application is not built yet: this build holds the picture document and "
           "its drawing, which the tests exercise.\n";
    return 0;
}
