#include "store/capturehistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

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

TEST(CaptureHistory, capturesAreTheOwnersAlone)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    const auto folder = CaptureHistory::folder();
    ASSERT_TRUE(folder);
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(*folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A folder left open by an earlier version is closed.
    ASSERT_EQ(::chmod(QFile::encodeName(*folder).constData(), 0755), 0);
    (void)CaptureHistory::folder();
    ASSERT_EQ(::stat(QFile::encodeName(*folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    CaptureHistory::add(picture(), folder, at(1));
    const QStringList entries = CaptureHistory::list(folder);
    ASSERT_EQ(entries.size(), 1);
    ASSERT_EQ(::stat(QFile::encodeName(entries[0]).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(CaptureHistory, theNewCaptureStaysWhenTheClockGoesBack)
{
    // Forty captures named an hour ahead of the clock (the end of summer time): their names sort
    // after every new one, but their files are older.
    QTemporaryDir dir;
    const QDateTime now = at(30);
    for (int i = 0; i < CaptureHistory::limit; ++i) {
        const QString path = dir.filePath(CaptureHistory::fileName(now.addSecs(3600 + i)));
        touch(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(
            QDateTime::currentDateTime().addSecs(-7200 + i), QFileDevice::FileModificationTime));
    }
    for (int k = 0; k < 3; ++k) {
        CaptureHistory::add(picture(10 + k, 10), dir.path(), now.addMSecs(k));
        const QStringList entries = CaptureHistory::list(dir.path());
        ASSERT_EQ(entries.size(), CaptureHistory::limit);
        EXPECT_EQ(QImage(entries[0]).width(), 10 + k) << "capture " << k << " is kept, newest";
    }
}

TEST(CaptureHistory, capturesInOneMillisecondOnTwoThreadsAreBothKept)
{
    QTemporaryDir dir;
    for (int pair = 0; pair < 50; ++pair) {
        const QDateTime now = at(pair % 60, pair);
        std::thread other([&] { CaptureHistory::add(picture(11, 10), dir.path(), now); });
        CaptureHistory::add(picture(12, 10), dir.path(), now);
        other.join();
        const QString name = CaptureHistory::fileName(now);
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << pair;
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(name.chopped(4) + QStringLiteral("_2.png"))))
            << pair;
    }
    const QStringList entries = CaptureHistory::list(dir.path());
    EXPECT_EQ(entries.size(), CaptureHistory::limit) << "100 captures, the newest 40 kept";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), CaptureHistory::limit)
        << "no temporary files left";
}
