#pragma once

#include <QFont>

namespace Caption {

// The small font of labels and captions: the application font at about three quarters of
// its size.
[[nodiscard]] QFont font();

} // namespace Caption
