#pragma once

#include <QLocale>
#include <QStringList>

// The translations of the program's texts and of Qt's own, chosen from the user's locale
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG). Our .qm files are looked for in the installed
// <prefix>/share/vimbrel/translations and in the build tree (build/translations);
// Qt's in Qt's translations folder.
namespace Translations {

// The folders searched for vimbrel_<language>.qm, in order; only those that exist.
[[nodiscard]] QStringList folders();

struct Installed
{
    QString ours; // the .qm file of our texts loaded, empty when none
    QString qt; // the .qm file of Qt's texts loaded, empty when none
};

// Installs into the running application (which must exist) one translator for our texts and
// one for Qt's, for the first of `locale`'s languages that has one. English speakers get the
// English plural forms of our texts. Main thread; the translators live as long as the
// application.
Installed install(const QLocale &locale = QLocale());

} // namespace Translations
