/*
 * Turns command words into a Request, turns a desktop Request back into words, and checks the
 * files of an open request. A launch parses its own words first and stops if a file cannot be
 * opened. When another instance holds the bus name, words() carries the request there, and
 * Server::Run parses and checks it a second time. So parse() and words() must change together: a
 * form that one writes and the other does not read would be refused by the running instance.
 */
#include "app/commands.h"
#include "render/atomicfile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

// The words of the command line (and of requests over the session bus) and what they ask for;
// nothing here reads a picture, so that the words can be checked on their own.

namespace {

// The position in this list is the CaptureKind value: parse() casts the index to the enum and
// words() indexes the list with it. The order must therefore follow the enumerators.
const QStringList captureKinds
    = { QStringLiteral("area"), QStringLiteral("window"), QStringLiteral("screen") };
// The seconds parse() accepts. The usage text and the error message for --delay spell the same
// numbers out, so a change here has to reach them too.
const QList<int> delays = { 3, 5, 10 };

// Takes an errno value, either one just set by a failed call or a constant such as EISDIR.
QString describe(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

} // namespace

// The text is looked up at the moment of the call, so a translator has to be installed before it;
// main() does that first.
QString Commands::usage()
{
    // The whole block is one key in the translation files: changing a single character makes the
    // lookup miss and the text appear in English until the translations follow.
    const QString text = QCoreApplication::translate("Commands",
        "Usage:\n"
        "  vimbrel                          start Vimbrel, or bring its editor forward\n"
        "  vimbrel capture area|window|screen [--delay 3|5|10]\n"
        "                                   take a screenshot (for the desktop's key bindings)\n"
        "  vimbrel open FILE                open a picture in the editor\n"
        "  vimbrel editor                   show the editor window\n"
        "  vimbrel quit                     quit the running Vimbrel\n"
        "  vimbrel ocr FILE                 print the text read from a picture file\n"
        "  vimbrel demo --output FILE       write the marked-up demo page as PNG\n"
        "  vimbrel join FILE... --output OUT.png\n"
        "                                   join screenshots taken while scrolling into one\n"
        "  vimbrel --help | --version\n");
    return text;
}

// Looks at the first word only; what comes after it is not checked here. main() dereferences the
// result of run() for these names without testing it, so a name added here needs a status from
// run() as well.
bool Commands::isCommand(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return false;
    static const QStringList names
        = { QStringLiteral("ocr"), QStringLiteral("demo"), QStringLiteral("join") };
    return names.contains(arguments.first());
}

Commands::Request Commands::parse(const QStringList &arguments)
{
    Request request;
    // Returns a copy of the request with what was filled in so far: "capture area --delay 4" comes
    // back as usage with the area kind still set. Once kind is usage, only `problem` counts.
    const auto wrong = [&request](const QString &problem) {
        request.kind = Request::Kind::usage;
        request.problem = problem;
        return request;
    };
    if (arguments.isEmpty())
        return request;
    const QString &name = arguments.first();
    const QStringList rest = arguments.mid(1);
    // With further words "-demo" is not matched here and ends as an unknown command, whereas the
    // help and version words below ignore what follows them.
    if (name == QLatin1String("-demo") && rest.isEmpty()) {
        request.demo = true;
        return request;
    }
    if (name == QLatin1String("--help") || name == QLatin1String("-h")
        || name == QLatin1String("help")) {
        request.kind = Request::Kind::help;
        return request;
    }
    if (name == QLatin1String("--version")) {
        request.kind = Request::Kind::version;
        return request;
    }
    if (isCommand(arguments)) {
        request.kind = Request::Kind::file;
        return request;
    }
    if (name == QLatin1String("capture")) {
        request.kind = Request::Kind::capture;
        if (rest.isEmpty() || !captureKinds.contains(rest[0]))
            return wrong(
                QCoreApplication::translate("Commands", "capture takes area, window or screen."));
        request.capture = CaptureKind(captureKinds.indexOf(rest[0]));
        if (rest.size() == 1)
            return request;
        bool number = false;
        // Only exactly three words can set `number`: "area --delay 5" gives 5, while "area
        // --delay" or a fourth word leaves it false and is refused below. A value such as "5x"
        // fails in toInt(). At least two words are present here, so rest[1] exists.
        const int delay = rest.size() == 3 ? rest[2].toInt(&number) : 0;
        if (rest[1] != QLatin1String("--delay") || !number || !delays.contains(delay))
            return wrong(QCoreApplication::translate(
                "Commands", "capture takes --delay 3, 5 or 10 after its kind."));
        request.delay = delay;
        return request;
    }
    if (name == QLatin1String("open")) {
        request.kind = Request::Kind::open;
        if (rest.isEmpty())
            return wrong(
                QCoreApplication::translate("Commands", "open takes one or more picture files."));
        // Relative names are resolved against the folder of this launch, since the running
        // instance may have another one. Parsing the words again there leaves absolute paths
        // pointing to the same files.
        for (const QString &file : rest)
            request.files << QFileInfo(file).absoluteFilePath();
        return request;
    }
    // With extra words neither name matches, so "editor x" is reported as the unknown command
    // "editor".
    if ((name == QLatin1String("editor") || name == QLatin1String("quit")) && rest.isEmpty()) {
        request.kind
            = name == QLatin1String("editor") ? Request::Kind::editor : Request::Kind::quit;
        return request;
    }
    // The word alone, cut short: the words may be a request from anywhere on the bus.
    constexpr qsizetype shown = 40;
    return wrong(QCoreApplication::translate("Commands", "unknown command: %1")
                     .arg(name.size() > shown ? name.left(shown) + QStringLiteral("…") : name));
}

// The reverse of parse(): a window capture after 5 seconds becomes "capture window --delay 5".
QStringList Commands::Request::words() const
{
    switch (kind) {
    case Kind::start:
        return demo ? QStringList { QStringLiteral("-demo") } : QStringList {};
    case Kind::capture: {
        QStringList result { QStringLiteral("capture"), captureKinds[int(capture)] };
        // A delay of 0 is left out, because parse() refuses "--delay 0".
        if (delay > 0)
            result << QStringLiteral("--delay") << QString::number(delay);
        return result;
    }
    case Kind::open:
        return QStringList { QStringLiteral("open") } + files;
    case Kind::editor:
        return { QStringLiteral("editor") };
    case Kind::quit:
        return { QStringLiteral("quit") };
    // Only desktop requests have words. An empty list would be read back as a plain start, so
    // callers must not send the other kinds.
    default:
        return {};
    }
}

// Stops at the first file that fails. The answer holds only for the moment of the check: a file
// can still vanish or change before it is opened.
std::optional<QString> Commands::unopenable(const Request &request)
{
    if (request.kind != Request::Kind::open)
        return std::nullopt;
    for (const QString &file : request.files) {
        // The name may come from anywhere on the bus: a long one is cut short in the middle.
        constexpr qsizetype shown = 240;
        // A path of 300 characters keeps its first 120 and last 120, so the file's own name
        // usually stays visible.
        const QString named = file.size() <= shown
            ? file
            : file.left(shown / 2) + QStringLiteral("…") + file.right(shown / 2);
        // Both values go in through one arg() call, so a file name that itself contains "%2" is
        // not filled in a second time.
        const auto cannot = [&named](const QString &why) {
            return QCoreApplication::translate("Commands", "cannot open %1: %2").arg(named, why);
        };
        // The system calls need the name's bytes as they are on disk. stat() follows symbolic
        // links: a link to a picture passes, a dangling one is reported as missing.
        const QByteArray name = Render::encodeFileName(file);
        struct stat info;
        if (::stat(name.constData(), &info) != 0)
            return cannot(describe(errno));
        // stat() succeeded, so errno says nothing about a folder; the matching error is named by
        // hand.
        if (S_ISDIR(info.st_mode))
            return cannot(describe(EISDIR));
        // Merely opening a named pipe for reading can block until something writes to it.
        if (!S_ISREG(info.st_mode))
            return cannot(QCoreApplication::translate("Commands", "Not a regular file"));
        if (::access(name.constData(), R_OK) != 0)
            return cannot(describe(errno));
        // The name goes to the running Vimbrel as text.
        if (!Render::qtCanSpell(file))
            return cannot(QCoreApplication::translate(
                "Commands", "Its name is not UTF-8, which the editor cannot be sent"));
    }
    return std::nullopt;
}
