#include "store/capturehistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage picture(int w = 30, int h = 20)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

QDateTime at(int second, int ms = 0)
{
    return QDateTime(QDate(2025, 3, 5), QTime(14, 3, second, ms));
}

void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

TEST(CaptureHistory, namesFollowTheCaptureTime)
{
    EXPECT_EQ(CaptureHistory::fileName(at(27, 45)),
        QStringLiteral("Capture 2025-03-05 14.03.27.045.png"));
}

TEST(CaptureHistory, folderLivesInTheApplicationData)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    const auto folder = CaptureHistory::folder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->startsWith(data.path()));
    EXPECT_TRUE(folder->endsWith(QStringLiteral("/Capture history")));
    EXPECT_TRUE(QFileInfo(*folder).isDir());
}

TEST(CaptureHistory, keepsTheFortyNewest)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    touch(QDir(folder).filePath(QStringLiteral("notes.txt")));
    touch(QDir(folder).filePath(QStringLiteral("Capture 2000-01-01 00.00.00.000.PNG")));
    for (int i = 0; i < 40; ++i)
        CaptureHistory::add(picture(), folder, at(i / 10, (i % 10) * 5));

    QStringList entries = CaptureHistory::list(folder);
    ASSERT_EQ(entries.size(), 40) << "the capital-PNG file counts and the 41st entry went";
    EXPECT_FALSE(QFileInfo::exists(
        QDir(folder).filePath(QStringLiteral("Capture 2000-01-01 00.00.00.000.PNG"))));
    EXPECT_TRUE(entries.first().endsWith(QStringLiteral("14.03.03.045.png")));

    CaptureHistory::add(picture(), folder, at(59));
    entries = CaptureHistory::list(folder);
    EXPECT_EQ(entries.size(), 40);
    EXPECT_TRUE(entries.first().endsWith(QStringLiteral("14.03.59.000.png")));
    EXPECT_FALSE(entries.contains(QDir(folder).filePath(CaptureHistory::fileName(at(0, 0)))));

    CaptureHistory::clear(folder);
    EXPECT_TRUE(CaptureHistory::list(folder).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("notes.txt"))));
}

TEST(CaptureHistory, twoCapturesInOneMillisecondAreBothKept)
{
    QTemporaryDir dir;
    CaptureHistory::add(picture(10, 10), dir.path(), at(1, 1));
    CaptureHistory::add(picture(20, 10), dir.path(), at(1, 1));
    CaptureHistory::add(picture(30, 10), dir.path(), at(1, 6));
    const QStringList entries = CaptureHistory::list(dir.path());
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(QImage(entries[0]).width(), 30) << "5 ms later lists first";
    EXPECT_EQ(QImage(entries[1]).width(), 20) << "the same millisecond lists as newer";
    EXPECT_EQ(QImage(entries[2]).width(), 10);
}

TEST(CaptureHistory, withoutAFolderNothingHappens)
{
    CaptureHistory::add(picture(), std::nullopt, at(1));
    EXPECT_TRUE(CaptureHistory::list(std::nullopt).isEmpty());
    EXPECT_TRUE(CaptureHistory::list(QStringLiteral("/nonexistent/folder")).isEmpty());
    CaptureHistory::add(picture(), QStringLiteral("/nonexistent/folder"), at(1));
}

TEST(CaptureHistory, thumbnailsAreBounded)
{
    QTemporaryDir dir;
    CaptureHistory::add(picture(3000, 2000), dir.path(), at(1));
    const auto thumb = CaptureHistory::thumbnail(CaptureHistory::list(dir.path()).first(), 240);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(240, 160));

    touch(dir.filePath(QStringLiteral("broken.png")));
    EXPECT_FALSE(CaptureHistory::thumbnail(dir.filePath(QStringLiteral("broken.png")), 240));
}
