#pragma once

#include <QImage>

namespace BenchContent {

// A 2880 x 1800 screen of busy real content, the same on every run: a browser-like window of
// licence text in two columns with a header bar, a code panel and a photograph-like picture
// (fractal noise with soft colour), under a dark sidebar. Flat colour compresses far better
// than what people capture; this does not.
[[nodiscard]] QImage screen(int width = 2880, int height = 1800);

} // namespace BenchContent
