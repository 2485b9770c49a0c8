#include "render/picturefile.h"

#include "render/atomicfile.h"
#include "render/codec.h"

#include <QBuffer>
#include <QCoreApplication>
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
    return QCoreApplication::translate("PictureFile", "Not a regular file");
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
    const auto tooLarge
        = QCoreApplication::translate("PictureFile", "Larger than %1 MB").arg(limit >> 20);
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
        return { std::nullopt, QCoreApplication::translate("PictureFile", "Not a picture file") };
    if (const auto header = pictureHeader(bytes); header && header->size.isValid()
        && qint64(header->size.width()) * header->size.height() > largestPicturePixels)
        return { std::nullopt,
            QCoreApplication::translate("PictureFile", "The picture is too large to open") };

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
        return { std::nullopt, QCoreApplication::translate("PictureFile", "The file is empty") };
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
    return writeFileAtomically(path, bytes, options);
}
