#include "app/commands.h"

#include "document/history.h"
#include "editor/demo.h"
#include "flows/joinflow.h"
#include "ocr/ocr.h"
#include "render/atomicfile.h"
#include "render/codec.h"
#include "render/flatten.h"
#include "render/picturefile.h"

#include <QFileInfo>
#include <QTextStream>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

int usageError(const QString &problem)
{
    QTextStream err(stderr);
    err << "vimbrel: " << problem << "\n" << Commands::usage();
    return 2;
}

const QStringList captureKinds
    = { QStringLiteral("area"), QStringLiteral("window"), QStringLiteral("screen") };
const QList<int> delays = { 3, 5, 10 };

// Writes `bytes` to `path` atomically, onto a regular file or a new name only; the reason when
// that failed.
std::optional<QString> write(const QString &path, const QByteArray &bytes)
{
    const Render::Saved saved = Render::writeFileAtomically(path, bytes);
    if (saved.ok())
        return std::nullopt;
    return saved.problem;
}

QString describe(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// A file named on the command line, as a path the readers take. A name that is not UTF-8 (Qt's
// file functions would look for another name) is opened here and read through its descriptor.
class Readable
{
public:
    explicit Readable(const QString &name)
        : m_path(name)
    {
        if (Render::qtCanSpell(name))
            return;
        m_fd = ::open(
            Render::encodeFileName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (m_fd < 0)
            m_problem = describe(errno);
        else
            m_path = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    }
    Readable(const Readable &) = delete;
    Readable &operator=(const Readable &) = delete;
    ~Readable()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    [[nodiscard]] const QString &path() const { return m_path; }
    // Why it could not be opened, else empty.
    [[nodiscard]] const QString &problem() const { return m_problem; }

private:
    QString m_path;
    QString m_problem;
    int m_fd = -1;
};

int ocr(const QStringList &args)
{
    if (args.size() != 1)
        return usageError(QStringLiteral("ocr takes one picture file."));
    QTextStream err(stderr);
    const Readable readable(args[0]);
    if (!readable.problem().isEmpty()) {
        err << "vimbrel: cannot read " << args[0] << ": " << readable.problem() << "\n";
        return 2;
    }
    const Render::FileBytes file = Render::readRegularFile(readable.path());
    if (!file.bytes) {
        err << "vimbrel: cannot read " << args[0] << ": " << file.problem << "\n";
        return 2;
    }
    const auto picture = Render::decode(*file.bytes);
    if (!picture) {
        err << "vimbrel: " << args[0] << " is not a picture that can be opened.\n";
        return 2;
    }
    const QString text = OCR::text(*picture).value_or(QString());
    if (text.isEmpty())
        return 1;
    QTextStream(stdout) << text << "\n";
    return 0;
}

int demo(const QStringList &args)
{
    if (args.size() != 2 || args[0] != QLatin1String("--output"))
        return usageError(QStringLiteral("demo takes --output FILE."));
    const QImage page = Demo::sample(1600, 1000);
    History history;
    for (const Mark &mark : Demo::marks())
        history.add(mark, page.size());
    const auto finished = Render::flatten(page, history.state, {}, true);
    const auto bytes
        = finished ? Render::encode(*finished, Render::ImageType::png, 0.9, 1) : std::nullopt;
    const auto problem = bytes ? write(args[1], *bytes) : QStringLiteral("no picture");
    if (problem) {
        QTextStream(stderr) << "vimbrel: cannot write " << args[1] << ": " << *problem << "\n";
        return 2;
    }
    return 0;
}

int join(const QStringList &args)
{
    QStringList files;
    QString output;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--output")) {
            if (i + 1 >= args.size() || !output.isEmpty())
                return usageError(QStringLiteral("join takes one --output OUT.png."));
            output = args[++i];
        } else {
            files << args[i];
        }
    }
    if (files.isEmpty() || output.isEmpty())
        return usageError(QStringLiteral("join takes picture files and --output OUT.png."));
    QTextStream err(stderr);
    if (files.size() > JoinFlow::limit) {
        err << JoinFlow::tooManyText(int(files.size())) << "\n";
        return 2;
    }
    if (files.size() < 2)
        return usageError(QStringLiteral("join needs two or more picture files."));
    const JoinFlow::Outcome outcome = JoinFlow::joinFiles(files);
    // One picture is no join: say so and write nothing.
    if (outcome.image && files.size() - outcome.unopened < 2) {
        err << outcome.note << "\n";
        return 1;
    }
    const auto bytes = outcome.image
        ? Render::encode(*outcome.image, Render::ImageType::png, 0.9, outcome.scale)
        : std::nullopt;
    if (!bytes) {
        err << "These pictures could not be joined.\n";
        return 1;
    }
    if (const auto problem = write(output, *bytes)) {
        err << "vimbrel: cannot write " << output << ": " << *problem << "\n";
        return 2;
    }
    QTextStream(stdout) << outcome.note << "\n";
    return 0;
}

} // namespace

const QString &Commands::usage()
{
    static const QString text = QStringLiteral(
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
    const auto wrong = [&request](const QString &problem) {
        request.kind = Request::Kind::usage;
        request.problem = problem;
        return request;
    };
    if (arguments.isEmpty())
        return request;
    const QString &name = arguments.first();
    const QStringList rest = arguments.mid(1);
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
            return wrong(QStringLiteral("capture takes area, window or screen."));
        request.capture = CaptureKind(captureKinds.indexOf(rest[0]));
        if (rest.size() == 1)
            return request;
        bool number = false;
        const int delay = rest.size() == 3 ? rest[2].toInt(&number) : 0;
        if (rest[1] != QLatin1String("--delay") || !number || !delays.contains(delay))
            return wrong(QStringLiteral("capture takes --delay 3, 5 or 10 after its kind."));
        request.delay = delay;
        return request;
    }
    if (name == QLatin1String("open")) {
        request.kind = Request::Kind::open;
        if (rest.isEmpty())
            return wrong(QStringLiteral("open takes one or more picture files."));
        for (const QString &file : rest)
            request.files << QFileInfo(file).absoluteFilePath();
        return request;
    }
    if ((name == QLatin1String("editor") || name == QLatin1String("quit")) && rest.isEmpty()) {
        request.kind
            = name == QLatin1String("editor") ? Request::Kind::editor : Request::Kind::quit;
        return request;
    }
    // The word alone, cut short: the words may be a request from anywhere on the bus.
    constexpr qsizetype shown = 40;
    return wrong(QStringLiteral("unknown command: %1")
                     .arg(name.size() > shown ? name.left(shown) + QStringLiteral("…") : name));
}

QStringList Commands::Request::words() const
{
    switch (kind) {
    case Kind::start:
        return demo ? QStringList { QStringLiteral("-demo") } : QStringList {};
    case Kind::capture: {
        QStringList result { QStringLiteral("capture"), captureKinds[int(capture)] };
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
    default:
        return {};
    }
}

std::optional<QString> Commands::unopenable(const Request &request)
{
    if (request.kind != Request::Kind::open)
        return std::nullopt;
    for (const QString &file : request.files) {
        const auto cannot = [&file](const QString &why) {
            return QStringLiteral("cannot open %1: %2").arg(file, why);
        };
        const QByteArray name = Render::encodeFileName(file);
        struct stat info;
        if (::stat(name.constData(), &info) != 0)
            return cannot(describe(errno));
        if (S_ISDIR(info.st_mode))
            return cannot(describe(EISDIR));
        if (!S_ISREG(info.st_mode))
            return cannot(QStringLiteral("Not a regular file"));
        if (::access(name.constData(), R_OK) != 0)
            return cannot(describe(errno));
        // The name goes to the running Vimbrel as text.
        if (!Render::qtCanSpell(file))
            return cannot(QStringLiteral("Its name is not UTF-8, which the editor cannot be sent"));
    }
    return std::nullopt;
}

std::optional<int> Commands::run(const QStringList &arguments)
{
    if (!isCommand(arguments))
        return std::nullopt;
    const QString name = arguments.first();
    const QStringList rest = arguments.mid(1);
    if (name == QLatin1String("ocr"))
        return ocr(rest);
    if (name == QLatin1String("demo"))
        return demo(rest);
    return join(rest);
}
