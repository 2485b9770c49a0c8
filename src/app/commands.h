#pragma once

#include "capture/capturekind.h"

#include <QStringList>

#include <optional>

// The command-line commands of the vimbrel program, for scripts and checks by hand. Each takes
// the arguments after the command name and gives the exit status: 0 done, 1 nothing found or
// made, 2 usage or file errors. They print to standard output and standard error only.
namespace Commands {

// The status when `arguments` (argv without the program) name a command, else nothing.
[[nodiscard]] std::optional<int> run(const QStringList &arguments);

// Whether `arguments` name a command; commands run without a desktop.
[[nodiscard]] bool isCommand(const QStringList &arguments);

// What the words on the command line ask of the program. Every word is ours: nothing is left
// for Qt to read.
struct Request
{
    enum class Kind {
        start, // no words (or -demo): start, or bring the running editor forward
        help, // print the usage, exit 0
        version, // print the version, exit 0
        usage, // wrong words: print `problem` and the usage, exit 2
        file, // ocr, demo, join: run by run() without a desktop
        capture, // capture area|window|screen [--delay 3|5|10]
        open, // open FILE...
        editor, // editor
        quit, // quit
    };
    Kind kind = Kind::start;
    bool demo = false;
    CaptureKind capture = CaptureKind::screen;
    int delay = 0; // seconds
    QStringList files; // open: absolute paths
    QString problem;

    // Whether it needs the desktop (and the running instance).
    [[nodiscard]] bool desktop() const
    {
        return kind == Kind::start || kind == Kind::capture || kind == Kind::open
            || kind == Kind::editor || kind == Kind::quit;
    }
    // The desktop request as words that parse() reads back to it.
    [[nodiscard]] QStringList words() const;
};

[[nodiscard]] Request parse(const QStringList &arguments);
// For an open request, why one of its files cannot be opened (missing, a folder, a named pipe
// or a device, unreadable), naming it; nothing when all can.
[[nodiscard]] std::optional<QString> unopenable(const Request &request);
// The usage, in the user's language.
[[nodiscard]] QString usage();

} // namespace Commands
