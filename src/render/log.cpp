#include "render/log.h"

#include <QByteArrayView>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>

// Debug messages (the libraries' text among them) are off unless asked for with QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(lcRender, "vimbrel.render", QtInfoMsg)

namespace {

std::atomic<QtMessageHandler> previous { nullptr };

bool fromPictureLibrary(const QMessageLogContext &context, const QString &message)
{
    const QByteArrayView category(context.category ? context.category : "");
    // qt.gui.icc: what QColorSpace finds wrong in a profile a file carries.
    if (category.startsWith("qt.gui.imageio") || category.startsWith("qt.imageformats")
        || category.startsWith("qt.gui.icc"))
        return true;
    if (category != "default")
        return false;
    // Plugins that print through qWarning() without a category of their own.
    static const char *const prefixes[] = { "libpng", "TIFF", "JPEG", "Corrupt JPEG",
        "Premature end of JPEG", "QImageIOHandler", "QImageReader", "QImage::", "MNG", "libmng",
        "QGifHandler", "QIcoHandler", "QTgaHandler", "WebP", "QWebp", "QTiffHandler" };
    for (const char *prefix : prefixes)
        if (message.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg && fromPictureLibrary(context, message)) {
        qCDebug(lcRender).noquote() << (context.category ? context.category : "") << message;
        return;
    }
    if (const QtMessageHandler next = previous.load())
        next(type, context, message);
}

// libtiff prints its errors and warnings straight to stderr unless given handlers, and Qt's TIFF
// plugin gives none for reading. Its handlers are process-wide: set here on the same shared
// library the plugin uses, found at run time so that building needs no libtiff headers.
using TiffHandler = void (*)(const char *, const char *, va_list);

void onTiffMessage(const char *module, const char *format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    qCDebug(lcRender).noquote() << "libtiff" << (module ? module : "") << text;
}

void routeTiffMessages()
{
    void *tiff = dlopen("libtiff.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!tiff)
        return; // no TIFF plugin can be using it either
    for (const char *setter : { "TIFFSetErrorHandler", "TIFFSetWarningHandler" }) {
        using Setter = TiffHandler (*)(TiffHandler);
        if (auto set = reinterpret_cast<Setter>(dlsym(tiff, setter)))
            set(onTiffMessage);
    }
    // The library stays loaded: its handlers point here.
}

} // namespace

void Render::routeLibraryMessages()
{
    static std::once_flag tiff;
    std::call_once(tiff, routeTiffMessages);
    static std::mutex lock;
    const std::lock_guard guard(lock);
    // Put back on top when another handler was installed since; the one in place before (Qt's
    // own when none was) still takes every other message, our own category's included.
    const QtMessageHandler before = qInstallMessageHandler(handle);
    if (before != handle)
        previous = before;
}
