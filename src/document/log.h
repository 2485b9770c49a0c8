#pragma once

#include <QLoggingCategory>

// The document library's messages ("vimbrel.document"): failures and fallbacks that change nothing
// the user sees at once. Debug messages are off unless asked for with QT_LOGGING_RULES.
inline const QLoggingCategory &lcDocument()
{
    static const QLoggingCategory category("vimbrel.document", QtInfoMsg);
    return category;
}
