#pragma once

#include "render/codec.h"

#include <QString>

#include <optional>

class QWidget;

// The file dialogs of the editor, with the one folder they remember between them: the folder of
// the last picture opened or saved (kept across restarts), else the Pictures folder, else home.
namespace FileDialogs {

// Asks for one picture file to open; its path, or nothing when the user cancels.
[[nodiscard]] std::optional<QString> askForPicture(QWidget *parent);
// Asks where to save a picture of `type`, proposing `proposedName`; the chosen path, or nothing
// when the user cancels.
[[nodiscard]] std::optional<QString> askWhereToSave(
    QWidget *parent, const QString &proposedName, Render::ImageType type);

// The folder the dialogs open in; an existing one.
[[nodiscard]] QString startFolder();
// Remembers the folder of `path` for the next dialog.
void remember(const QString &path);

} // namespace FileDialogs
