/*
 * Maps each capture failure to a translated sentence, with cancellation giving an empty string.
 */
#include "capture/capturekind.h"

#include <QCoreApplication>

QString errorDescription(CaptureError error)
{
    switch (error) {
    case CaptureError::noDisplay:
        return QCoreApplication::translate("CaptureError", "No screen was found to capture.");
    case CaptureError::noWindow:
        return QCoreApplication::translate(
            "CaptureError", "No window was found in front to capture.");
    case CaptureError::cancelled:
        return {};
    case CaptureError::notAllowed:
        return QCoreApplication::translate("CaptureError",
            "Vimbrel was not allowed to take a screenshot. You can allow it in your desktop's "
            "privacy settings.");
    }
    // Reached only by a value that is none of the enumerators, since each case above returns.
    return {};
}
