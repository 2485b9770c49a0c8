/*
 * Turns starting at login on or off by writing or deleting one desktop entry in the user's
 * configuration folder. Nothing is kept in memory: enabled() and setEnabled() both go to the file
 * that entryPath() names, so that file is the setting. The program's path passes through
 * execValue() before it is written.
 */
#include "platform/autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace Autostart {

QString entryPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart/vimbrel.desktop"));
}

bool enabled()
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Trimming lets a line ending in a carriage return match too, but spaces around the equals
        // sign do not.
        if (line.trimmed() == "Hidden=true")
            return false;
    }
    return true;
}

QString execValue(const QString &program)
{
    // An empty program counts as not plain and comes out as a pair of quotes.
    bool plain = !program.isEmpty();
    for (const QChar c : program) {
        plain = plain
            && (c.isLetterOrNumber() || c == u'/' || c == u'.' || c == u'-' || c == u'_'
                || c == u'+');
    }
    if (plain)
        return program;
    // Inside double quotes, `"`, `` ` ``, `$` and `\` take a backslash; `%` is doubled. The
    // key's value is then escaped once more, so each backslash is written twice.
    QString quoted;
    // For example, `/opt/a b$c` becomes `"/opt/a b\\$c"`, and `/opt/50%` becomes `"/opt/50%%"`.
    for (const QChar c : program) {
        if (c == u'\\')
            quoted += QStringLiteral("\\\\\\\\"); // four
        else if (c == u'"' || c == u'`' || c == u'$')
            quoted += QStringLiteral("\\\\") + c; // two, then the character
        else if (c == u'%')
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return QStringLiteral("\"") + quoted + QStringLiteral("\"");
}

std::optional<QString> setEnabled(bool on, const QString &program)
{
    const QString path = entryPath();
    if (!on) {
        // An entry that is already gone counts as removed, so switching off twice succeeds.
        if (!QFileInfo::exists(path) || QFile::remove(path))
            return std::nullopt;
        return QCoreApplication::translate("Autostart", "%1 could not be removed.").arg(path);
    }
    // QSaveFile makes no folders, and a new user may have no autostart folder yet.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QCoreApplication::translate("Autostart", "The folder %1 could not be made.")
            .arg(QFileInfo(path).absolutePath());
    const QByteArray entry = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Vimbrel\n"
                                            "Comment=Screenshots and mark-up\n"
                                            "Exec=%1\n"
                                            "Icon=vimbrel\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(execValue(program))
                                 .toUtf8();
    // The entry is replaced only by commit(), so a failed write leaves the earlier one as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(entry) == entry.size() && file.commit())
        return std::nullopt;
    return file.errorString();
}

} // namespace Autostart
