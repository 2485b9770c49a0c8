#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QObject;

// Calls to the freedesktop desktop portal (org.freedesktop.portal.Desktop on the session bus).
namespace Platform::Portal {

inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");

// How a portal request ended.
struct Response
{
    enum class Status {
        success, // code 0: `results` holds the answer
        cancelled, // code 1: the user or the desktop's policy said no
        failed, // code 2 or any other code: the desktop could not do it
        noAnswer, // no Response within the time allowed (the request was closed)
        callFailed, // the method call itself failed (no portal, no such interface...)
    };
    Status status = Status::failed;
    QVariantMap results;
    QString error; // the D-Bus error's text, for callFailed
};

// Calls `method` of `interface` on the portal with `arguments` followed by `options`, for a
// method that answers with the object path of an org.freedesktop.portal.Request, and waits
// for that request's Response signal. The handle is predicted from our unique bus name and a
// fresh handle_token and watched before the call is made, so that a fast answer is never lost.
// `done` is called exactly once, from the event loop, unless `context` is destroyed first (the
// request is then closed).
void request(const QDBusConnection &bus, const QString &interface, const QString &method,
    const QVariantList &arguments, QVariantMap options, int timeoutMs, QObject *context,
    std::function<void(Response)> done);

// A fresh token for handle_token and session_handle_token: unique within this process and
// a valid object path element.
[[nodiscard]] QString newToken();

// Our unique bus name as the portal puts it into request and session paths (":1.42" → "1_42").
[[nodiscard]] QString senderPart(const QDBusConnection &bus);

// Reads the `version` property of `interface` on the portal; 0 when the portal does not
// offer that interface. Blocks for at most `timeoutMs`.
[[nodiscard]] uint interfaceVersion(
    const QDBusConnection &bus, const QString &interface, int timeoutMs);
// Reads an unsigned property of `interface`; `fallback` when it cannot be read.
[[nodiscard]] uint unsignedProperty(const QDBusConnection &bus, const QString &interface,
    const QString &name, uint fallback, int timeoutMs);

} // namespace Platform::Portal
