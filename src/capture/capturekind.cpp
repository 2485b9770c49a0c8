#include "capture/capturekind.h"

QString errorDescription(CaptureError error)
{
    switch (error) {
    case CaptureError::noDisplay:
        return QStringLiteral("No screen was found to capture.");
    case CaptureError::noWindow:
        return QStringLiteral("No window was found in front to capture.");
    case CaptureError::cancelled:
        return {};
    case CaptureError::notAllowed:
        return QStringLiteral("Vimbrel was not allowed to take a screenshot. You can allow it in "
                              "your desktop's privacy settings.");
    }
    return {};
}
