#pragma once

#include "platform/systemdesktop.h"

namespace Platform {

// SystemDesktop with alerts as message boxes. Needs a QApplication.
class WidgetsDesktop final : public SystemDesktop
{
    Q_OBJECT
public:
    using SystemDesktop::SystemDesktop;

    AlertButton alert(const Alert &alert) override;
};

} // namespace Platform
