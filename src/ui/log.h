#pragma once

#include <QLoggingCategory>

// The ui library's messages ("vimbrel.ui"): failures and fallbacks that change nothing the
// user sees at once. Debug messages are off unless asked for with QT_LOGGING_RULES.
inline const QLoggingCategory &lcUi()
{
    static const QLoggingCategory category("vimbrel.ui", QtInfoMsg);
    return category;
}
