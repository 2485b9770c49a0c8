#include "store/capturehistory.h"

#include "render/codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

std::optional<QString> CaptureHistory::folder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return std::nullopt;
    const QString path = QDir(base).filePath(QStringLiteral("Capture history"));
    QDir().mkpath(path);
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
    const QDir dir(*folder);
    QString path = dir.filePath(fileName(now));
    // Two captures in one millisecond must not overwrite each other: "_2" sorts after ".png".
    for (int n = 2; QFileInfo::exists(path) && n < 1000; ++n)
        path = dir.filePath(fileName(now).chopped(4) + QStringLiteral("_%1.png").arg(n));

    const auto bytes = Render::encode(image, Render::ImageType::png, 0.9, 1);
    if (!bytes)
        return QStringLiteral("the picture could not be made into a PNG file.");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        return file.errorString().isEmpty() ? QStringLiteral("the file could not be written.")
                                            : file.errorString();

    const QStringList entries = list(folder);
    for (qsizetype i = limit; i < entries.size(); ++i)
        QFile::remove(entries[i]);
    return std::nullopt;
}

QStringList CaptureHistory::list(const std::optional<QString> &folder)
{
    if (!folder)
        return {};
    QStringList names;
    const QFileInfoList entries = QDir(*folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix().toLower() == QLatin1String("png"))
            names << entry.fileName();
    }
    // Plain code-unit order, greatest first: with our names that is newest first.
    std::stable_sort(names.begin(), names.end(),
        [](const QString &a, const QString &b) { return QString::compare(a, b) > 0; });
    QStringList paths;
    for (const QString &name : names)
        paths << QDir(*folder).filePath(name);
    return paths;
}

std::optional<QImage> CaptureHistory::thumbnail(const QString &path, int max)
{
    QImageReader reader(path);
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
