#pragma once

#include <QIcon>
#include <QSize>
#include <QString>

// Icons for the symbol names the editor uses ("arrow.up.right", "trash", ...): the desktop's
// icon theme where it has a matching freedesktop name, otherwise a small line drawing of our own
// in the palette's text colour, sharp at any size.
namespace Symbols {

[[nodiscard]] QIcon icon(const QString &symbol);

// The size of the symbols on the editor's tool row and bottom bar, which draw their buttons alike.
inline constexpr QSize buttonSize(20, 20);

// Our own drawing of `symbol`, whatever the theme holds; a plain frame for an unknown name.
[[nodiscard]] QIcon drawn(const QString &symbol);

} // namespace Symbols
