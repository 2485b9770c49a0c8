#pragma once

#include "app/commands.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

// One Vimbrel per desktop session: the first instance owns a well-known name on the session bus
// and takes the desktop commands of later launches (`vimbrel`, `vimbrel capture screen`, ...)
// over it. Main thread.
namespace Remote {

// The bus name, the object path and the interface of the running instance.
inline constexpr char service[] = "org.vimbrel.Vimbrel";
inline constexpr char path[] = "/org/vimbrel/Vimbrel";

// The running instance's end: hands each request that arrives to `handle`, which gives the
// reason when it cannot be carried out.
class Server : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vimbrel.Vimbrel")
public:
    using Handler = std::function<std::optional<QString>(const Commands::Request &)>;
    explicit Server(Handler handle, QObject *parent = nullptr);

public Q_SLOTS:
    // `words` as on the command line after the program name; the reason when refused, else
    // empty.
    Q_SCRIPTABLE QString Run(const QStringList &words);

private:
    Handler m_handle;
};

enum class Claim {
    owned, // this process is the one instance
    running, // another process has the name
    noBus, // no session bus: every launch runs on its own
};

// Puts `server` on the session bus and asks for the name; which of the three followed.
Claim claim(Server &server);

// Sends `request` to the running instance; the exit status for this process (0 done, 1 when the
// instance could not be reached or refused it, with the reason on standard error).
int send(const Commands::Request &request);

} // namespace Remote
