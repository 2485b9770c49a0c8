#include "store/capturehistory.h"

#include "render/atomicfile.h"
#include "render/codec.h"
#include "render/picturefile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QString> CaptureHistory::location()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return std::nullopt;
    return QDir(base).filePath(QStringLiteral("Capture history"));
}

std::optional<QString> CaptureHistory::folder()
{
    const auto where = location();
    if (!where)
        return std::nullopt;
    const QString &path = *where;
    const QString base = QFileInfo(path).path();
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

namespace {

// The hidden file a write leaves behind when killed (see Render::writeFileAtomically).
const QRegularExpression &leftover()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral(R"(\.Capture [-0-9 .#_]{1,64}\.png\.[0-9a-z]{1,16}\.part)")));
    return pattern;
}

// A regular file of ours: not a link, nor anything else put in its place.
bool isOwnFile(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
        && info.st_uid == ::getuid();
}

QStringList names(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        found << it.fileName();
    }
    return found;
}

} // namespace

std::optional<QString> CaptureHistory::add(
    const QImage &image, const std::optional<QString> &folder, const QDateTime &now)
{
    if (!folder)
        return QCoreApplication::translate(
            "CaptureHistory", "there is no folder for application data.");
    const auto bytes = Render::encode(image, Render::ImageType::png, 0.9, 1);
    if (!bytes)
        return QCoreApplication::translate(
            "CaptureHistory", "the picture could not be made into a PNG file.");
    return addPng(*bytes, folder, now);
}

std::optional<QString> CaptureHistory::addPng(
    const QByteArray &png, const std::optional<QString> &folder, const QDateTime &now)
{
    if (!folder)
        return QCoreApplication::translate(
            "CaptureHistory", "there is no folder for application data.");
    // The next number after the newest of ours. Two captures at once (another thread) may pick
    // the same one: the name is claimed atomically, and a taken one moves on to the next number.
    const QDir dir(*folder);
    const QStringList before = list(folder);
    qint64 sequence = 1;
    if (!before.isEmpty()) {
        if (const auto newest = rank(QFileInfo(before.first()).fileName()))
            sequence = newest->sequence + 1;
    }
    QString path;
    for (int attempt = 0; attempt < 1000 && sequence <= largestSequence; ++attempt, ++sequence) {
        path = dir.filePath(fileName(now, sequence));
        const Render::Saved saved = Render::writeFileAtomically(path, png, { 0600, false });
        if (saved.ok())
            break;
        if (saved.error != EEXIST)
            return saved.problem.isEmpty()
                ? QCoreApplication::translate("CaptureHistory", "the file could not be written.")
                : saved.problem;
        path.clear();
    }
    if (path.isEmpty())
        return QCoreApplication::translate("CaptureHistory", "the file could not be written.");

    // The capture just written is never the one that goes.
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
    const QDir dir(*folder);
    QStringList paths;
    for (const QString &name : newestFirst(names(*folder))) {
        const QString path = dir.filePath(name);
        if (isOwnFile(path))
            paths << path;
    }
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

void CaptureHistory::removeLeftovers(const std::optional<QString> &folder)
{
    if (!folder)
        return;
    const QDir dir(*folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString &name : names(*folder)) {
        if (!leftover().match(name).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        // Stale: a write of a moment ago may still be under way in another process.
        const QFileInfo info(path);
        if (isOwnFile(path) && info.lastModified().toUTC().secsTo(now) > 60)
            QFile::remove(path);
    }
}
