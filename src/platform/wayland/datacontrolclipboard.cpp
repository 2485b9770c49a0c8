#include "platform/wayland/datacontrolclipboard.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>

namespace Platform {

namespace {

// What a program may ask for plain text by, beside the formats the data names itself.
const QStringList textTypes { QStringLiteral("text/plain;charset=utf-8"),
    QStringLiteral("text/plain"), QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"),
    QStringLiteral("TEXT") };

} // namespace

void writeDetached(int fd, QByteArray bytes)
{
    std::thread([fd, bytes = std::move(bytes)] {
        // A reader that goes away ends this write with EPIPE and leaves a SIGPIPE pending on this
        // thread, where it is blocked and then taken back: the rest of the process keeps the
        // default disposition.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        // The reader made the pipe and may have made it non-blocking: a full pipe would then end
        // the paste early. The status flags belong to the pipe's open file, so the reader's end
        // keeps its own.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK))
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        const char *at = bytes.constData();
        qsizetype left = bytes.size();
        bool brokenPipe = false;
        while (left > 0) {
            const ssize_t written = ::write(fd, at, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0 && errno == EAGAIN) {
                // Set non-blocking again behind our back: wait until the reader makes room.
                pollfd ready { fd, POLLOUT, 0 };
                if (::poll(&ready, 1, -1) < 0 && errno != EINTR)
                    break;
                continue;
            }
            if (written < 0 && errno == EPIPE)
                brokenPipe = true;
            if (written <= 0)
                break;
            at += written;
            left -= written;
        }
        ::close(fd);
        if (brokenPipe) {
            const timespec now {};
            while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) { }
        }
    }).detach();
}

struct DataControlClipboard::Connection
{
    wl_display *display = nullptr;
    wl_registry *registry = nullptr;
    wl_seat *seat = nullptr;
    zwlr_data_control_manager_v1 *manager = nullptr;
    zwlr_data_control_device_v1 *device = nullptr;
    // The offer on the clipboard now and its data; null once another program took it over.
    zwlr_data_control_source_v1 *source = nullptr;
    std::unique_ptr<QMimeData> data;
    // Offers the compositor announces for the selections of other programs, which we never read.
    std::vector<zwlr_data_control_offer_v1 *> offers;

    ~Connection()
    {
        dropSource();
        dropOffers();
        if (device)
            zwlr_data_control_device_v1_destroy(device);
        if (manager)
            zwlr_data_control_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
        if (registry)
            wl_registry_destroy(registry);
        if (display) {
            wl_display_flush(display);
            wl_display_disconnect(display);
        }
    }

    void dropSource()
    {
        if (source)
            zwlr_data_control_source_v1_destroy(source);
        source = nullptr;
        data.reset();
    }

    void dropOffers()
    {
        for (zwlr_data_control_offer_v1 *offer : offers)
            zwlr_data_control_offer_v1_destroy(offer);
        offers.clear();
    }

    // The bytes of `mimeType` from the data on the clipboard; empty when it has none.
    QByteArray bytes(const QString &mimeType) const
    {
        if (!data)
            return {};
        if (data->hasFormat(mimeType))
            return data->data(mimeType);
        if (data->hasText() && textTypes.contains(mimeType))
            return data->text().toUtf8();
        return {};
    }

    // Version 1 of each is all we use, whatever the compositor offers; the first of each wins.
    static void global(
        void *self, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
    {
        auto *connection = static_cast<Connection *>(self);
        if (!connection->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
            connection->seat
                = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (!connection->manager
            && std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
            connection->manager = static_cast<zwlr_data_control_manager_v1 *>(
                wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
        }
    }
    static void globalRemove(void *, wl_registry *, uint32_t) { }
    static constexpr wl_registry_listener registryListener { global, globalRemove };

    static void dataOffer(void *self, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *id)
    {
        static_cast<Connection *>(self)->offers.push_back(id);
    }
    // Every offer announced so far has had its selection event: none is needed any more.
    static void selection(void *self, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *)
    {
        static_cast<Connection *>(self)->dropOffers();
    }
    static void finished(void *self, zwlr_data_control_device_v1 *device)
    {
        auto *connection = static_cast<Connection *>(self);
        zwlr_data_control_device_v1_destroy(device);
        connection->device = nullptr;
    }
    static constexpr zwlr_data_control_device_v1_listener deviceListener { dataOffer, selection,
        finished };

    static void send(void *self, zwlr_data_control_source_v1 *source, const char *mimeType, int fd)
    {
        auto *connection = static_cast<Connection *>(self);
        if (source != connection->source) {
            ::close(fd);
            return;
        }
        // Produced here, on the main thread, as a paste under X11 would be; only the write waits
        // on the reader.
        writeDetached(fd, connection->bytes(QString::fromUtf8(mimeType)));
    }
    static void cancelled(void *self, zwlr_data_control_source_v1 *source)
    {
        auto *connection = static_cast<Connection *>(self);
        if (source == connection->source)
            connection->dropSource();
        else
            zwlr_data_control_source_v1_destroy(source);
    }
    static constexpr zwlr_data_control_source_v1_listener sourceListener { send, cancelled };
};

std::unique_ptr<DataControlClipboard> DataControlClipboard::connect()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return nullptr;
    auto connection = std::make_unique<Connection>();
    connection->display = wl_display_connect(nullptr);
    if (!connection->display)
        return nullptr;
    connection->registry = wl_display_get_registry(connection->display);
    wl_registry_add_listener(connection->registry, &Connection::registryListener, connection.get());
    if (wl_display_roundtrip(connection->display) < 0 || !connection->seat || !connection->manager)
        return nullptr;
    connection->device
        = zwlr_data_control_manager_v1_get_data_device(connection->manager, connection->seat);
    zwlr_data_control_device_v1_add_listener(
        connection->device, &Connection::deviceListener, connection.get());
    if (wl_display_roundtrip(connection->display) < 0 || !connection->device)
        return nullptr;
    return std::unique_ptr<DataControlClipboard>(new DataControlClipboard(std::move(connection)));
}

DataControlClipboard::DataControlClipboard(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{
    auto *notifier = new QSocketNotifier(
        wl_display_get_fd(m_connection->display), QSocketNotifier::Read, this);
    QObject::connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        dispatch();
        if (wl_display_get_error(m_connection->display) != 0)
            notifier->setEnabled(false);
    });
}

DataControlClipboard::~DataControlClipboard() = default;

void DataControlClipboard::dispatch()
{
    wl_display *display = m_connection->display;
    if (wl_display_prepare_read(display) == 0) {
        wl_display_read_events(display);
    }
    wl_display_dispatch_pending(display);
    wl_display_flush(display);
}

void DataControlClipboard::setData(std::unique_ptr<QMimeData> data)
{
    Connection &connection = *m_connection;
    if (!data || !connection.device)
        return;
    QStringList types = data->formats();
    if (data->hasText()) {
        for (const QString &type : textTypes) {
            if (!types.contains(type))
                types.append(type);
        }
    }
    connection.dropSource();
    connection.source = zwlr_data_control_manager_v1_create_data_source(connection.manager);
    zwlr_data_control_source_v1_add_listener(
        connection.source, &Connection::sourceListener, &connection);
    for (const QString &type : std::as_const(types))
        zwlr_data_control_source_v1_offer(connection.source, type.toUtf8().constData());
    connection.data = std::move(data);
    zwlr_data_control_device_v1_set_selection(connection.device, connection.source);
    wl_display_flush(connection.display);
}

const QMimeData *DataControlClipboard::pasted() const
{
    if (m_connection->source && m_connection->data)
        return m_connection->data.get();
    return Clipboard::pasted();
}

bool DataControlClipboard::offered() const
{
    return m_connection->source != nullptr;
}

void DataControlClipboard::setText(const QString &text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    setData(std::move(data));
}

} // namespace Platform
