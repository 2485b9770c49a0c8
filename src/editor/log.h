#pragma once

#include <QLoggingCategory>

// The editor library's messages ("vimbrel.editor"): failures and fallbacks that change nothing the
// user sees at once. Debug messages are off unless asked for with QT_LOGGING_RULES.
inline const QLoggingCategory &lcEditor()
{
    static const QLoggingCategory category("vimbrel.editor", QtInfoMsg);
    return category;
}
