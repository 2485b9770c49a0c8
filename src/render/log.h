#pragma once

#include <QLoggingCategory>

// The render library's own messages ("vimbrel.render"), and the messages of the picture libraries
// it reads files with, which are routed here rather than printed.
Q_DECLARE_LOGGING_CATEGORY(lcRender)

namespace Render {

// From the first call on, the text that Qt's image plugins and the libraries behind them print
// about a file ("TIFFFetchNormalTag...", "qt.gui.imageio: ...") is logged as debug messages of
// lcRender instead of going to the previous message handler (stderr), each prefixed with its own
// category; libtiff is given handlers of its own that do the same. (libpng, which Qt's PNG plugin
// lets print to stderr itself, is never handed outside bytes through Qt: see decodePicture.) Other
// messages pass unchanged to the handler that was in place. Called again after another handler was
// installed, it goes back on top of that one. Any thread.
void routeLibraryMessages();

} // namespace Render
