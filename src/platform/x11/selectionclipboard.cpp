#include "platform/x11/selectionclipboard.h"

#include "platform/x11/xcb.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMimeData>
#include <QSocketNotifier>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <optional>
#include <poll.h>
#include <vector>

namespace Platform {

namespace {

// What a program may ask for plain text by, beside the formats the data names itself.
const QStringList textTypes { QStringLiteral("text/plain;charset=utf-8"),
    QStringLiteral("text/plain"), QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"),
    QStringLiteral("TEXT") };

// Larger answers go in pieces of this size (INCR), well within any server's request limit.
constexpr qsizetype pieceBytes = 256 * 1024;
// An incremental transfer whose reader stopped taking pieces is dropped after this long.
constexpr qint64 staleTransferMs = 30000;
// How long setData waits for the server's time stamp.
constexpr int timestampWaitMs = 2000;

} // namespace

struct SelectionClipboard::Connection
{
    xcb_connection_t *c = nullptr;
    xcb_window_t window = XCB_NONE;
    xcb_atom_t clipboard = XCB_NONE, targets = XCB_NONE, timestamp = XCB_NONE, incr = XCB_NONE,
               stamp = XCB_NONE, utf8 = XCB_NONE;
    quint32 pieceLimit = pieceBytes;

    std::unique_ptr<QMimeData> data;
    QStringList types; // what the data is offered as
    xcb_timestamp_t ownedSince = XCB_CURRENT_TIME;
    bool owned = false;

    // A large answer being sent piece by piece: the next piece goes when the reader has
    // deleted the property holding the last one.
    struct Transfer
    {
        xcb_window_t requestor = XCB_NONE;
        xcb_atom_t property = XCB_NONE;
        xcb_atom_t type = XCB_NONE;
        QByteArray bytes;
        qsizetype sent = 0;
        QElapsedTimer idle;
    };
    std::vector<Transfer> transfers;
    QHash<xcb_atom_t, QString> names; // atom names asked of the server, by atom
    std::deque<xcb_generic_event_t *> held; // events read while waiting for a time stamp

    ~Connection()
    {
        for (xcb_generic_event_t *event : held)
            std::free(event);
        if (c) {
            if (window != XCB_NONE)
                xcb_destroy_window(c, window);
            xcb_flush(c);
            xcb_disconnect(c);
        }
    }

    xcb_atom_t atom(const QString &name)
    {
        const QByteArray bytes = name.toUtf8();
        X11::Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, quint16(bytes.size()), bytes.constData()), nullptr));
        if (!reply)
            return XCB_NONE;
        names.insert(reply->atom, name);
        return reply->atom;
    }

    QString nameOf(xcb_atom_t atom)
    {
        const auto known = names.constFind(atom);
        if (known != names.cend())
            return *known;
        X11::Reply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
        if (!reply)
            return {};
        const QString name = QString::fromUtf8(
            xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
        names.insert(atom, name);
        return name;
    }

    // The bytes of `type` from the data we offer; empty when it has none.
    QByteArray bytes(const QString &type) const
    {
        if (!data)
            return {};
        if (data->hasFormat(type))
            return data->data(type);
        if (data->hasText() && type == QLatin1String("STRING"))
            return data->text().toLatin1();
        if (data->hasText() && textTypes.contains(type))
            return data->text().toUtf8();
        return {};
    }

    void drop()
    {
        owned = false;
        data.reset();
        types.clear();
        transfers.clear();
    }

    // The server's time now: the time stamp of a change to a property of our own window.
    std::optional<xcb_timestamp_t> serverTime()
    {
        xcb_change_property(c, XCB_PROP_MODE_APPEND, window, stamp, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(c);
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                    const auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
                    if (notify->window == window && notify->atom == stamp) {
                        const xcb_timestamp_t time = notify->time;
                        std::free(event);
                        return time;
                    }
                }
                held.push_back(event);
            }
            const qint64 left = timestampWaitMs - waited.elapsed();
            if (left <= 0 || xcb_connection_has_error(c))
                return std::nullopt;
            pollfd readable { xcb_get_file_descriptor(c), POLLIN, 0 };
            ::poll(&readable, 1, int(left));
        }
    }

    void notify(const xcb_selection_request_event_t &request, xcb_atom_t property)
    {
        xcb_selection_notify_event_t answer {};
        answer.response_type = XCB_SELECTION_NOTIFY;
        answer.time = request.time;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;
        answer.property = property;
        xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
            reinterpret_cast<const char *>(&answer));
    }

    void answer(const xcb_selection_request_event_t &request)
    {
        // Obsolete clients name no property: the target's name is used.
        const xcb_atom_t property
            = request.property == XCB_NONE ? request.target : request.property;
        const bool ours = owned && request.selection == clipboard && request.owner == window
            && (request.time == XCB_CURRENT_TIME || request.time >= ownedSince);
        if (!ours) {
            notify(request, XCB_NONE);
            return;
        }
        if (request.target == targets) {
            std::vector<xcb_atom_t> list { targets, timestamp };
            for (const QString &type : std::as_const(types)) {
                if (const xcb_atom_t a = atom(type); a != XCB_NONE)
                    list.push_back(a);
            }
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                XCB_ATOM_ATOM, 32, quint32(list.size()), list.data());
            notify(request, property);
            return;
        }
        if (request.target == timestamp) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                XCB_ATOM_INTEGER, 32, 1, &ownedSince);
            notify(request, property);
            return;
        }
        const QString type = nameOf(request.target);
        if (type.isEmpty() || !types.contains(type)) {
            notify(request, XCB_NONE);
            return;
        }
        QByteArray bytes = this->bytes(type);
        if (bytes.isEmpty()) {
            notify(request, XCB_NONE);
            return;
        }
        // Each format is typed as its own name; TEXT is sent as UTF-8.
        const xcb_atom_t typeAtom = type == QLatin1String("TEXT") ? utf8 : request.target;
        if (bytes.size() <= qsizetype(pieceLimit)) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, typeAtom, 8,
                quint32(bytes.size()), bytes.constData());
            notify(request, property);
            return;
        }
        // In pieces: announce the size, then a piece each time the reader deletes the property.
        const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
        const quint32 size = quint32(std::min<qsizetype>(bytes.size(), 0xffffffff));
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1, &size);
        notify(request, property);
        Transfer transfer { request.requestor, property, typeAtom, std::move(bytes), 0, {} };
        transfer.idle.start();
        transfers.push_back(std::move(transfer));
    }

    // The reader took the last piece (deleted the property): the next one, or the empty end.
    void next(const xcb_property_notify_event_t &event)
    {
        if (event.state != XCB_PROPERTY_DELETE)
            return;
        for (auto it = transfers.begin(); it != transfers.end(); ++it) {
            if (it->requestor != event.window || it->property != event.atom)
                continue;
            const qsizetype piece = std::min<qsizetype>(pieceLimit, it->bytes.size() - it->sent);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, it->requestor, it->property, it->type, 8,
                quint32(piece), it->bytes.constData() + it->sent);
            it->idle.restart();
            if (piece == 0) {
                const quint32 none = XCB_EVENT_MASK_NO_EVENT;
                xcb_change_window_attributes(c, it->requestor, XCB_CW_EVENT_MASK, &none);
                transfers.erase(it);
            } else {
                it->sent += piece;
            }
            return;
        }
    }

    void handle(xcb_generic_event_t *event)
    {
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST:
            answer(*reinterpret_cast<xcb_selection_request_event_t *>(event));
            break;
        case XCB_SELECTION_CLEAR: {
            const auto *clear = reinterpret_cast<xcb_selection_clear_event_t *>(event);
            if (clear->selection == clipboard && clear->owner == window)
                drop();
            break;
        }
        case XCB_PROPERTY_NOTIFY:
            next(*reinterpret_cast<xcb_property_notify_event_t *>(event));
            break;
        default:
            break;
        }
    }

    void dispatch()
    {
        for (;;) {
            while (!held.empty()) {
                xcb_generic_event_t *event = held.front();
                held.pop_front();
                handle(event);
                std::free(event);
            }
            while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
                handle(event);
                std::free(event);
            }
            std::erase_if(transfers,
                [](const Transfer &transfer) { return transfer.idle.elapsed() > staleTransferMs; });
            xcb_flush(c);
            // While a large answer is written, xcb reads what arrives meanwhile into its queue,
            // where the socket notifier never sees it: a request there would wait for the next
            // event on the socket, however long that takes.
            xcb_generic_event_t *queued = xcb_poll_for_queued_event(c);
            if (!queued)
                return;
            held.push_back(queued);
        }
    }
};

std::unique_ptr<SelectionClipboard> SelectionClipboard::connect()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    auto connection = std::make_unique<Connection>();
    int screenIndex = 0;
    connection->c = xcb_connect(nullptr, &screenIndex);
    if (xcb_connection_has_error(connection->c))
        return nullptr;
    xcb_connection_t *c = connection->c;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenIndex && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0)
        return nullptr;
    connection->window = xcb_generate_id(c);
    const quint32 values[] = { 1, XCB_EVENT_MASK_PROPERTY_CHANGE };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, connection->window, screens.data->root, -10, -10, 1,
        1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
        XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    connection->clipboard = connection->atom(QStringLiteral("CLIPBOARD"));
    connection->targets = connection->atom(QStringLiteral("TARGETS"));
    connection->timestamp = connection->atom(QStringLiteral("TIMESTAMP"));
    connection->incr = connection->atom(QStringLiteral("INCR"));
    connection->utf8 = connection->atom(QStringLiteral("UTF8_STRING"));
    connection->stamp = connection->atom(QStringLiteral("_VIMBREL_TIME_STAMP"));
    if (connection->clipboard == XCB_NONE || xcb_connection_has_error(c))
        return nullptr;
    // The largest request, in 4-byte units, less room for the request's own header.
    const quint64 limit = quint64(xcb_get_maximum_request_length(c)) * 4;
    if (limit > 1024)
        connection->pieceLimit = quint32(std::min<quint64>(pieceBytes, limit - 256));
    return std::unique_ptr<SelectionClipboard>(new SelectionClipboard(std::move(connection)));
}

SelectionClipboard::SelectionClipboard(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{
    auto *notifier = new QSocketNotifier(
        xcb_get_file_descriptor(m_connection->c), QSocketNotifier::Read, this);
    QObject::connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        m_connection->dispatch();
        if (xcb_connection_has_error(m_connection->c)) {
            notifier->setEnabled(false);
            m_connection->drop();
        }
    });
}

SelectionClipboard::~SelectionClipboard() = default;

void SelectionClipboard::setData(std::unique_ptr<QMimeData> data)
{
    Connection &connection = *m_connection;
    connection.drop();
    if (!data || xcb_connection_has_error(connection.c))
        return;
    QStringList types = data->formats();
    if (data->hasText()) {
        for (const QString &type : textTypes) {
            if (!types.contains(type))
                types.append(type);
        }
    }
    // ICCCM: the selection is taken at a real server time, never CurrentTime, so that a
    // request meant for an earlier owner is told apart.
    const std::optional<xcb_timestamp_t> now = connection.serverTime();
    if (!now)
        return;
    xcb_set_selection_owner(connection.c, connection.window, connection.clipboard, *now);
    X11::Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection.c, xcb_get_selection_owner(connection.c, connection.clipboard), nullptr));
    if (!owner || owner->owner != connection.window)
        return;
    connection.owned = true;
    connection.ownedSince = *now;
    connection.types = types;
    connection.data = std::move(data);
    // Events read while waiting for the time stamp are answered from the event loop.
    QMetaObject::invokeMethod(
        this, [this] { m_connection->dispatch(); }, Qt::QueuedConnection);
}

void SelectionClipboard::setText(const QString &text)
{
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    setData(std::move(data));
}

const QMimeData *SelectionClipboard::pasted() const
{
    if (m_connection->owned && m_connection->data)
        return m_connection->data.get();
    return Clipboard::pasted();
}

bool SelectionClipboard::offered() const
{
    return m_connection->owned;
}

} // namespace Platform
