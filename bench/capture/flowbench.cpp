// The capture flow of the real program timed from outside, on the X display given by DISPLAY
// (flowbench.sh starts a 2880 × 1800 Xvfb with openbox, a tray and a session bus, and runs this):
// - from the Ctrl+Shift+3 key press to the last byte of a paste of image/png, the paste asked for
//   as soon as the clipboard offers image/png, as a program waiting to paste would; the pasted
//   bytes must be a complete, valid PNG of the whole screen (every chunk's CRC, IHDR of the
//   screen's size, IEND, the image data inflated in full to the size it must have);
// - the same from starting `PROGRAM capture screen` (a second process reaching the running one);
// - in the same session, scrot, maim and ImageMagick's import writing the screen to a PNG file;
// - from the Ctrl+Shift+1 key press to the area picker on screen: the first dimmed pixels, and the
//   first full frame (five spots, the four corners and the middle of the white patch, all read
//   back as the dimming over what they showed before); the first pick after launch on its own.
// Keys go in through XTEST; the clipboard is watched by owning it before each run, the screen by
// reading back a few pixels every millisecond. Run by hand; not part of the tests.
//
// Usage: capture_flow_bench PROGRAM [--runs N] [--no-tray] [--keep-editor] [--picker-only]
//                           [--busy]
//   --no-tray: the desktop has no tray (flowbench.sh --no-tray), so the program opens its editor
//   at launch; it is closed again unless --keep-editor leaves it on screen, so that every grab
//   has one of its own windows in the way. With a tray, the program is ready once it holds its
//   shortcuts.
//   --picker-only times the area picker alone (no other tools, no whole-screen capture).
//   --busy keeps one core busy with a spinning process for the whole bench.
// FLOWBENCH_SETTLE_MS sets the wait between start-up and the first key (1000 ms unless set).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xcbext.h>
#include <zlib.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

constexpr int screenWidth = 2880;
constexpr int screenHeight = 1800;
// Where the thumbnail of a whole-screen capture lands: 220 points wide, 20 from the right and
// bottom edges, 137.5 high; one pixel of slack around it.
constexpr int thumbX = screenWidth - 20 - 220 - 1, thumbY = screenHeight - 20 - 139 - 1;
constexpr int thumbW = 222, thumbH = 141;

xcb_connection_t *c = nullptr;
xcb_window_t root = 0;
xcb_window_t probe = 0; // ours: owns the clipboard between runs, receives conversions
xcb_key_symbols_t *symbols = nullptr;

xcb_atom_t atom(const char *name)
{
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// XTEST's FakeInput request, written out: the protocol headers are not installed here.
struct FakeInput
{
    uint8_t major = 0, minor = 0;
    uint16_t length = 0;
    uint8_t type = 0, detail = 0;
    uint8_t pad0[2] {};
    uint32_t time = XCB_CURRENT_TIME;
    xcb_window_t root = XCB_WINDOW_NONE;
    uint8_t pad1[8] {};
    int16_t rootX = 0, rootY = 0;
    uint8_t pad2[7] {};
    uint8_t deviceId = 0;
};
static_assert(sizeof(FakeInput) == 36);

void fakeInput(uint8_t type, uint8_t detail)
{
    static xcb_extension_t xtest = { "XTEST", 0 };
    static const xcb_protocol_request_t request = { 2, &xtest, 2, 1 };
    FakeInput body;
    body.type = type;
    body.detail = detail;
    body.root = root;
    iovec parts[4] {};
    parts[2].iov_base = &body;
    parts[2].iov_len = sizeof body;
    xcb_send_request(c, 0, parts + 2, &request);
}

xcb_keycode_t keycode(xcb_keysym_t symbol)
{
    Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, symbol));
    return codes ? codes.get()[0] : xcb_keycode_t(0);
}

// Presses and releases Ctrl+Shift+`key` (or `key` alone); gives the moment `key` went down.
Clock::time_point pressKey(xcb_keysym_t key, bool withCtrlShift)
{
    const xcb_keycode_t ctrl = keycode(0xffe3), shift = keycode(0xffe1), code = keycode(key);
    if (withCtrlShift) {
        fakeInput(XCB_KEY_PRESS, ctrl);
        fakeInput(XCB_KEY_PRESS, shift);
    }
    xcb_flush(c);
    const Clock::time_point pressed = Clock::now();
    fakeInput(XCB_KEY_PRESS, code);
    xcb_flush(c);
    fakeInput(XCB_KEY_RELEASE, code);
    if (withCtrlShift) {
        fakeInput(XCB_KEY_RELEASE, shift);
        fakeInput(XCB_KEY_RELEASE, ctrl);
    }
    xcb_flush(c);
    return pressed;
}

std::vector<uint8_t> pixels(int x, int y, int width, int height)
{
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(x), int16_t(y), uint16_t(width),
            uint16_t(height), ~0u),
        nullptr));
    if (!reply)
        return {};
    const uint8_t *data = xcb_get_image_data(reply.get());
    return { data, data + xcb_get_image_data_length(reply.get()) };
}

struct Patch
{
    int x, y, width, height;
    std::vector<uint8_t> before;
    void note() { before = pixels(x, y, width, height); }
    [[nodiscard]] bool changed() const { return pixels(x, y, width, height) != before; }
    // Whether every pixel now shows the area picker's dimming laid over what it showed before:
    // the colour (0, 0.12, 0.4) at 35 % opacity, within a rounding step or two.
    [[nodiscard]] bool dimmed() const
    {
        const std::vector<uint8_t> now = pixels(x, y, width, height);
        if (now.size() != before.size() || now.empty())
            return false;
        // Z pixmap of a depth-24 screen: blue, green, red, unused.
        constexpr double alpha = 0.35;
        constexpr double over[3] = { 0.4 * 255, 0.12 * 255, 0 };
        for (size_t i = 0; i + 3 < now.size(); i += 4) {
            for (size_t k = 0; k < 3; ++k) {
                const double expected = before[i + k] * (1 - alpha) + over[k] * alpha;
                if (std::abs(now[i + k] - expected) > 3)
                    return false;
            }
        }
        return true;
    }
};

// Runs the event handler on everything the server sent, then `step` about every millisecond,
// until `step` says done or `timeoutMs` passed; whether it finished.
template <typename Handler, typename Step> bool loop(Handler &&handle, Step &&step, int timeoutMs)
{
    const Clock::time_point start = Clock::now();
    while (msSince(start) < timeoutMs) {
        while (Reply<xcb_generic_event_t> event { xcb_poll_for_event(c) })
            handle(event.get());
        if (step())
            return true;
        pollfd fd { xcb_get_file_descriptor(c), POLLIN, 0 };
        poll(&fd, 1, 1);
    }
    return false;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    return loop([](xcb_generic_event_t *) {}, condition, timeoutMs);
}

bool ownClipboard(xcb_atom_t clipboard)
{
    xcb_set_selection_owner(c, probe, clipboard, XCB_CURRENT_TIME);
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
    return owner && owner->owner == probe;
}

bool keyboardHeldElsewhere()
{
    Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(c,
        xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        xcb_flush(c);
        return false;
    }
    return reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
}

std::optional<uint32_t> pidOf(xcb_window_t window)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return std::nullopt;
    return *static_cast<uint32_t *>(xcb_get_property_value(reply.get()));
}

// The program's shown top-level window, listed by the window manager.
std::optional<xcb_window_t> shownWindowOf(pid_t pid)
{
    Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(c,
        xcb_get_property(c, 0, root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr));
    if (!list)
        return std::nullopt;
    const auto *ids = static_cast<xcb_window_t *>(xcb_get_property_value(list.get()));
    const int count = xcb_get_property_value_length(list.get()) / 4;
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, ids[i]), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
            && pidOf(ids[i]) == uint32_t(pid)) {
            return ids[i];
        }
    }
    return std::nullopt;
}

pid_t spawn(const std::vector<std::string> &argv, const char *output = nullptr)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM); // nothing outlives the bench
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    if (output) {
        const int file = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, 1);
    }
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Runs a command to its end; its time in milliseconds, or nothing when it failed.
std::optional<double> timed(const std::vector<std::string> &argv, const char *output = nullptr)
{
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(argv, output);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return msSince(start);
}

struct Series
{
    std::string name;
    std::vector<double> ms;
    int failed = 0;

    void add(std::optional<double> value)
    {
        if (value)
            ms.push_back(*value);
        else
            ++failed;
    }
    [[nodiscard]] std::optional<double> median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        if (n == 0)
            return std::nullopt;
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    void print() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.empty()) {
            std::printf("%-52s  no result (%d failed)\n", name.c_str(), failed);
            return;
        }
        const size_t n = sorted.size();
        const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
        std::printf(
            "%-52s %8.1f %8.1f %8.1f %4zu", name.c_str(), median, sorted.front(), sorted.back(), n);
        if (failed)
            std::printf("  (%d failed)", failed);
        std::printf("\n");
    }
};

bool fileWritten(const std::string &path)
{
    std::error_code error;
    const bool written = std::filesystem::file_size(path, error) > 0 && !error;
    std::filesystem::remove(path, error);
    return written;
}

std::vector<xcb_atom_t> atomList(xcb_atom_t property)
{
    Reply<xcb_get_property_reply_t> list(xcb_get_property_reply(
        c, xcb_get_property(c, 1, probe, property, XCB_ATOM_ATOM, 0, 256), nullptr));
    if (!list)
        return {};
    const auto *atoms = static_cast<xcb_atom_t *>(xcb_get_property_value(list.get()));
    return { atoms, atoms + xcb_get_property_value_length(list.get()) / 4 };
}

uint32_t bigEndian32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Why `bytes` are not a complete PNG of `width` x `height` with 8-bit RGB or RGBA; empty when
// they are: the signature, every chunk whole with its CRC, IHDR first, IEND last, and the image
// data inflated in full to exactly one filter byte and one row per line, with known filters.
std::string pngProblem(const std::vector<uint8_t> &bytes, int width, int height)
{
    static const uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0)
        return "no PNG signature";
    size_t at = 8;
    bool header = false, end = false;
    int channels = 0;
    std::vector<uint8_t> data;
    while (!end) {
        if (at + 12 > bytes.size())
            return "cut short before IEND";
        const uint32_t length = bigEndian32(&bytes[at]);
        if (length > bytes.size() - at - 12)
            return "a chunk runs past the end";
        const uint8_t *type = &bytes[at + 4];
        const uint8_t *body = type + 4;
        const uLong crc = crc32(crc32(0, nullptr, 0), type, 4 + length);
        if (crc != bigEndian32(body + length))
            return "a chunk's CRC is wrong";
        const std::string name(reinterpret_cast<const char *>(type), 4);
        if (!header && name != "IHDR")
            return "IHDR is not first";
        if (name == "IHDR") {
            if (length != 13 || int(bigEndian32(body)) != width
                || int(bigEndian32(body + 4)) != height)
                return "not the screen's size";
            if (body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[12] != 0)
                return "not 8-bit RGB or RGBA without interlacing";
            channels = body[9] == 6 ? 4 : 3;
            header = true;
        } else if (name == "IDAT") {
            data.insert(data.end(), body, body + length);
        } else if (name == "IEND") {
            end = true;
        }
        at += 12 + length;
    }
    if (at != bytes.size())
        return "bytes after IEND";
    const size_t stride = 1 + size_t(width) * channels;
    std::vector<uint8_t> rows(stride * height + 1);
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        return "no inflater";
    z.next_in = data.data();
    z.avail_in = uInt(data.size());
    z.next_out = rows.data();
    z.avail_out = uInt(rows.size());
    const int status = inflate(&z, Z_FINISH);
    const size_t produced = rows.size() - z.avail_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END)
        return "the image data does not inflate to its end";
    if (produced != stride * height)
        return "the image data has the wrong size";
    for (int y = 0; y < height; ++y) {
        if (rows[size_t(y) * stride] > 4)
            return "an unknown row filter";
    }
    return {};
}

// A paste of image/png from the clipboard, as a program does it: TARGETS first, then image/png
// as soon as it is offered, read in increments (INCR) when large. Fed every event.
struct Paste
{
    xcb_atom_t clipboard, targets, png, incr, answer, data;
    Clock::time_point started;
    std::optional<double> owned, offered, complete;
    bool incremental = false, failed = false;
    std::vector<uint8_t> bytes;

    void handle(xcb_generic_event_t *event)
    {
        switch (event->response_type & ~0x80) {
        case XCB_SELECTION_CLEAR:
            if (!owned) {
                owned = msSince(started);
                xcb_convert_selection(c, probe, clipboard, targets, answer, XCB_CURRENT_TIME);
                xcb_flush(c);
            }
            break;
        case XCB_SELECTION_NOTIFY: {
            const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(event);
            if (notify->target == targets) {
                const std::vector<xcb_atom_t> offer = notify->property == XCB_ATOM_NONE
                    ? std::vector<xcb_atom_t>()
                    : atomList(answer);
                if (!offered && std::find(offer.begin(), offer.end(), png) != offer.end()) {
                    offered = msSince(started);
                    xcb_convert_selection(c, probe, clipboard, png, data, XCB_CURRENT_TIME);
                    xcb_flush(c);
                }
            } else if (notify->target == png) {
                if (notify->property == XCB_ATOM_NONE) {
                    failed = true;
                    break;
                }
                read(true);
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto *change = reinterpret_cast<xcb_property_notify_event_t *>(event);
            if (incremental && change->atom == data && change->state == XCB_PROPERTY_NEW_VALUE)
                read(false);
            break;
        }
        default:
            break;
        }
    }

    // Takes (and deletes) the property: the whole answer, INCR's start, or one increment.
    void read(bool first)
    {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c,
            xcb_get_property(c, 1, probe, data, XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
            nullptr));
        xcb_flush(c);
        if (!reply) {
            failed = true;
            return;
        }
        if (first && reply->type == incr) {
            incremental = true;
            return;
        }
        const auto *value = static_cast<const uint8_t *>(xcb_get_property_value(reply.get()));
        const int length = xcb_get_property_value_length(reply.get());
        bytes.insert(bytes.end(), value, value + length);
        if (!incremental || length == 0)
            complete = msSince(started);
    }

    [[nodiscard]] bool finished() const { return complete || failed; }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr,
            "usage: %s PROGRAM [--runs N] [--no-tray] [--keep-editor] [--picker-only] [--busy]\n",
            argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    int runs = 10;
    bool tray = true;
    bool keepEditor = false;
    bool pickerOnly = false;
    bool busy = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--no-tray"))
            tray = false;
        else if (!std::strcmp(argv[i], "--keep-editor"))
            keepEditor = true;
        else if (!std::strcmp(argv[i], "--picker-only"))
            pickerOnly = true;
        else if (!std::strcmp(argv[i], "--busy"))
            busy = true;
    }

    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    root = screen->root;
    symbols = xcb_key_symbols_alloc(c);
    const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootEvents);
    probe = xcb_generate_id(c);
    const uint32_t probeEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &probeEvents);
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const Paste blank { clipboard, atom("TARGETS"), atom("image/png"), atom("INCR"),
        atom("VIMBREL_BENCH_TARGETS"), atom("VIMBREL_BENCH_PNG"), {}, {}, {}, {}, false, false,
        {} };

    // A white patch of another client where the area picker's dimming shows; past the window
    // manager, so it stays where it is put.
    const xcb_window_t backdrop = xcb_generate_id(c);
    const uint32_t backdropValues[] = { screen->white_pixel, 1 };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, backdrop, root, 100, 1200, 800, 400, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, backdropValues);
    xcb_map_window(c, backdrop);
    xcb_flush(c);

    pid_t spinner = -1;
    if (busy) {
        spinner = fork();
        if (spinner == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            for (;;)
                asm volatile("");
        }
    }

    char home[] = "/tmp/vimbrel-flowbench-XXXXXX";
    if (!mkdtemp(home)) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    setenv("XDG_DATA_HOME", home, 1);
    setenv("XDG_CONFIG_HOME", home, 1);
    unsetenv("QT_QPA_PLATFORM");
    const pid_t vimbrel = spawn({ program });
    if (tray) {
        // Ready once it holds Ctrl+Shift+3: grabbing it ourselves is then refused.
        const xcb_keycode_t three = keycode(0x33);
        const bool ready = waitFor(
            [&] {
                Reply<xcb_generic_error_t> error(xcb_request_check(c,
                    xcb_grab_key_checked(c, 0, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT,
                        three, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
                if (error)
                    return true;
                xcb_ungrab_key(c, three, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT);
                xcb_flush(c);
                return false;
            },
            60000);
        if (!ready) {
            std::fprintf(stderr, "the program did not take its shortcuts\n");
            kill(vimbrel, SIGTERM);
            return 1;
        }
    } else {
        std::optional<xcb_window_t> editor;
        if (!waitFor([&] { return (editor = shownWindowOf(vimbrel)).has_value(); }, 60000)) {
            std::fprintf(stderr, "the program did not come up\n");
            kill(vimbrel, SIGTERM);
            return 1;
        }
        if (!keepEditor) {
            // Closed as a user closes it: WM_DELETE_WINDOW; the program keeps running.
            xcb_client_message_event_t message {};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = *editor;
            message.type = atom("WM_PROTOCOLS");
            message.data.data32[0] = atom("WM_DELETE_WINDOW");
            message.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(
                c, 0, *editor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
            xcb_flush(c);
            if (!waitFor([&] { return !shownWindowOf(vimbrel); }, 10000))
                std::fprintf(stderr, "the editor window did not close\n");
        }
    }
    // How long after start-up the first key comes (FLOWBENCH_SETTLE_MS; 1 s unless told).
    const char *settle = std::getenv("FLOWBENCH_SETTLE_MS");
    std::this_thread::sleep_for(std::chrono::milliseconds(settle ? std::atoi(settle) : 1000));

    Patch thumbnail { thumbX, thumbY, thumbW, thumbH, {} };
    thumbnail.note();
    const std::vector<uint8_t> noThumbnail = thumbnail.before;
    Patch dimmed { 492, 1392, 16, 16, {} };
    // Spread over the screen: a frame drawn in parts shows only some of them dimmed.
    Patch spots[]
        = { { 0, 0, 8, 8, {} }, { screenWidth - 8, 0, 8, 8, {} }, { 0, screenHeight - 8, 8, 8, {} },
              { screenWidth - 8, screenHeight - 8, 8, 8, {} }, dimmed };

    Series toClipboard { "Ctrl+Shift+3 -> clipboard owned by the program", {}, 0 };
    Series toOffer { "Ctrl+Shift+3 -> clipboard offers image/png", {}, 0 };
    Series toThumbnailMapped { "Ctrl+Shift+3 -> thumbnail mapped", {}, 0 };
    Series toThumbnail { "Ctrl+Shift+3 -> thumbnail on screen", {}, 0 };
    Series toPasted { "Ctrl+Shift+3 -> last byte of a valid pasted PNG", {}, 0 };
    Series commandOffer { "'capture screen' command -> offers image/png", {}, 0 };
    Series commandPasted { "'capture screen' command -> last byte of valid PNG", {}, 0 };
    Series scrot { "scrot FILE.png", {}, 0 };
    Series maim { "maim FILE.png", {}, 0 };
    Series import { "import -window root FILE.png", {}, 0 };
    Series toOverlayMapped { "Ctrl+Shift+1 -> area picker mapped", {}, 0 };
    Series toOverlay { "Ctrl+Shift+1 -> area picker on screen", {}, 0 };
    Series toOverlayFrame { "Ctrl+Shift+1 -> picker's first full frame on screen", {}, 0 };
    Series firstFrame { "  of it the first pick after launch", {}, 0 };
    Series laterFrames { "  of it the later picks", {}, 0 };
    Series toKeyboard { "Ctrl+Shift+1 -> area picker holds the keyboard", {}, 0 };
    std::vector<std::string> invalid;

    // Takes the clipboard, starts the capture with `trigger` (which gives its starting moment),
    // pastes as soon as image/png is offered and checks the bytes; the thumbnail is watched too:
    // its window mapped, and its pixels on screen.
    const auto captureAndPaste = [&](const std::function<Clock::time_point()> &trigger,
                                     Series &owned, Series &offered, Series &pasted,
                                     Series *mappedSeries, Series *shownSeries) {
        if (!ownClipboard(clipboard))
            std::fprintf(stderr, "could not own the clipboard\n");
        thumbnail.before = noThumbnail;
        Paste paste = blank;
        std::optional<double> mapped, shown;
        xcb_window_t shownWindow = XCB_WINDOW_NONE;
        const auto onEvent = [&](xcb_generic_event_t *event) {
            if ((event->response_type & ~0x80) != XCB_MAP_NOTIFY) {
                paste.handle(event);
                return;
            }
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, map->window), nullptr));
            if (!mapped && geometry && geometry->x >= thumbX && geometry->y >= thumbY
                && geometry->x + geometry->width <= thumbX + thumbW
                && geometry->y + geometry->height <= thumbY + thumbH) {
                mapped = msSince(paste.started);
                shownWindow = map->window;
            }
        };
        paste.started = trigger();
        loop(
            onEvent,
            [&] {
                if (!shown && thumbnail.changed())
                    shown = msSince(paste.started);
                return paste.finished() && mapped;
            },
            30000);
        // Its pixels a little longer: they may come after the paste.
        waitFor(
            [&] {
                if (!shown && thumbnail.changed())
                    shown = msSince(paste.started);
                return shown.has_value();
            },
            1000);
        owned.add(paste.owned);
        offered.add(paste.offered);
        if (mappedSeries)
            mappedSeries->add(mapped);
        if (shownSeries)
            shownSeries->add(shown);
        std::string problem = !paste.offered  ? "the clipboard did not offer image/png"
            : paste.failed || !paste.complete ? "the paste failed"
                                              : pngProblem(paste.bytes, screenWidth, screenHeight);
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", pasted.name.c_str(), problem.c_str());
            invalid.push_back(problem);
        }
        pasted.add(problem.empty() ? paste.complete : std::nullopt);
        // Until the thumbnail has gone by itself, so the next run starts from a clean screen.
        const auto gone = [&] {
            Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                c, xcb_get_window_attributes(c, shownWindow), nullptr));
            return (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                && pixels(thumbX, thumbY, thumbW, thumbH) == noThumbnail;
        };
        if (!waitFor(gone, 20000))
            std::fprintf(stderr, "the thumbnail stayed\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    Series commandOwned { "", {}, 0 };

    int escapeIgnored = 0;
    const std::string file = std::string(home) + "/tool.png";
    for (int run = 0; run < runs; ++run) {
        std::fprintf(stderr, "run %d of %d\n", run + 1, runs);

        // The area picker, while no thumbnail is in the way of its grab.
        {
            dimmed.note();
            for (Patch &spot : spots)
                spot.note();
            std::optional<double> mapped, shown, frame, held;
            const Clock::time_point pressed = pressKey(0x31, true);
            const auto onEvent = [&](xcb_generic_event_t *event) {
                if ((event->response_type & ~0x80) != XCB_MAP_NOTIFY)
                    return;
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!map->override_redirect || mapped)
                    return;
                Reply<xcb_get_geometry_reply_t> geometry(
                    xcb_get_geometry_reply(c, xcb_get_geometry(c, map->window), nullptr));
                if (geometry && geometry->width == screenWidth && geometry->height == screenHeight)
                    mapped = msSince(pressed);
            };
            loop(
                onEvent,
                [&] {
                    if (!shown && dimmed.changed())
                        shown = msSince(pressed);
                    if (shown && !frame
                        && std::all_of(std::begin(spots), std::end(spots),
                            [](const Patch &spot) { return spot.dimmed(); })) {
                        frame = msSince(pressed);
                    }
                    if (shown && mapped && !held && keyboardHeldElsewhere())
                        held = msSince(pressed);
                    return shown && frame && mapped && held;
                },
                10000);
            toOverlayMapped.add(mapped);
            toOverlay.add(shown);
            toOverlayFrame.add(frame);
            (run == 0 ? firstFrame : laterFrames).add(frame);
            toKeyboard.add(held);
            pressKey(0xff1b, false);
            if (!waitFor([&] { return !dimmed.changed(); }, 2000)) {
                // A click, a choice smaller than 4 x 4 pixels, cancels too.
                std::fprintf(stderr, "Esc did not close the area picker; clicking it away\n");
                ++escapeIgnored;
                fakeInput(XCB_BUTTON_PRESS, 1);
                fakeInput(XCB_BUTTON_RELEASE, 1);
                xcb_flush(c);
                if (!waitFor([&] { return !dimmed.changed(); }, 5000)) {
                    std::fprintf(stderr, "the area picker stays up; stopping\n");
                    break;
                }
            }
        }

        if (pickerOnly) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            continue;
        }

        // The same screen written by the other tools, while the program is idle.
        const auto written
            = [&](std::optional<double> ms) { return ms && fileWritten(file) ? ms : std::nullopt; };
        scrot.add(written(timed({ "scrot", "--overwrite", file })));
        maim.add(written(timed({ "maim", file })));
        import.add(written(timed({ "import", "-window", "root", file })));

        // The whole screen from the key, then from the command.
        captureAndPaste([] { return pressKey(0x33, true); }, toClipboard, toOffer, toPasted,
            &toThumbnailMapped, &toThumbnail);
        captureAndPaste(
            [&] {
                const Clock::time_point start = Clock::now();
                spawn({ program, "capture", "screen" });
                return start;
            },
            commandOwned, commandOffer, commandPasted, nullptr, nullptr);
        while (waitpid(-1, nullptr, WNOHANG) > 0) { } // the commands that have ended
    }

    kill(vimbrel, SIGTERM);
    waitpid(vimbrel, nullptr, 0);
    if (spinner > 0) {
        kill(spinner, SIGTERM);
        waitpid(spinner, nullptr, 0);
    }
    std::error_code error;
    std::filesystem::remove_all(home, error);

    std::printf("\n2880x1800 Xvfb with openbox, %s, %d runs, the other core %s\n",
        tray             ? "a tray"
            : keepEditor ? "no tray, editor window on screen"
                         : "no tray, editor closed",
        runs, busy ? "kept busy" : "not kept busy");
    std::printf("%-52s %8s %8s %8s %4s\n", "milliseconds", "median", "min", "max", "n");
    if (escapeIgnored)
        std::printf("Esc did not close the area picker in %d of %d runs\n", escapeIgnored, runs);
    for (const Series *s : { &toClipboard, &toOffer, &toThumbnailMapped, &toThumbnail, &toPasted,
             &commandOffer, &commandPasted, &scrot, &maim, &import, &toOverlayMapped, &toOverlay,
             &toOverlayFrame, &firstFrame, &laterFrames, &toKeyboard }) {
        if (!s->ms.empty() || s->failed)
            s->print();
    }
    if (!invalid.empty())
        std::printf("%zu pastes were not a valid PNG of the screen (first: %s)\n", invalid.size(),
            invalid.front().c_str());
    if (scrot.median()) {
        if (toPasted.median())
            std::printf("key -> valid PNG pasted, against scrot FILE: %.2f\n",
                *toPasted.median() / *scrot.median());
        if (commandPasted.median())
            std::printf("command -> valid PNG pasted, against scrot FILE: %.2f\n",
                *commandPasted.median() / *scrot.median());
    }
    xcb_key_symbols_free(symbols);
    xcb_disconnect(c);
    return 0;
}
