#include "render/picturefile.h"

#include "render/codec.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

QString describe(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

QString notRegular(mode_t mode)
{
    if (S_ISDIR(mode))
        return describe(EISDIR);
    return QStringLiteral("Not a regular file");
}

// Closes a descriptor when it goes out of scope.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, qint64(1) << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Reads up to `count` bytes from the start of `fd` into `bytes`; false on a read error.
bool readHead(int fd, QByteArray &bytes, qint64 count)
{
    bytes.resize(qsizetype(count));
    qint64 filled = 0;
    while (filled < count) {
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(count - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        filled += n;
    }
    bytes.resize(qsizetype(filled));
    return true;
}

} // namespace

bool Render::startsAsPicture(const QByteArray &head)
{
    if (head.isEmpty())
        return false;
    prepareReaders();
    if (const auto header = pictureHeader(head))
        return true;
    // Every other format the plugins know, by the same test they use on a whole file.
    QBuffer buffer;
    buffer.setData(head);
    buffer.open(QIODevice::ReadOnly);
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

Render::FileBytes Render::readRegularFile(const QString &path, qint64 limit)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return { std::nullopt, describe(ENOENT) };
    struct stat before;
    if (::stat(name.constData(), &before) != 0)
        return { std::nullopt, describe(errno) };
    if (!S_ISREG(before.st_mode))
        return { std::nullopt, notRegular(before.st_mode) };
    const auto tooLarge = QStringLiteral("Larger than %1 MB").arg(limit >> 20);
    if (before.st_size > limit)
        return { std::nullopt, tooLarge };

    // O_NONBLOCK: should the name turn into a named pipe after the check, opening it does not
    // wait for a writer, and the check below refuses it.
    Descriptor file { ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) };
    if (file.fd < 0)
        return { std::nullopt, describe(errno) };
    struct stat opened;
    if (::fstat(file.fd, &opened) != 0)
        return { std::nullopt, describe(errno) };
    if (!S_ISREG(opened.st_mode))
        return { std::nullopt, notRegular(opened.st_mode) };
    if (opened.st_size > limit)
        return { std::nullopt, tooLarge };

    // The start first: a file that is no picture, or declares one over the pixel limit, is
    // refused without reading the rest.
    QByteArray bytes;
    if (!readHead(file.fd, bytes, pictureHead))
        return { std::nullopt, describe(errno) };
    if (!bytes.isEmpty() && !startsAsPicture(bytes))
        return { std::nullopt, QStringLiteral("Not a picture file") };
    if (const auto header = pictureHeader(bytes); header && header->size.isValid()
        && qint64(header->size.width()) * header->size.height() > largestPicturePixels)
        return { std::nullopt, QStringLiteral("The picture is too large to open") };

    // Read up to one byte past the limit to notice a file that grew meanwhile.
    qint64 filled = bytes.size();
    bytes.resize(std::max<qint64>(qint64(opened.st_size) + 1, filled + 1));
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > limit)
                return { std::nullopt, tooLarge };
            bytes.resize(std::min<qint64>(filled * 2 + 4096, limit + 1));
        }
        const ssize_t n = ::read(file.fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return { std::nullopt, describe(errno) };
        }
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > limit)
        return { std::nullopt, tooLarge };
    bytes.resize(filled);
    return { std::move(bytes), QString() };
}

Render::PictureRead Render::readPicture(const QString &path, const std::atomic_bool *stop)
{
    FileBytes file = readRegularFile(path);
    if (!file.bytes)
        return { std::nullopt, file.problem };
    if (file.bytes->isEmpty())
        return { std::nullopt, QStringLiteral("The file is empty") };
    DecodeLimits limits;
    limits.stop = stop;
    Decoded decoded = decodePicture(*file.bytes, {}, limits);
    if (!decoded.image)
        return { std::nullopt, decoded.reason() };
    return { OpenedPicture { std::move(*decoded.image), pointWidth(*file.bytes), decoded.cutShort },
        decoded.reason() };
}

Render::Saved Render::saveFile(const QString &path, const QByteArray &bytes, SaveOptions options)
{
    const auto failed = [](int error) { return Saved { error, describe(error) }; };
    QString target = path;
    if (target.isEmpty())
        return failed(ENOENT);
    // A link is followed, so that the file it points to is replaced rather than the link.
    const QFileInfo info(path);
    if (info.isSymLink()) {
        target = info.canonicalFilePath();
        if (target.isEmpty())
            return failed(ENOENT);
    }
    const QByteArray name = QFile::encodeName(target);
    struct stat existing;
    const bool exists = ::lstat(name.constData(), &existing) == 0;
    if (!exists && errno != ENOENT)
        return failed(errno);
    if (exists && !S_ISREG(existing.st_mode))
        return Saved { EEXIST, notRegular(existing.st_mode) };
    if (exists && !options.replace)
        return failed(EEXIST);

    const QFileInfo targetInfo(target);
    const QByteArray folder = QFile::encodeName(targetInfo.absolutePath());
    const QByteArray base = QFile::encodeName(targetInfo.fileName());
    QByteArray temporary;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        temporary = folder + "/." + base + "."
            + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
        file.fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
            mode_t(options.permissions));
        if (file.fd < 0 && errno != EEXIST)
            return failed(errno);
    }
    if (file.fd < 0)
        return failed(EEXIST);

    const auto abandon = [&](int error) {
        ::close(file.fd);
        file.fd = -1;
        ::unlink(temporary.constData());
        return failed(error);
    };
    if (exists && ::fchmod(file.fd, existing.st_mode & 07777) != 0)
        return abandon(errno);
    if (!writeAll(file.fd, bytes.constData(), bytes.size()) || ::fsync(file.fd) != 0)
        return abandon(errno);
    const int closed = ::close(file.fd);
    file.fd = -1;
    if (closed != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return failed(error);
    }

    int result = 0;
    if (options.replace) {
        result = ::rename(temporary.constData(), name.constData());
    } else {
        result = ::renameat2(
            AT_FDCWD, temporary.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: a hard link fails the same way on an
            // existing name.
            result = ::link(temporary.constData(), name.constData());
        }
    }
    const int error = result == 0 ? 0 : errno;
    if (error != 0 || !options.replace)
        ::unlink(temporary.constData());
    return error == 0 ? Saved {} : failed(error);
}
