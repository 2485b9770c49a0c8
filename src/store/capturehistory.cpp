#include "store/capturehistory.h"

#include "render/codec.h"
#include "render/picturefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QString> CaptureHistory::folder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return std::nullopt;
    const QString path = QDir(base).filePath(QStringLiteral("Capture history"));
    // Screenshots are private: the folder is the owner's alone. One made by an earlier version
    // with the usual 755 is closed too.
    QDir().mkpath(base);
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno == EEXIST) {
        struct stat info;
        if (::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && info.st_uid == ::getuid() && (info.st_mode & 077) != 0)
            ::chmod(name.constData(), info.st_mode & 0700);
    }
    return path;
}

QString CaptureHistory::fileName(const QDateTime &time)
{
    return QStringLiteral("Capture ")
        + QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd HH.mm.ss.zzz"))
        + QStringLiteral(".png");
}

std::optional<QString> CaptureHistory::add(
    const QImage &image, const std::optional<QString> &folder, const QDateTime &now)
{
    if (!folder)
        return QStringLiteral("there is no folder for application data.");
    const auto bytes = Render::encode(image, Render::ImageType::png, 0.9, 1);
    if (!bytes)
        return QStringLiteral("the picture could not be made into a PNG file.");
    return addPng(*bytes, folder, now);
}

std::optional<QString> CaptureHistory::addPng(
    const QByteArray &png, const std::optional<QString> &folder, const QDateTime &now)
{
    if (!folder)
        return QStringLiteral("there is no folder for application data.");
    // Two captures in one millisecond must not overwrite each other: the name is claimed
    // atomically, and a taken one moves on to "_2" (which sorts after ".png"), "_3"...
    const QDir dir(*folder);
    QString path;
    for (int n = 1; n < 1000; ++n) {
        path = dir.filePath(
            n == 1 ? fileName(now) : fileName(now).chopped(4) + QStringLiteral("_%1.png").arg(n));
        const Render::Saved saved = Render::saveFile(path, png, { 0600, false });
        if (saved.ok())
            break;
        if (saved.error != EEXIST)
            return saved.problem.isEmpty() ? QStringLiteral("the file could not be written.")
                                           : saved.problem;
        path.clear();
    }
    if (path.isEmpty())
        return QStringLiteral("the file could not be written.");

    // The capture just written is never the one that goes, whatever the clock said.
    const QStringList entries = list(folder);
    qsizetype others = 0;
    for (const QString &entry : entries) {
        if (entry != path && ++others >= limit)
            QFile::remove(entry);
    }
    return std::nullopt;
}

QStringList CaptureHistory::list(const std::optional<QString> &folder)
{
    if (!folder)
        return {};
    struct Entry
    {
        QString name;
        qint64 written; // ms since the epoch
    };
    std::vector<Entry> found;
    const QFileInfoList entries = QDir(*folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix().toLower() == QLatin1String("png"))
            found.push_back({ entry.fileName(), entry.lastModified().toMSecsSinceEpoch() });
    }
    // Newest first by the files' own times, which do not jump when the local clock is put back
    // (names carry local time); the same time by name, plain code-unit order, greatest first.
    std::stable_sort(found.begin(), found.end(), [](const Entry &a, const Entry &b) {
        if (a.written != b.written)
            return a.written > b.written;
        return QString::compare(a.name, b.name) > 0;
    });
    QStringList paths;
    for (const Entry &entry : found)
        paths << QDir(*folder).filePath(entry.name);
    return paths;
}

std::optional<QImage> CaptureHistory::thumbnail(const QString &path, int max)
{
    // Only our own PNG files are listed, but a pipe or device put in their place must not block.
    const Render::FileBytes file = Render::readRegularFile(path);
    if (!file.bytes)
        return std::nullopt;
    const auto header = Render::pictureHeader(*file.bytes);
    if (header && header->size.isValid()
        && qint64(header->size.width()) * header->size.height() > Render::largestPicturePixels)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(*file.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(512);
    const QSize size = reader.size();
    if (size.isValid() && max > 0 && std::max(size.width(), size.height()) > max)
        reader.setScaledSize(size.scaled(max, max, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

void CaptureHistory::clear(const std::optional<QString> &folder)
{
    for (const QString &path : list(folder))
        QFile::remove(path);
}
