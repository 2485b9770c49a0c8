#include "app/commands.h"

#include "document/history.h"
#include "editor/demo.h"
#include "flows/joinflow.h"
#include "ocr/ocr.h"
#include "render/codec.h"
#include "render/flatten.h"
#include "render/picturefile.h"

#include <QTextStream>

namespace {

const QString usage = QStringLiteral(
    "Usage:\n"
    "  vimbrel                          start the tray application\n"
    "  vimbrel ocr FILE                 print the text read from a picture file\n"
    "  vimbrel demo --output FILE       write the marked-up demo page as PNG\n"
    "  vimbrel join FILE... --output OUT.png\n"
    "                                   join screenshots taken while scrolling into one\n");

int usageError(const QString &problem)
{
    QTextStream err(stderr);
    err << "vimbrel: " << problem << "\n" << usage;
    return 2;
}

// Writes `bytes` to `path` atomically, onto a regular file or a new name only; the reason when
// that failed.
std::optional<QString> write(const QString &path, const QByteArray &bytes)
{
    const Render::Saved saved = Render::saveFile(path, bytes);
    if (saved.ok())
        return std::nullopt;
    return saved.problem;
}

int ocr(const QStringList &args)
{
    if (args.size() != 1)
        return usageError(QStringLiteral("ocr takes one picture file."));
    QTextStream err(stderr);
    const Render::FileBytes file = Render::readRegularFile(args[0]);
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

bool Commands::isCommand(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return false;
    static const QStringList names
        = { QStringLiteral("ocr"), QStringLiteral("demo"), QStringLiteral("join"),
              QStringLiteral("help"), QStringLiteral("--help"), QStringLiteral("-h") };
    return names.contains(arguments.first());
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
    if (name == QLatin1String("join"))
        return join(rest);
    QTextStream(stdout) << usage;
    return 0;
}
