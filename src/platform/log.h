#pragma once

#include <QLoggingCategory>

// The platform library's messages ("vimbrel.platform"): failures and fallbacks that change nothing
// the user sees at once. Debug messages are off unless asked for with QT_LOGGING_RULES.
inline const QLoggingCategory &lcPlatform()
{
    static const QLoggingCategory category("vimbrel.platform", QtInfoMsg);
    return category;
}

// The desktop portals (sub-folder portal/): requests, answers and what is used instead.
inline const QLoggingCategory &lcPortal()
{
    static const QLoggingCategory category("vimbrel.portal", QtInfoMsg);
    return category;
}
