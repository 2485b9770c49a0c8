/*
 * Runs the open and save dialogs, which share one remembered folder kept in QSettings. Each starts
 * in startFolder() and, once a file is accepted, passes its path to remember(). Cancelling returns
 * nothing and leaves the stored folder as it was.
 */
#include "ui/filedialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QSettings>
#include <QStandardPaths>

namespace FileDialogs {

namespace {
const QString folderKey = QStringLiteral("files/lastFolder");

// Free functions have no tr() of their own; this one fixes the context under which the
// translations are looked up.
QString tr(const char *text)
{
    return QCoreApplication::translate("FileDialogs", text);
}
} // namespace

QString startFolder()
{
    // An existing folder only: a missing one would be typed into the name box instead.
    const QStringList candidates { QSettings().value(folderKey).toString(),
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) };
    // The first usable folder wins: if the remembered one was on a drive no longer mounted,
    // Pictures is tried, then home.
    for (const QString &folder : candidates) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

void remember(const QString &path)
{
    // Stores the directory part only: "/data/shots/a.png" is kept as "/data/shots".
    QSettings().setValue(folderKey, QFileInfo(path).absolutePath());
}

std::optional<QString> askForPicture(QWidget *parent)
{
    QStringList patterns;
    // The patterns follow the image formats Qt can read on this system: png and jpg become "*.png
    // *.jpg". The dialog takes them from between the parentheses of the filter, so translations
    // must keep those.
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    QFileDialog dialog(parent, tr("Open a picture"));
    dialog.setDirectory(startFolder());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(tr("Pictures (%1)").arg(patterns.join(u' ')));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    remember(path);
    return path;
}

std::optional<QString> askWhereToSave(
    QWidget *parent, const QString &proposedName, Render::ImageType type)
{
    QFileDialog dialog(parent, tr("Save"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setMimeTypeFilters({ Render::mimeType(type) });
    dialog.setDirectory(startFolder());
    // Set after the directory, so the proposed name applies to that folder. Choosing an existing
    // file makes the dialog ask about overwriting, Qt's default for saving.
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    remember(path);
    return path;
}

} // namespace FileDialogs
