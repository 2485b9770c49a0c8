#pragma once

#include <QStringList>

// The `vimbrel` program that desktop keys and scripts start is a small client: Qt Core and
// Qt D-Bus only. The requests that only the running Vimbrel carries out (a capture, showing the
// editor, quitting) go to it over the session bus without loading anything else; everything else,
// and every request when no Vimbrel runs, is handed to the full program by exec (same process,
// same words), which then behaves exactly as if started directly.
namespace Client {

// Whether `words` (argv without the program) are a request the client sends on its own: written
// exactly as Commands::Request::words() writes it back, so that the running instance reads the
// same request. Anything else, right or wrong, is left to the full program.
[[nodiscard]] bool sendsItself(const QStringList &words);

} // namespace Client
