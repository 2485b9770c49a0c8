#pragma once

#include "platform/systemdesktop.h"

// The system's desktop services with alerts as message boxes. Needs a QApplication.
class WidgetsDesktop final : public Platform::SystemDesktop
{
    Q_OBJECT
public:
    using SystemDesktop::SystemDesktop;

    Platform::AlertButton alert(const Platform::Alert &alert) override;
};
