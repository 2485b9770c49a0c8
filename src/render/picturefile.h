#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>

// Files that come from outside (chosen by the user, named on the command line) and files this
// program writes. Every function may run on any thread.
namespace Render {

// Files larger than this are not read: no picture within largestPicturePixels needs more.
inline constexpr qint64 largestPictureFile = qint64(512) << 20;

struct FileBytes
{
    std::optional<QByteArray> bytes; // the whole file, when it could be read
    QString problem; // why not, for a message ("Is a directory", "No such file or directory")
};

// How much of a file's start is read before the rest: enough for the header of every format.
inline constexpr qint64 pictureHead = 4096;

// Whether `head`, the start of a file, is the start of a picture file of a format that can be
// read (by its header or by a plugin's test of its first bytes).
[[nodiscard]] bool startsAsPicture(const QByteArray &head);

// The whole contents of a regular picture file of at most `limit` bytes. Anything else (a folder,
// a device, a named pipe, a socket) is refused before it is opened, and the file is opened so
// that it cannot block even if it is swapped for a pipe in between: reading never waits on a
// writer. Only the first pictureHead bytes are read before a file that does not start as a
// picture (startsAsPicture), or whose header declares more than largestPicturePixels, is refused.
// An empty file gives empty bytes.
[[nodiscard]] FileBytes readRegularFile(const QString &path, qint64 limit = largestPictureFile);

struct OpenedPicture
{
    QImage image; // upright, at most at the editing size (see decode)
    std::optional<double> pointWidth; // see pointWidth
    bool cutShort = false; // the file ends early: the lower part of the picture is filled
};

struct PictureRead
{
    std::optional<OpenedPicture> picture;
    // Why there is no picture ("The picture is too large to open", "No such file or
    // directory"), or, beside a picture, that the file is cut short; empty otherwise.
    QString problem;
};

// The picture in a file from outside: readRegularFile, then decode and pointWidth of its bytes.
// Empty files, damaged pictures and pictures over largestPicturePixels give no picture.
// Once `stop` (when given) turns true, decoding gives up at its next band of rows.
[[nodiscard]] PictureRead readPicture(const QString &path, const std::atomic_bool *stop = nullptr);

// Runs `work` on a thread of its own and gives its result. For work on outside files, which may
// sit on a slow or hung file system: it must never hold a thread of the global pool, which the
// editor's drawing waits on. The thread ends with the work.
template <typename Work> auto runApart(Work work) -> QFuture<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThread *thread = QThread::create([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return future;
}

struct Saved
{
    int error = 0; // errno of the failure, 0 when the file was written
    QString problem; // the failure in words ("No space left on device")
    [[nodiscard]] bool ok() const { return error == 0; }
};

struct SaveOptions
{
    // Of a new file, before the umask; a replaced file keeps its own.
    int permissions = 0666;
    // Whether an existing file may be replaced; without it an existing name fails with EEXIST,
    // decided atomically (two writers of one new name: one wins, the other is told).
    bool replace = true;
};

// Writes `bytes` as the file `path`: to a temporary file in the same folder, flushed to disk, then
// renamed onto the name, so that the name holds either the old contents or all of the new ones,
// never a part. Only a regular file (or a link to one) is replaced; a device, named pipe, folder
// or socket under that name is left alone and refused.
[[nodiscard]] Saved saveFile(
    const QString &path, const QByteArray &bytes, SaveOptions options = {});

} // namespace Render
