#pragma once

#include <QLoggingCategory>

// The stitch library's messages ("vimbrel.stitch"): failures and fallbacks that change nothing the
// user sees at once. Debug messages are off unless asked for with QT_LOGGING_RULES.
inline const QLoggingCategory &lcStitch()
{
    static const QLoggingCategory category("vimbrel.stitch", QtInfoMsg);
    return category;
}
