// The words of the command line and of a request over the session bus: the bytes are split at
// NUL into arguments. Checked: a name's bytes survive decoding and encoding; what parse() makes
// of a request for the running Vimbrel reads back the same from its own words; the answers to
// the bus are short whatever the request.
#include "app/commands.h"
#include "app/remote.h"
#include "render/atomicfile.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool same(const Commands::Request &a, const Commands::Request &b)
{
    return a.kind == b.kind && a.demo == b.demo && a.capture == b.capture && a.delay == b.delay
        && a.files == b.files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    QStringList words;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &word : bytes.split('\0')) {
        const QString decoded = Render::decodeFileName(word);
        if (Render::encodeFileName(decoded) != word)
            std::abort(); // a name's bytes changed
        if (Render::qtCanSpell(decoded) != (QString::fromUtf8(word).toUtf8() == word))
            std::abort(); // valid UTF-8 is exactly what Qt's own functions can spell
        words << decoded;
    }

    const Commands::Request request = Commands::parse(words);
    if (request.kind == Commands::Request::Kind::usage && request.problem.size() > 200)
        std::abort(); // the words are not repeated at length
    if (request.desktop() && !same(Commands::parse(request.words()), request))
        std::abort(); // what the running Vimbrel is sent reads back the same

    static Remote::Server server(
        [](const Commands::Request &) { return std::optional<QString>(); });
    const QString answer = server.Run(words);
    if (answer.size() > 400)
        std::abort(); // the answer to the bus stays short
    return 0;
}
