/*
 * Runs CaptureHistory against real temporary directories and judges it by the file names, images
 * and permissions left on disk. Most tests add small pictures with a made-up capture time, list
 * the folder and compare order, count or image width with what was written. The order comes from
 * the sequence number in the name, which add() chooses by what the folder already holds, so within
 * a test the order of the add() calls matters as much as the times passed. Tests of folder()
 * redirect the application data through an environment variable, which is state shared by the
 * whole process.
 */
#include "store/capturehistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// The width doubles as a label: tests that must tell captures apart give each a different width
// and read it back from the saved file.
QImage picture(int w = 30, int h = 20)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// Seconds must stay within 0 to 59 and milliseconds within 0 to 999, or QTime is invalid and so is
// the name built from it.
QDateTime at(int second, int ms = 0)
{
    return QDateTime(QDate(2025, 3, 5), QTime(14, 3, second, ms));
}

// The single byte makes a file that exists but cannot be decoded as an image. A failed ASSERT here
// leaves only this helper; the calling test carries on.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

TEST(CaptureHistory, namesFollowTheCaptureTimeAndTheOrderOfWriting)
{
    EXPECT_EQ(CaptureHistory::fileName(at(27, 45), 12),
        QStringLiteral("Capture 2025-03-05 14.03.27.045 #12.png"));

    // Ours, by sequence, then the names of earlier versions by name; nothing else.
    const QStringList names = {
        QStringLiteral("Capture 2025-03-05 14.03.27.045.png"),
        QStringLiteral("Capture 2031-01-01 00.00.00.000 #2.png"),
        QStringLiteral("Capture 2024-01-01 00.00.00.000 #10.png"),
        QStringLiteral("Capture 2025-03-05 14.03.27.045_2.png"),
        QStringLiteral("IMG_2041.png"),
        QStringLiteral("Capture 2025-03-05 14.03.27.045.PNG"),
        QStringLiteral("Capture 2025-03-05 14.03.27.045 #0.png"),
        QStringLiteral("Capture 2025-03-05 14.03.27.045 #1234567890123456.png"),
        QStringLiteral("Capture 2025-03-05 14.03.27.045 #3.png.txt"),
        QStringLiteral("Capture of my desk.png"),
        QStringLiteral(".Capture 2025-03-05 14.03.27.045 #4.png.k2j3.part"),
        QStringLiteral("Capture 2024-12-31 23.59.59.999.png"),
    };
    // Five of the twelve names survive. Number 10 comes before number 2 although its date is seven
    // years earlier, so numbers are compared as numbers and dates do not count. Names without a
    // number follow in descending order, where "_2.png" precedes ".png" because an underscore
    // sorts above a dot. A number of zero, one of sixteen digits and an upper-case extension are
    // all refused.
    EXPECT_EQ(CaptureHistory::newestFirst(names),
        QStringList({ "Capture 2024-01-01 00.00.00.000 #10.png",
            "Capture 2031-01-01 00.00.00.000 #2.png", "Capture 2025-03-05 14.03.27.045_2.png",
            "Capture 2025-03-05 14.03.27.045.png", "Capture 2024-12-31 23.59.59.999.png" }));
}

TEST(CaptureHistory, folderLivesInTheApplicationData)
{
    QTemporaryDir data;
    // The variable stays set after this test's directory is gone, so a later test that calls
    // folder() has to set it again.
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
    // Times rise by 5 ms within a second and then move to the next second: i = 39 gives second 3
    // and 45 ms, which is the name expected first below, with number 40.
    for (int i = 0; i < 40; ++i)
        CaptureHistory::add(picture(), folder, at(i / 10, (i % 10) * 5));

    QStringList entries = CaptureHistory::list(folder);
    ASSERT_EQ(entries.size(), 40);
    EXPECT_TRUE(entries.first().endsWith(QStringLiteral("14.03.03.045 #40.png")));

    // The forty-first capture takes number 41 and pushes out number 1, whose name is rebuilt from
    // the time and number of the first add().
    CaptureHistory::add(picture(), folder, at(59));
    entries = CaptureHistory::list(folder);
    EXPECT_EQ(entries.size(), 40);
    EXPECT_TRUE(entries.first().endsWith(QStringLiteral("14.03.59.000 #41.png")));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(CaptureHistory::fileName(at(0, 0), 1))));

    CaptureHistory::clear(folder);
    EXPECT_TRUE(CaptureHistory::list(folder).isEmpty());
    // Looks at the folder itself, since list() would not show a file it does not recognise.
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// Whatever else is in the folder (the user may have linked it to a folder of their own) is
// neither listed, nor pruned, nor cleared; the clock put back never makes a new capture the
// next to go.
TEST(CaptureHistory, onlyOurOwnCapturesAreListedPrunedOrCleared)
{
    const QDateTime now = at(30);
    struct Entry
    {
        QString name;
        int ageSeconds = 3600; // before now
        bool ours = false;
    };
    // Fifty pictures are more than the limit, so counting them as captures would set off pruning.
    // The last three names come close to ours or are of another type.
    const auto usersPictures = [] {
        std::vector<Entry> entries;
        for (int i = 0; i < 50; ++i)
            entries.push_back({ QStringLiteral("Screenshot %1.png").arg(i) });
        entries.push_back({ QStringLiteral("Capture of my desk.png") });
        entries.push_back({ QStringLiteral("Capture 2025-03-05 14.03.27.045.PNG") });
        entries.push_back({ QStringLiteral("notes.txt") });
        return entries;
    };
    const auto ahead = [&](bool numbered) {
        // Written while the clock was a day ahead, then put right: names and times in the future.
        std::vector<Entry> entries;
        // Fills the folder exactly to the limit, oldest first, so each later add() has to remove
        // one entry. The numbered names run from 100 to 139; the others are made with number 1,
        // which is then cut out.
        for (int i = 0; i < CaptureHistory::limit; ++i) {
            const QDateTime when = now.addDays(1).addSecs(i);
            entries.push_back({ numbered
                    ? CaptureHistory::fileName(when, 100 + i)
                    : CaptureHistory::fileName(when, 1).replace(QStringLiteral(" #1.png"), ".png"),
                -86400 - i, true });
        }
        return entries;
    };
    struct FolderCase
    {
        const char *name;
        std::vector<Entry> before;
        bool linked; // the folder is a link to one of the user's
    };
    const FolderCase cases[] = {
        { "the user's pictures", usersPictures(), false },
        { "a link to the user's pictures", usersPictures(), true },
        { "40 numbered captures dated a day ahead", ahead(true), false },
        { "40 captures of an earlier version dated a day ahead", ahead(false), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString users = dir.filePath(QStringLiteral("Pictures"));
        const QString folder = dir.filePath(QStringLiteral("Capture history"));
        ASSERT_TRUE(QDir().mkpath(c.linked ? users : folder));
        if (c.linked) {
            ASSERT_TRUE(QFile::link(users, folder));
        }
        QStringList users0, ours0;
        for (const Entry &e : c.before) {
            const QString path = QDir(folder).filePath(e.name);
            touch(path);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // The age is counted from the real clock, not from the fixed time in the names; a
            // negative age puts the file in the future. It is set after touch() has closed the
            // file, as writing would renew the time.
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-e.ageSeconds),
                QFileDevice::FileModificationTime));
            (e.ours ? ours0 : users0) << path;
        }
        // A link named as ours, to a picture of the user's, is not ours either.
        const QString linkedPicture
            = QDir(folder).filePath(QStringLiteral("Capture 2020-01-01 00.00.00.000 #99999.png"));
        // With no user's file to point at, the link leads to the oldest capture, which the first
        // add() below prunes.
        ASSERT_TRUE(QFile::link(users0.isEmpty() ? ours0.first() : users0.first(), linkedPicture));

        EXPECT_EQ(CaptureHistory::list(folder).size(), ours0.size());
        std::vector<int> widths;
        for (int k = 0; k < 3; ++k) {
            CaptureHistory::add(picture(10 + k, 10), folder, now.addMSecs(k));
            const QStringList entries = CaptureHistory::list(folder);
            // Without earlier captures the count grows 1, 2, 3; in a full folder it stays at 40.
            ASSERT_EQ(
                entries.size(), std::min<qsizetype>(ours0.size() + k + 1, CaptureHistory::limit));
            // The newest is first, so capture j sits at index k - j: after the third add(),
            // capture 0 with width 10 is at index 2.
            for (int j = 0; j <= k; ++j)
                EXPECT_EQ(QImage(entries[k - j]).width(), 10 + j) << "capture " << j << " is kept";
        }
        // The oldest of ours went, none of the user's.
        for (const QString &path : users0)
            EXPECT_TRUE(QFileInfo::exists(path)) << qPrintable(path);
        // Three additions to a full folder remove the first three in writing order, although the
        // new captures have earlier dates than those removed. Without captures of ours the loop
        // does not run.
        for (int i = 0; i < ours0.size(); ++i)
            EXPECT_EQ(QFileInfo::exists(ours0[i]), i >= 3) << qPrintable(ours0[i]);
        // The link may dangle by now, and exists() follows links, so the link itself is tested.
        EXPECT_TRUE(QFileInfo(linkedPicture).isSymLink());

        CaptureHistory::clear(folder);
        EXPECT_TRUE(CaptureHistory::list(folder).isEmpty());
        for (const QString &path : users0)
            EXPECT_TRUE(QFileInfo::exists(path)) << qPrintable(path);
        EXPECT_TRUE(QFileInfo(linkedPicture).isSymLink());
        // isDir() follows links, so in the linked case this also shows that the link and its
        // target both survived clear().
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
}

TEST(CaptureHistory, twoCapturesInOneMillisecondAreBothKept)
{
    QTemporaryDir dir;
    CaptureHistory::add(picture(10, 10), dir.path(), at(1, 1));
    // Only the sequence number keeps this name apart from the previous one.
    CaptureHistory::add(picture(20, 10), dir.path(), at(1, 1));
    CaptureHistory::add(picture(30, 10), dir.path(), at(1, 6));
    const QStringList entries = CaptureHistory::list(dir.path());
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(QImage(entries[0]).width(), 30) << "5 ms later lists first";
    EXPECT_EQ(QImage(entries[1]).width(), 20) << "the same millisecond, written later";
    EXPECT_EQ(QImage(entries[2]).width(), 10);
}

TEST(CaptureHistory, withoutAFolderNothingHappens)
{
    CaptureHistory::add(picture(), std::nullopt, at(1));
    EXPECT_TRUE(CaptureHistory::list(std::nullopt).isEmpty());
    EXPECT_TRUE(CaptureHistory::list(QStringLiteral("/nonexistent/folder")).isEmpty());
    // add() returns nothing to check: the test passes if the call comes back.
    CaptureHistory::add(picture(), QStringLiteral("/nonexistent/folder"), at(1));
}

TEST(CaptureHistory, thumbnailsAreBounded)
{
    QTemporaryDir dir;
    CaptureHistory::add(picture(3000, 2000), dir.path(), at(1));
    const auto thumb = CaptureHistory::thumbnail(CaptureHistory::list(dir.path()).first(), 240);
    ASSERT_TRUE(thumb);
    // The longer side becomes 240 and the ratio is kept: 2000 * 240 / 3000 = 160.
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
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A folder left open by an earlier version is closed.
    ASSERT_EQ(::chmod(QFile::encodeName(*folder).constData(), 0755), 0);
    (void)CaptureHistory::folder();
    // The folder already existed at the second call, so folder() has to set the mode each time and
    // not just on creation.
    ASSERT_EQ(::stat(QFile::encodeName(*folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    CaptureHistory::add(picture(), folder, at(1));
    const QStringList entries = CaptureHistory::list(folder);
    ASSERT_EQ(entries.size(), 1);
    ASSERT_EQ(::stat(QFile::encodeName(entries[0]).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A kill in the middle of a write leaves a hidden temporary file; those of our captures that are
// stale go at start, anything else stays.
TEST(CaptureHistory, staleLeftoversOfOurWritesAreRemoved)
{
    QTemporaryDir dir;
    struct LeftoverCase
    {
        QString name;
        int ageSeconds;
        bool removed;
    };
    // Removal needs a leading dot, a capture name of ours, the .part ending and enough age. Each
    // file that stays lacks one of these.
    const LeftoverCase cases[] = {
        { ".Capture 2025-03-05 14.03.27.045 #7.png.k2j3x.part", 3600, true },
        { ".Capture 2025-03-05 14.03.27.045_2.png.1a.part", 3600, true },
        { ".Capture 2025-03-05 14.03.27.045 #8.png.k2j3x.part", 5, false }, // may be under way
        { ".holiday.png.k2j3x.part", 3600, false },
        { "Capture 2025-03-05 14.03.27.045 #9.png.k2j3x.part", 3600, false },
        { ".Capture 2025-03-05 14.03.27.045 #7.png", 3600, false },
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(c.name);
        touch(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-c.ageSeconds),
            QFileDevice::FileModificationTime));
    }
    CaptureHistory::removeLeftovers(dir.path());
    for (const auto &c : cases)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(c.name)), !c.removed) << qPrintable(c.name);
}

TEST(CaptureHistory, capturesInOneMillisecondOnTwoThreadsAreBothKept)
{
    QTemporaryDir dir;
    for (int pair = 0; pair < 50; ++pair) {
        const QDateTime now = at(pair % 60, pair);
        // Both threads pass the same time, so only distinct sequence numbers can keep both files.
        // The lambda borrows locals by reference, so join() must come before they go out of scope,
        // and before listing, so that both writes are finished.
        std::thread other([&] { CaptureHistory::add(picture(11, 10), dir.path(), now); });
        CaptureHistory::add(picture(12, 10), dir.path(), now);
        other.join();
        const QStringList entries = CaptureHistory::list(dir.path());
        ASSERT_GE(entries.size(), 2);
        // Which thread gets which number is open, so only the numbers are checked: pair 0 gives 2
        // and 1, pair 49 gives 100 and 99. They go on rising after pruning starts.
        EXPECT_TRUE(entries[0].endsWith(QStringLiteral(" #%1.png").arg(2 * pair + 2))) << pair;
        EXPECT_TRUE(entries[1].endsWith(QStringLiteral(" #%1.png").arg(2 * pair + 1))) << pair;
    }
    const QStringList entries = CaptureHistory::list(dir.path());
    EXPECT_EQ(entries.size(), CaptureHistory::limit) << "100 captures, the newest 40 kept";
    // Temporary files start with a dot, so they are counted only because of the Hidden flag.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), CaptureHistory::limit)
        << "no temporary files left";
}
