#include "app/commands.h"

#include "editor/demo.h"
#include "editor/document/history.h"
#include "editor/ocr/ocr.h"
#include "render/codec.h"
#include "render/flatten.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace {

const QString usage = QStringLiteral(
    "Usage:\n"
    "  vimbrel                          start the tray application\n"
    "  vimbrel ocr FILE                 print the text read from a picture file\n"
    "  vimbrel demo --output FILE       write the marked-up demo page as PNG\n");

int usageError(const QString &problem)
{
    QTextStream err(stderr);
    err << "vimbrel: " << problem << "\n" << usage;
    return 2;
}

int ocr(const QStringList &args)
{
    if (args.size() != 1)
        return usageError(QStringLiteral("ocr takes one picture file."));
    QTextStream err(stderr);
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "vimbrel: cannot read " << args[0] << ": " << file.errorString() << "\n";
        return 2;
    }
    const auto picture = Render::decode(file.readAll());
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
    QSaveFile file(args[1]);
    if (!bytes || !file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size()
        || !file.commit()) {
        QTextStream(stderr) << "vimbrel: cannot write " << args[1] << ": "
                            << (bytes ? file.errorString() : QStringLiteral("no picture"))
                            << "\n";
        return 2;
    }
    return 0;
}

} // namespace

bool Commands::isCommand(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return false;
    static const QStringList names = { QStringLiteral("ocr"), QStringLiteral("demo"),
        QStringLiteral("join"), QStringLiteral("help"), QStringLiteral("--help"),
        QStringLiteral("-h") };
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
    QTextStream(stdout) << usage;
    return 0;
}
