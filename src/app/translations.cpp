/*
 * Finds the folders that hold the program's .qm files and installs up to two translators, one for
 * the program's texts and one for Qt's. Both steps need the application object, as the folders are
 * worked out from where the program lies.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace Translations {

QStringList folders()
{
    const QDir program(QCoreApplication::applicationDirPath());
    QStringList result;
    // Installed: <prefix>/libexec/vimbrel/vimbrel-app (or <prefix>/bin) and
    // <prefix>/share/vimbrel/translations. In the build tree, the program and the tests sit two
    // folders below build/, beside build/translations.
    for (const QString &relative : { QStringLiteral("../../share/vimbrel/translations"),
             QStringLiteral("../share/vimbrel/translations"),
             QStringLiteral("../../translations") }) {
        // Cleaning removes the ".." parts, so that the same folder reached in two ways compares
        // equal and is listed once.
        const QString folder = QDir::cleanPath(program.filePath(relative));
        if (QDir(folder).exists() && !result.contains(folder))
            result << folder;
    }
    return result;
}

// Without an application nothing is installed and both paths come back empty. Each call adds new
// translators and does not remove earlier ones.
Installed install(const QLocale &locale)
{
    Installed installed;
    auto *app = QCoreApplication::instance();
    if (!app)
        return installed;

    auto *ours = new QTranslator(app);
    // The folder order outranks the language order: the first folder with a file for any of the
    // user's languages ends the search.
    for (const QString &folder : folders()) {
        if (ours->load(locale, QStringLiteral("vimbrel"), QStringLiteral("_"), folder)) {
            installed.ours = ours->filePath();
            break;
        }
    }
    // No translation for the user's languages: the texts stay English, with English plurals.
    if (installed.ours.isEmpty()) {
        for (const QString &folder : folders()) {
            if (ours->load(QStringLiteral("vimbrel_en"), folder)) {
                installed.ours = ours->filePath();
                break;
            }
        }
    }
    // A translator that loaded nothing is deleted at once; otherwise it would stay with its parent
    // until the application ends.
    if (installed.ours.isEmpty())
        delete ours;
    else
        QCoreApplication::installTranslator(ours);

    // Loaded independently of ours: either may be found without the other.
    auto *qt = new QTranslator(app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installed.qt = qt->filePath();
        QCoreApplication::installTranslator(qt);
    } else {
        delete qt;
    }
    return installed;
}

} // namespace Translations
