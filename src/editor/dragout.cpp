/*
 * Encodes the picture once and offers the same bytes in two forms, as image data and as the URL of
 * a file just written. Once the encoding has worked, a failing step only costs the URL.
 */
#include "editor/dragout.h"

#include "render/codec.h"
#include "render/picturefile.h"
#include "store/capturehistory.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QUrl>

namespace DragOut {

namespace {
constexpr int kept = 5; // files of earlier drags kept (a drop may still be reading one)
}

QMimeData *offer(const QImage &picture)
{
    const auto png = Render::encode(picture, Render::ImageType::png, 0.9, 1);
    if (!png)
        return nullptr;
    auto *data = new QMimeData;
    data->setData(Render::mimeType(Render::ImageType::png), *png);
    const auto folder = CaptureHistory::folder();
    if (!folder)
        return data;
    QDir dragged(QDir(*folder).filePath(QStringLiteral("Dragged out")));
    if (!dragged.exists() && !QDir().mkpath(dragged.path()))
        return data;
    const QFileInfoList old = dragged.entryInfoList(
        { QStringLiteral("Screenshot *.png") }, QDir::Files | QDir::NoSymLinks, QDir::Time);
    // The list is sorted newest first, so indexes 0 to 3 stay and the file written below makes up
    // to five.
    for (qsizetype i = kept - 1; i < old.size(); ++i)
        QFile::remove(old[i].filePath());
    // Names are exact to the second: two drags within one second share a path.
    const QString path = dragged.filePath(QStringLiteral("Screenshot ")
        + QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd HH.mm.ss"))
        + QStringLiteral(".png"));
    if (Render::saveFile(path, *png).ok())
        data->setUrls({ QUrl::fromLocalFile(path) });
    return data;
}

} // namespace DragOut
