#pragma once

#include <QString>

#include <optional>

enum class CaptureKind {
    area, // a rectangle dragged out on a frozen picture of the screen under the pointer
    window, // the frontmost ordinary window of another application
    screen, // the whole screen under the pointer
};

// The failures that the grabbing functions report themselves.
enum class CaptureError {
    noDisplay,
    noWindow,
    notAllowed, // the desktop or the user refused the picture
    cancelled, // the user cancelled the desktop's own dialog; ends silently
};

// The sentence the failure alert shows for `error`.
[[nodiscard]] QString errorDescription(CaptureError error);

// Why a grab came back without a picture: one of our own failures, or the desktop's reason in
// its own words.
struct CaptureFailure
{
    std::optional<CaptureError> error; // absent: `reason` holds the desktop's words
    QString reason;

    [[nodiscard]] QString description() const { return error ? errorDescription(*error) : reason; }
    bool operator==(const CaptureFailure &) const = default;
};
