#pragma once

#include "render/picturefile.h"

#include <QByteArray>
#include <QString>

namespace Render {

// Writes `bytes` as the file `path` so that the name holds either the old contents or all of the
// new ones, never a part, and a kill in the middle leaves nothing behind: the bytes go to an
// unnamed file in the same folder (O_TMPFILE), flushed to disk, which is then given the name
// (linkat). On a file system without unnamed files they go to a hidden temporary file beside the
// target (".<name>.<random>.part") that is renamed onto the name. Only a regular file (or a link
// to one) is replaced; a device, named pipe, folder or socket under that name is left alone and
// refused. Without `options.replace` an existing name fails with EEXIST, decided atomically.
[[nodiscard]] Saved writeFileAtomically(
    const QString &path, const QByteArray &bytes, SaveOptions options = {});

// A file name's bytes as a string and back, losing nothing: a Linux file name is any bytes, and
// the usual UTF-8 decoding turns the bytes that are not UTF-8 into U+FFFD, so that the name no
// longer finds its file. Each such byte is kept as a lone surrogate (U+DC80 to U+DCFF), which no
// UTF-8 name gives; valid UTF-8 reads as usual. encodeFileName(decodeFileName(b)) == b for any
// bytes b, and encodeFileName(s) == QFile::encodeName(s) for any string without lone surrogates.
[[nodiscard]] QString decodeFileName(const QByteArray &bytes);
[[nodiscard]] QByteArray encodeFileName(const QString &name);
// Whether Qt's own file functions, which go through QFile::encodeName, find the file `name`.
[[nodiscard]] bool qtCanSpell(const QString &name);

} // namespace Render
