#pragma once

class EditorModel;
class EditorView;
class QWidget;

// What the editor remembers across restarts, in the settings file (QSettings, in the XDG config
// folder): always the editor window's size and place; and, when the user turns it on in
// Settings ("Remember tool, colour, size, format and background", off by default), the chosen
// tool, colour, line size, output format and background.
namespace Choices {

// Whether the user asked for the choices to be remembered.
[[nodiscard]] bool remembering();
void setRemembering(bool on);

// Writes the choices of `model` and `view` down now (when remembering is turned on).
void write(const EditorModel &model, const EditorView &view);

// Puts the remembered choices (if remembering) into `model` and `view`, then keeps writing them
// down as they change for as long as `view` lives.
void follow(EditorModel &model, EditorView &view);

// Restores `window`'s remembered size and place, and writes them down whenever the window is
// hidden or closed.
void followWindow(QWidget &window);

} // namespace Choices
