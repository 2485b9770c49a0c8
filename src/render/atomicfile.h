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

} // namespace Render
