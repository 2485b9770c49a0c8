#pragma once

#include <QLoggingCategory>

// The capture library's messages ("vimbrel.capture"): failures and fallbacks that change nothing
// the user sees at once. Debug messages are off unless asked for with QT_LOGGING_RULES.
inline const QLoggingCategory &lcCapture()
{
    static const QLoggingCategory category("vimbrel.capture", QtInfoMsg);
    return category;
}
