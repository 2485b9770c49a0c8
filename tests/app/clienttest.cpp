#include "app/client.h"

#include "app/commands.h"

#include <gtest/gtest.h>

// The client sends a request itself only when the running instance reads exactly that request
// from the same words; everything else, right or wrong, goes to the full program unchanged.
TEST(Client, sendsItselfExactlyTheRequestsTheInstanceReadsBackTheSame)
{
    struct Case
    {
        QStringList words;
        bool sent;
    };
    const Case cases[] = {
        { { "capture", "screen" }, true },
        { { "capture", "area" }, true },
        { { "capture", "window", "--delay", "10" }, true },
        { { "capture", "area", "--delay", "3" }, true },
        { { "editor" }, true },
        { { "quit" }, true },
        { {}, false }, // starts the program
        { { "-demo" }, false },
        { { "capture" }, false }, // usage error: the full program prints the usage
        { { "capture", "screen", "--delay" }, false },
        { { "capture", "screen", "--delay", "4" }, false },
        { { "capture", "screen", "--delay", "03" }, false }, // read as 3, but not as written
        { { "capture", "everything" }, false },
        { { "editor", "now" }, false },
        { { "open", "/tmp/a.png" }, false }, // paths are the full program's to resolve
        { { "ocr", "a.png" }, false },
        { { "--help" }, false },
        { { "--version" }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.join(u' ').toStdString());
        EXPECT_EQ(Client::sendsItself(c.words), c.sent);
        if (c.sent) {
            const Commands::Request request = Commands::parse(c.words);
            EXPECT_TRUE(request.desktop());
            EXPECT_NE(request.kind, Commands::Request::Kind::start);
            EXPECT_EQ(request.words(), c.words);
        }
    }
}
