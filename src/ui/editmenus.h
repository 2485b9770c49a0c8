#pragma once

class EditorView;
class QMainWindow;

namespace EditMenus {

// Adds the Edit menu (Undo, Redo, Copy, Paste, Select all marks, Delete) and the View menu (the
// zoom) of `view` to the menu bar of `window`, before its Help menu when it has one.
void install(QMainWindow &window, EditorView &view);

} // namespace EditMenus
