/*
 * Compares the words with a fixed set of spellings: whole, in order and with nothing left over.
 */
#include "app/client.h"

bool Client::sendsItself(const QStringList &words)
{
    if (words == QStringList { QStringLiteral("editor") }
        || words == QStringList { QStringLiteral("quit") }) {
        return true;
    }
    static const QStringList kinds
        = { QStringLiteral("area"), QStringLiteral("window"), QStringLiteral("screen") };
    static const QStringList delays
        = { QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("10") };
    if (words.size() < 2 || words[0] != QLatin1String("capture") || !kinds.contains(words[1]))
        return false;
    // `capture area --delay 5` passes with its four words; `--delay 4`, or three words, does not.
    return words.size() == 2
        || (words.size() == 4 && words[2] == QLatin1String("--delay") && delays.contains(words[3]));
}
