#include "capture/flow.h"
#include "platform/desktop.h"

#include <QWindow>

namespace CaptureFlow {

namespace {
Platform::Desktop *theDesktop = nullptr;
Platform::Grabber *theGrabber = nullptr;

// A window that can be the application's main one: a normal window that takes the focus
// (not a panel, tool window, popup or dialog).
bool canBecomeMain(const QWindow &window)
{
    return window.type() == Qt::Window && !window.flags().testFlag(Qt::WindowDoesNotAcceptFocus);
}
} // namespace

void use(Platform::Desktop *desktop, Platform::Grabber *grabber)
{
    theDesktop = desktop;
    theGrabber = grabber;
}

Platform::Desktop *desktop()
{
    return theDesktop;
}

Platform::Grabber *grabber()
{
    return theGrabber;
}

void openEditor()
{
    if (theDesktop) {
        theDesktop->activate();
        for (QWindow *window : theDesktop->windows()) {
            if (window->title() == QStringView(editorTitle) && canBecomeMain(*window)) {
                theDesktop->present(*window);
                return;
            }
        }
    }
    if (openWindow)
        openWindow();
}

} // namespace CaptureFlow
