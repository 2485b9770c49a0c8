#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// Sends the user to the feature-request mail: the desktop's mail program when one is set for
// mailto links, else a small window that shows the address, selectable, with a button that
// copies it. Main thread.
namespace FeatureRequest {

// Opens `link` with `open` when the desktop has a mail program for it and `open` succeeds;
// otherwise shows `address`. Returns at once; the check for a mail program runs in the
// background.
void send(const QUrl &link, const QString &address, std::function<bool(const QUrl &)> open);

// The window that shows `address` (made hidden, deleted when closed).
[[nodiscard]] QWidget *addressWindow(const QString &address);

} // namespace FeatureRequest
