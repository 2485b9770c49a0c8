#pragma once

#include <QLoggingCategory>

// The app library's messages ("vimbrel.app"): failures and fallbacks that change nothing the
// user sees at once. Debug messages are off unless asked for with QT_LOGGING_RULES.
inline const QLoggingCategory &lcApp()
{
    static const QLoggingCategory category("vimbrel.app", QtInfoMsg);
    return category;
}
