#pragma once

#include "capture/capturekind.h"

#include <functional>

namespace Platform {
class Desktop;
class Grabber;
} // namespace Platform

// The driver of every capture. A namespace with a little static state; everything in it
// belongs to the main thread.
namespace CaptureFlow {

// Starts a capture of `kind` and returns at once; a capture that arrives while another is
// running is dropped.
void run(CaptureKind kind);
// Whether a capture is running (from run() accepting it until its last step, alert included).
[[nodiscard]] bool capturing();

// Asks the desktop for leave to see the screen the first time; later explains in an alert how to
// grant it, offering to open the settings or to quit and reopen.
void askForScreenRecording();
// Starts a new instance of the application and quits this one; an alert when that fails.
void relaunch();

// The desktop services every capture function uses. Set once at start-up, before the first
// capture; they must outlive every capture. Until then captures fail with noDisplay.
void use(Platform::Desktop *desktop, Platform::Grabber *grabber);
[[nodiscard]] Platform::Desktop *desktop();
[[nodiscard]] Platform::Grabber *grabber();

// The editor window's title, by which openEditor() finds it.
inline constexpr char16_t editorTitle[] = u"Vimbrel";

// Opens the editor window when none exists; set by whoever can make one (the tray icon),
// replaced on each set. Used by openEditor() as the last resort.
inline std::function<void()> openWindow;

// Brings the editor window to the front, opening it if needed.
void openEditor();

} // namespace CaptureFlow
