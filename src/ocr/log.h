#pragma once

#include <QLoggingCategory>

// The ocr library's messages ("vimbrel.ocr"): failures and fallbacks that change nothing the
// user sees at once. Debug messages are off unless asked for with QT_LOGGING_RULES.
inline const QLoggingCategory &lcOcr()
{
    static const QLoggingCategory category("vimbrel.ocr", QtInfoMsg);
    return category;
}
