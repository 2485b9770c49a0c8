#pragma once

#include <QCoreApplication>
#include <QTranslator>

// The English plural forms of the program's texts ("Copied 1 line of text." from "Copied %n
// lines of text."), as the program loads them for English speakers. Call once the application
// object exists.
inline void installEnglishPlurals()
{
    static QTranslator plurals;
    if (plurals.isEmpty()
        && plurals.load(QStringLiteral(VIMBREL_TRANSLATIONS_DIR "/vimbrel_en.qm")))
        QCoreApplication::installTranslator(&plurals);
}
