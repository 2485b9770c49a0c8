#pragma once

#include <QLoggingCategory>

// The flows library's messages ("vimbrel.flows"): failures and fallbacks that change nothing the
// user sees at once. Debug messages are off unless asked for with QT_LOGGING_RULES.
inline const QLoggingCategory &lcFlows()
{
    static const QLoggingCategory category("vimbrel.flows", QtInfoMsg);
    return category;
}
