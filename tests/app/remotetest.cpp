// The running instance's end of the session-bus requests, called as the bus would call it.
#include "app/remote.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Hands Remote::Server word lists that must be turned down, then one good request, and checks both
// the answers and how often the callback ran.
TEST(RemoteServer, answersShortlyAndNeverRepeatsTheRequest)
{
    QTemporaryDir dir;
    int handled = 0;
    Remote::Server server([&](const Commands::Request &) -> std::optional<QString> {
        ++handled;
        return std::nullopt;
    });
    // 8 << 20 is 8,388,608 characters, so an answer that quoted this word back would break the
    // 300-character limit checked below.
    const QString large(8 << 20, u'x');
    struct RunCase
    {
        const char *name;
        QStringList words;
        QString answer; // its start
    };
    const RunCase cases[] = {
        { "an unknown word of 8 MB", { large }, "Not a request for the running Vimbrel." },
        { "a known word, then 8 MB", { QStringLiteral("quit"), large },
            "Not a request for the running Vimbrel." },
        { "a command for the command line", { QStringLiteral("ocr"), large },
            "Not a request for the running Vimbrel." },
        { "open, a missing file",
            { QStringLiteral("open"), dir.filePath(QStringLiteral("missing.png")) },
            "cannot open " + dir.filePath(QStringLiteral("missing.png"))
                + ": No such file or directory" },
        { "open, a folder", { QStringLiteral("open"), dir.path() }, "cannot open " },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString answer = server.Run(c.words);
        // Only the start is compared, as the folder case gives just the prefix; the left(200)
        // keeps a failure message short even if the answer is huge.
        EXPECT_TRUE(answer.startsWith(c.answer)) << answer.left(200).toStdString();
        EXPECT_LT(answer.size(), 300);
    }
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(server.Run({ QStringLiteral("editor") }), QString());
    // The callback's nullopt comes back as an empty answer, and the count shows that the refusals
    // before it left the server usable.
    EXPECT_EQ(handled, 1);
}
