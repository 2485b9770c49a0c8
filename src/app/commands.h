#pragma once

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

} // namespace Commands
