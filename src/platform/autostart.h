#pragma once

#include <QString>

#include <optional>

// Starting Vimbrel when the user logs in, through an XDG autostart entry
// (~/.config/autostart/vimbrel.desktop, or under $XDG_CONFIG_HOME). Main thread.
namespace Autostart {

// The entry's path.
[[nodiscard]] QString entryPath();
// Whether the entry is there and not marked hidden.
[[nodiscard]] bool enabled();
// Writes the entry starting `program` (an absolute path), or removes it. The reason when that
// failed, nothing when done.
std::optional<QString> setEnabled(bool on, const QString &program);
// `program` as the Exec key of a desktop entry wants it: quoted when it holds anything but
// plain path characters.
[[nodiscard]] QString execValue(const QString &program);

} // namespace Autostart
