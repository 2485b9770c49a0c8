#include "render/atomicfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QStringView>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

QString describe(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

Render::Saved failed(int error)
{
    return { error, describe(error) };
}

// Closes a descriptor when it goes out of scope.
struct Descriptor
{
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int d)
        : fd(d)
    { }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }
    int reset()
    {
        const int result = fd >= 0 ? ::close(fd) : 0;
        fd = -1;
        return result;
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

// A hidden name beside `base` in `folder` for a file on its way to that name.
QByteArray temporaryName(const QByteArray &folder, const QByteArray &base)
{
    return folder + "/." + base + "."
        + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
}

// Gives the unnamed file `fd` the name `name`; errno on failure.
int linkUnnamed(int fd, const QByteArray &name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    if (error == EEXIST)
        return error;
    // Without /proc: the same by the descriptor, which needs more privilege.
    if (::linkat(fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0)
        return 0;
    return errno == EEXIST ? EEXIST : error;
}

// Writes, flushes and names an unnamed file in `folder`. Nothing (no error) when the file system
// cannot make one, so that the caller falls back on a named temporary file.
std::optional<Render::Saved> writeUnnamed(const QByteArray &folder, const QByteArray &name,
    const QByteArray &base, const QByteArray &bytes, Render::SaveOptions options,
    const struct stat *existing)
{
    Descriptor file(
        ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_t(options.permissions)));
    if (file.fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return std::nullopt;
        return failed(errno);
    }
    if (existing && ::fchmod(file.fd, existing->st_mode & 07777) != 0)
        return failed(errno);
    if (!writeAll(file.fd, bytes.constData(), bytes.size()) || ::fsync(file.fd) != 0)
        return failed(errno);

    if (!options.replace) {
        const int error = linkUnnamed(file.fd, name);
        if (error == 0 || error == EEXIST)
            return error == 0 ? Render::Saved {} : failed(error);
        return std::nullopt; // cannot be named here: the fallback may do better
    }
    // A link cannot replace a name: the file gets a hidden one for the instant of the rename.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray temporary = temporaryName(folder, base);
        const int error = linkUnnamed(file.fd, temporary);
        if (error == EEXIST)
            continue;
        if (error != 0)
            return std::nullopt;
        if (::rename(temporary.constData(), name.constData()) != 0) {
            const int renameError = errno;
            ::unlink(temporary.constData());
            return failed(renameError);
        }
        return Render::Saved {};
    }
    return failed(EEXIST);
}

// The same through a hidden temporary file beside the target, renamed (or linked) onto it.
Render::Saved writeNamed(const QByteArray &folder, const QByteArray &name, const QByteArray &base,
    const QByteArray &bytes, Render::SaveOptions options, const struct stat *existing)
{
    QByteArray temporary;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        temporary = temporaryName(folder, base);
        file.fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
            mode_t(options.permissions));
        if (file.fd < 0 && errno != EEXIST)
            return failed(errno);
    }
    if (file.fd < 0)
        return failed(EEXIST);

    const auto abandon = [&](int error) {
        file.reset();
        ::unlink(temporary.constData());
        return failed(error);
    };
    if (existing && ::fchmod(file.fd, existing->st_mode & 07777) != 0)
        return abandon(errno);
    if (!writeAll(file.fd, bytes.constData(), bytes.size()) || ::fsync(file.fd) != 0)
        return abandon(errno);
    if (file.reset() != 0)
        return abandon(errno);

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
    return error == 0 ? Render::Saved {} : failed(error);
}

} // namespace

Render::Saved Render::writeFileAtomically(
    const QString &path, const QByteArray &bytes, SaveOptions options)
{
    QByteArray name = encodeFileName(path);
    if (name.isEmpty())
        return failed(ENOENT);
    // A link is followed, so that the file it points to is replaced rather than the link.
    struct stat existing;
    bool exists = ::lstat(name.constData(), &existing) == 0;
    if (exists && S_ISLNK(existing.st_mode)) {
        char *real = ::realpath(name.constData(), nullptr);
        if (!real)
            return failed(ENOENT);
        name = QByteArray(real);
        ::free(real);
        exists = ::lstat(name.constData(), &existing) == 0;
    }
    if (!exists && errno != ENOENT)
        return failed(errno);
    if (exists && !S_ISREG(existing.st_mode)) {
        return Saved { EEXIST,
            S_ISDIR(existing.st_mode)
                ? describe(EISDIR)
                : QCoreApplication::translate("PictureFile", "Not a regular file") };
    }
    if (exists && !options.replace)
        return failed(EEXIST);

    // Split by hand: the name's bytes need not be UTF-8.
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder
        = slash < 0 ? QByteArray(".") : (slash == 0 ? QByteArray("/") : name.left(slash));
    const QByteArray base = name.mid(slash + 1);
    if (base.isEmpty())
        return failed(EISDIR);
    const struct stat *keep = exists ? &existing : nullptr;
    if (auto saved = writeUnnamed(folder, name, base, bytes, options, keep))
        return *saved;
    return writeNamed(folder, name, base, bytes, options, keep);
}

QString Render::decodeFileName(const QByteArray &bytes)
{
    QString name;
    name.reserve(bytes.size());
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            name.append(QChar(c));
            ++i;
            continue;
        }
        // The length of a well-formed sequence led by c, and the least code point it may give.
        const int length = c >= 0xc2 && c <= 0xdf ? 2
            : c >= 0xe0 && c <= 0xef              ? 3
            : c >= 0xf0 && c <= 0xf4              ? 4
                                                  : 0;
        char32_t code = length == 2 ? c & 0x1f : length == 3 ? c & 0x0f : c & 0x07;
        bool ok = length > 0 && i + length <= n;
        for (int k = 1; ok && k < length; ++k) {
            ok = (b[i + k] & 0xc0) == 0x80;
            code = (code << 6) | (b[i + k] & 0x3f);
        }
        const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
        ok = ok && code >= least && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
        if (!ok) {
            name.append(QChar(char16_t(0xdc00 + c)));
            ++i;
            continue;
        }
        name.append(QString::fromUcs4(&code, 1));
        i += length;
    }
    return name;
}

QByteArray Render::encodeFileName(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    const qsizetype n = name.size();
    qsizetype run = 0; // start of the text since the last kept byte
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = name[i].unicode();
        const bool lone = c >= 0xdc80 && c <= 0xdcff && !(i > 0 && name[i - 1].isHighSurrogate());
        if (!lone)
            continue;
        bytes += QStringView(name).mid(run, i - run).toUtf8();
        bytes += char(c - 0xdc00);
        run = i + 1;
    }
    bytes += QStringView(name).mid(run).toUtf8();
    return bytes;
}

bool Render::qtCanSpell(const QString &name)
{
    return QFile::encodeName(name) == encodeFileName(name);
}
