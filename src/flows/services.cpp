/*
 * Activates the application before asking for the editor window.
 */
#include "flows/services.h"

#include "platform/desktop.h"

void Services::openEditor() const
{
    desktop.activate();
    // Calling an empty std::function would throw.
    if (showEditor)
        showEditor();
}
