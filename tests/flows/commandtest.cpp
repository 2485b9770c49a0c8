// The ocr and join commands on hostile input, run as the real program: a clear message and the
// documented exit status (0 done, 1 nothing found or made, 2 usage or file errors), never a crash,
// a hang or a partial output file.
#include "render/codec.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What one run of the program left behind. The defaults describe a run that never ended: `status`
// stays -1, which is not an exit status the program can give.
struct Ran
{
    int status = -1;
    QString err;
    bool finished = false;
    bool crashed = false;
};

// Starts the program, waits up to a minute and collects its standard error. A run that hangs comes
// back with `finished` false instead of blocking the whole test.
Ran run(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VIMBREL_PROGRAM), arguments);
    Ran ran;
    ran.finished = process.waitForFinished(60000);
    if (!ran.finished)
        process.kill();
    // After a kill the process still has to be waited for, or the exit status and code read below
    // would not be settled yet. When it has already ended this returns at once.
    process.waitForFinished();
    // A death by signal counts as a crash, and so does the kill above. `crashed` therefore says
    // something about the program itself only when `finished` is true.
    ran.crashed = process.exitStatus() != QProcess::NormalExit;
    ran.status = process.exitCode();
    ran.err = QString::fromUtf8(process.readAllStandardError());
    return ran;
}

// The same with the arguments' bytes as they are, which need not be UTF-8 (QProcess would
// encode them); standard error is not read.
int runBytes(const std::vector<QByteArray> &arguments)
{
    const QByteArray program = VIMBREL_PROGRAM;
    // `argv` only borrows its pointers: `program` and `arguments` have to outlive the execv call.
    // The casts are there because execv takes pointers to non-const char, though it does not
    // change the text.
    std::vector<char *> argv { const_cast<char *>(program.constData()) };
    for (const QByteArray &a : arguments)
        argv.push_back(const_cast<char *>(a.constData()));
    argv.push_back(nullptr);
    // The child does nothing but execv. If that fails it leaves through _exit with 127, so that it
    // neither goes on running the tests nor flushes the output buffers it inherited from the
    // parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A failed fork, a failed wait and a death by signal all give -1, which no expected exit
    // status equals. There is no time limit here, unlike in `run`.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The four bytes of `v`, highest first, as PNG stores its numbers: 100000 is 0x000186a0 and gives
// 00 01 86 a0.
QByteArray be32(quint32 v)
{
    QByteArray b;
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(char((v >> shift) & 0xff));
    return b;
}

QString write(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // `file` is flushed and closed as it goes out of scope here, so the bytes are on disk before
    // the caller hands the path to the program.
    return file.fileName();
}

QByteArray png(int w, int h, QColor color = Qt::white)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    // The unnamed painter is destroyed at the end of this statement, so painting is over before
    // the image is encoded. For a 1 x 1 picture the halves round down to 0 and nothing is painted.
    QPainter(&image).fillRect(0, 0, w / 2, h / 2, Qt::darkRed);
    return *Render::encode(image, Render::ImageType::png, 0.9, 1);
}

} // namespace

TEST(Commands, refuseHostileInputWithAClearMessage)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const QString good = write(d, QStringLiteral("good.png"), png(200, 120));
    const QString other = write(d, QStringLiteral("other.png"), png(200, 120, Qt::gray));
    const QString empty = write(d, QStringLiteral("empty.png"), {});
    // The first 33 bytes, signature and header chunk, survive, so the size is still readable; the
    // file breaks off 27 bytes later.
    const QString truncated = write(d, QStringLiteral("truncated.png"), png(200, 120).left(60));
    QByteArray huge = png(64, 64);
    // Width and height sit at offsets 16 and 20: 8 bytes of signature, then 4 of chunk length and
    // 4 of chunk type come before them.
    huge.replace(16, 4, be32(100000));
    huge.replace(20, 4, be32(100000));
    // 33 bytes are the signature (8) and the complete header chunk (4 + 4 + 13 + 4), so the file
    // claims 100000 x 100000 pixels and holds none.
    const QString claims = write(d, QStringLiteral("huge.png"), huge.left(33));
    // 29 bytes declaring an 11000 x 11000 logical screen.
    const QString bigGif = write(d, QStringLiteral("screen.gif"),
        QByteArray(
            "GIF89a\xf8\x2a\xf8\x2a\0\0\0\x2c\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3b", 29));
    const QString fifo = d.filePath(QStringLiteral("pipe.png"));
    // Nothing ever writes to this pipe, so a plain blocking open for reading would wait forever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString out = d.filePath(QStringLiteral("out.png"));
    const QString missing = d.filePath(QStringLiteral("missing.png"));

    struct Case
    {
        const char *name;
        QStringList arguments;
        int status;
        const char *error;
    };
    const auto ocr = [](const QString &file) {
        return QStringList { QStringLiteral("ocr"), file };
    };
    // Every join built here writes to the same `out`, so one check after each case is enough to
    // notice an unwanted output file.
    const auto join = [&](const QStringList &files) {
        return QStringList { QStringLiteral("join") } + files
            + QStringList { QStringLiteral("--output"), out };
    };
    const auto open = [](const QString &file) {
        return QStringList { QStringLiteral("open"), file };
    };
    // Unusable input gives 2 for ocr and open, but 1 for join, where it means that nothing could
    // be made. Join gives 2 for too few files or an output path it cannot write to.
    const Case cases[] = {
        { "ocr, missing file", ocr(missing), 2, "No such file or directory" },
        { "open, missing file", open(missing), 2, "cannot open" },
        { "open, missing file: why", open(missing), 2, "missing.png: No such file or directory" },
        { "open, a folder", open(dir.path()), 2, "Is a directory" },
        { "open, a named pipe", open(fifo), 2, "pipe.png: Not a regular file" },
        { "open, /dev/zero", open(QStringLiteral("/dev/zero")), 2, "Not a regular file" },
        { "ocr, a folder", ocr(dir.path()), 2, "Is a directory" },
        { "ocr, /dev/zero", ocr(QStringLiteral("/dev/zero")), 2, "Not a regular file" },
        { "ocr, a named pipe", ocr(fifo), 2, "Not a regular file" },
        { "ocr, empty file", ocr(empty), 2, "not a picture that can be opened" },
        { "ocr, truncated PNG", ocr(truncated), 2, "not a picture that can be opened" },
        { "ocr, 100000 x 100000 PNG", ocr(claims), 2, "The picture is too large to open" },
        { "ocr, 11000 x 11000 GIF", ocr(bigGif), 2, "The picture is too large to open" },
        { "join, /dev/zero twice",
            join({ QStringLiteral("/dev/zero"), QStringLiteral("/dev/zero") }), 1,
            "These pictures could not be joined." },
        { "join, a pipe and a picture", join({ fifo, good }), 1,
            "Choose two or more screenshots to join them. 1 file could not be opened." },
        { "join, huge pictures", join({ claims, bigGif }), 1,
            "These pictures could not be joined." },
        { "join, one file", join({ good }), 2, "join needs two or more picture files." },
        { "join onto a pipe",
            QStringList { QStringLiteral("join"), good, other, QStringLiteral("--output"), fifo },
            2, "Not a regular file" },
        { "join into a missing folder",
            QStringList { QStringLiteral("join"), good, other, QStringLiteral("--output"),
                d.filePath(QStringLiteral("no/out.png")) },
            2, "No such file or directory" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Ran ran = run(c.arguments);
        // Stops the whole test at a hang, since the status of a killed process means nothing.
        ASSERT_TRUE(ran.finished) << "no hang";
        EXPECT_FALSE(ran.crashed);
        EXPECT_EQ(ran.status, c.status);
        EXPECT_TRUE(ran.err.contains(QString::fromLatin1(c.error))) << ran.err.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << "no output file";
    }
    // lstat looks at the name itself. Had the join written a new file and renamed it over the
    // pipe, a regular file would be found here.
    struct stat info;
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe was not replaced";
    EXPECT_FALSE(QFile::exists(d.filePath(QStringLiteral("no"))));
    // Only our own files are left: no temporary file of a failed write.
    EXPECT_EQ(d.entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 7);
}

TEST(Commands, takeNamesWithSpacesUnicodeAndALeadingDash)
{
    QTemporaryDir dir;
    const QDir d(dir.path());
    const QString first = write(d, QStringLiteral("-first shot ü.png"), png(200, 120));
    const QString second
        = write(d, QStringLiteral("zweite Aufnahme 日本.png"), png(200, 90, Qt::gray));
    const QString out = d.filePath(QStringLiteral("-joined résumé.png"));
    const Ran joined
        = run({ QStringLiteral("join"), first, second, QStringLiteral("--output"), out });
    EXPECT_EQ(joined.status, 0) << joined.err.toStdString();
    // The pictures are stacked without overlap: 120 + 90 = 210 rows at the common width of 200. A
    // missing or unreadable output would load as a null image and fail here too.
    EXPECT_EQ(QImage(out).size(), QSize(200, 210));

    const QString tiny = write(d, QStringLiteral("-tiny.png"), png(1, 1));
    const Ran read = run({ QStringLiteral("ocr"), tiny });
    EXPECT_EQ(read.status, 1) << "a 1 x 1 picture holds no text";
}

// A file name is any bytes: one that is not UTF-8 is read, and written, as it is.
TEST(Commands, takeNamesThatAreNotUtf8)
{
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray picture = folder + "/t\xff.png";
    const QByteArray bytes = png(200, 120);
    // The file is made with the system call because its name has to reach the disk byte for byte;
    // 0xff cannot occur in UTF-8.
    const int fd = ::open(picture.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);

    EXPECT_EQ(runBytes({ "ocr", picture }), 1) << "read (and no text in it), not unreadable";
    // This name differs from the existing one in a single invalid byte. If invalid bytes were
    // replaced by a common substitute character, the two would no longer be told apart.
    EXPECT_EQ(runBytes({ "ocr", folder + "/t\xfe.png" }), 2) << "another name is not found";

    const QByteArray output = folder + "/bad\xff.png";
    EXPECT_EQ(runBytes({ "demo", "--output", output }), 0);
    struct stat info;
    EXPECT_EQ(::lstat(output.constData(), &info), 0) << "not written under exactly that name";
    // Qt cannot list such names: the folder is read as bytes.
    std::vector<QByteArray> left;
    // If the folder cannot be opened, `left` stays empty and the comparison below fails.
    if (DIR *listing = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(listing)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                left.emplace_back(entry->d_name);
        }
        ::closedir(listing);
    }
    // readdir gives entries in no particular order, so they are sorted before being compared with
    // a fixed list.
    std::sort(left.begin(), left.end());
    // Comparing the full list also catches a leftover temporary file or a second copy under an
    // altered name.
    EXPECT_EQ(left, (std::vector<QByteArray> { "bad\xff.png", "t\xff.png" }));
    ::unlink(picture.constData());
    ::unlink(output.constData());
}
