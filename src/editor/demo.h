#pragma once

#include "document/mark.h"

#include <QImage>

#include <vector>

// A ready-made example: an order-summary page and eight marks on it, one per common tool.
namespace Demo {

// The page drawn at `width` x `height` pixels (sRGB). Only the background and the header band
// follow the size; the texts and the button keep their places, laid out for 1600 x 1000.
[[nodiscard]] QImage sample(int width, int height);

// The eight demo marks, each with a fresh id.
[[nodiscard]] std::vector<Mark> marks();

} // namespace Demo
