#pragma once

#include <QLoggingCategory>

// The store library's messages ("vimbrel.store"): failures and fallbacks that change nothing the
// user sees at once. Debug messages are off unless asked for with QT_LOGGING_RULES.
inline const QLoggingCategory &lcStore()
{
    static const QLoggingCategory category("vimbrel.store", QtInfoMsg);
    return category;
}
