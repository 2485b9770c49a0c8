/*
 * Carries out the commands that finish in this process: reading a picture's text, writing the demo
 * page and joining pictures. run() picks one by the first word and hands it the rest. Each returns
 * the exit code: 0 for success, 1 when ocr finds no text or join has no joined picture to write, 2
 * for the other failures. Text and the note of a finished join go to standard output, problems to
 * standard error.
 */
#include "app/commands.h"

#include "document/history.h"
#include "editor/demo.h"
#include "flows/joinflow.h"
#include "ocr/ocr.h"
#include "render/atomicfile.h"
#include "render/codec.h"
#include "render/flatten.h"
#include "render/picturefile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Returns the exit code as well, so that a command can refuse its words in one return statement.
int usageError(const QString &problem)
{
    QTextStream err(stderr);
    err << "vimbrel: " << problem << "\n" << Commands::usage();
    return 2;
}

// Writes `bytes` to `path` atomically, onto a regular file or a new name only; the reason when
// that failed.
std::optional<QString> write(const QString &path, const QByteArray &bytes)
{
    const Render::Saved saved = Render::writeFileAtomically(path, bytes);
    if (saved.ok())
        return std::nullopt;
    return saved.problem;
}

// `error` is an errno value, which is what the generic category describes.
QString describe(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// A file named on the command line, as a path the readers take. A name that is not UTF-8 (Qt's
// file functions would look for another name) is opened here and read through its descriptor.
class Readable
{
public:
    // A name Qt can spell is kept as it is and not opened here, so an empty problem() does not yet
    // mean that the file exists: the reader finds that out.
    explicit Readable(const QString &name)
        : m_path(name)
    {
        if (Render::qtCanSpell(name))
            return;
        // Without O_NONBLOCK, opening a named pipe that nobody writes to would hang here; O_NOCTTY
        // keeps a terminal from becoming the controlling one.
        m_fd = ::open(
            Render::encodeFileName(name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (m_fd < 0)
            m_problem = describe(errno);
        else
            m_path = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    }
    // A copy would close the same descriptor a second time.
    Readable(const Readable &) = delete;
    Readable &operator=(const Readable &) = delete;
    ~Readable()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // For a name Qt cannot spell this is, say, /proc/self/fd/5, which holds only while this object
    // lives: keep it until the file has been read.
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
        return usageError(QCoreApplication::translate("Commands", "ocr takes one picture file."));
    QTextStream err(stderr);
    const Readable readable(args[0]);
    if (!readable.problem().isEmpty()) {
        err << "vimbrel: "
            << QCoreApplication::translate("Commands", "cannot read %1: %2")
                   .arg(args[0], readable.problem())
            << "\n";
        return 2;
    }
    const Render::FileBytes file = Render::readRegularFile(readable.path());
    if (!file.bytes) {
        err << "vimbrel: "
            << QCoreApplication::translate("Commands", "cannot read %1: %2")
                   .arg(args[0], file.problem)
            << "\n";
        return 2;
    }
    const Render::Decoded decoded = Render::decodePicture(*file.bytes);
    if (!decoded.image) {
        err << "vimbrel: "
            << QCoreApplication::translate("Commands", "%1 is not a picture that can be opened: %2")
                   .arg(args[0], decoded.reason())
            << "\n";
        return 2;
    }
    // Only a warning: the part that was decoded is still read, and the exit code depends on the
    // text alone.
    if (decoded.cutShort)
        err << "vimbrel: "
            << QCoreApplication::translate(
                   "Commands", "warning: %1 is cut short; only the part that is there was read.")
                   .arg(args[0])
            << "\n";
    // No value and an empty text end alike: nothing on standard output and exit code 1.
    const QString text = OCR::text(*decoded.image).value_or(QString());
    if (text.isEmpty())
        return 1;
    QTextStream(stdout) << text << "\n";
    return 0;
}

int demo(const QStringList &args)
{
    if (args.size() != 2 || args[0] != QLatin1String("--output"))
        return usageError(QCoreApplication::translate("Commands", "demo takes --output FILE."));
    const QImage page = Demo::sample(1600, 1000);
    History history;
    for (const Mark &mark : Demo::marks())
        history.add(mark, page.size());
    const auto finished = Render::flatten(page, history.state, {}, true);
    const auto bytes
        = finished ? Render::encode(*finished, Render::ImageType::png, 0.9, 1) : std::nullopt;
    // Set when rendering, encoding or writing failed. write() is tried only with bytes in hand, so
    // a failed rendering leaves a file already at that path alone.
    const auto problem
        = bytes ? write(args[1], *bytes) : QCoreApplication::translate("Commands", "no picture");
    if (problem) {
        QTextStream(stderr)
            << "vimbrel: "
            << QCoreApplication::translate("Commands", "cannot write %1: %2").arg(args[1], *problem)
            << "\n";
        return 2;
    }
    return 0;
}

int join(const QStringList &args)
{
    QStringList files;
    QString output;
    // --output may stand anywhere and takes the next word with it: `a.png --output o.png b.png`
    // gives the files a.png and b.png. A second --output is refused, and each other word counts as
    // a file. An empty output name gets through here and is refused below.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--output")) {
            if (i + 1 >= args.size() || !output.isEmpty())
                return usageError(
                    QCoreApplication::translate("Commands", "join takes one --output OUT.png."));
            output = args[++i];
        } else {
            files << args[i];
        }
    }
    if (files.isEmpty() || output.isEmpty())
        return usageError(QCoreApplication::translate(
            "Commands", "join takes picture files and --output OUT.png."));
    QTextStream err(stderr);
    if (files.size() > JoinFlow::limit) {
        err << JoinFlow::tooManyText(int(files.size())) << "\n";
        return 2;
    }
    if (files.size() < 2)
        return usageError(
            QCoreApplication::translate("Commands", "join needs two or more picture files."));
    // A file that cannot be opened is counted, not fatal by itself: of three files, one unopened
    // leaves two, which can still be saved, while two unopened leave one and exit code 1.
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
        err << QCoreApplication::translate("Commands", "These pictures could not be joined.")
            << "\n";
        return 1;
    }
    if (const auto problem = write(output, *bytes)) {
        err << "vimbrel: "
            << QCoreApplication::translate("Commands", "cannot write %1: %2").arg(output, *problem)
            << "\n";
        return 2;
    }
    QTextStream(stdout) << outcome.note << "\n";
    return 0;
}

} // namespace

// No value means that the words are not a command, and the caller carries on. isCommand() has to
// refuse an empty list, as first() needs an element.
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
    // Whatever is left is taken to be join: a name newly accepted by isCommand() needs its own
    // branch above.
    return join(rest);
}
