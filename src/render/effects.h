#pragma once

#include <QImage>

#include <optional>

// The picture effects behind the blur and pixelate tools. Each takes a piece of a picture and
// gives a bitmap of the same size (Surface::format, the piece's working colour space). Pure
// functions, safe on any thread.
namespace Effects {

// Gaussian blur with a standard deviation of max(0.25 × height, 6) pixels; the border pixels
// repeat outwards, so edges neither fade nor darken. Nothing for an empty picture or when the
// memory cannot be had.
[[nodiscard]] std::optional<QImage> blurred(const QImage &image);

// Block averages: at most three rows of roughly square blocks (at least 12 pixels high once the
// piece is 12 high), each the truncated mean of its premultiplied pixels. Nothing for an empty
// picture or when the memory cannot be had.
[[nodiscard]] std::optional<QImage> pixelated(const QImage &image);

// Gaussian blur with standard deviation `sigma` pixels and repeating edges, at a cost per pixel
// that does not grow with sigma (wide blurs run on a reduced grid and are interpolated back).
// A sigma that is not positive gives the picture unchanged (as a bitmap); sigma above 10⁶ acts as
// 10⁶. Nothing for an empty picture or when the memory cannot be had.
[[nodiscard]] std::optional<QImage> gaussian(const QImage &image, double sigma);

} // namespace Effects
