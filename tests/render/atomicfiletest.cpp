// The atomic writer: a kill at any moment of a write leaves the old file or the new one, and no
// other name in the folder.
#include "render/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

// Each round forks a child that writes the same name over and over, kills it after a delay and
// then looks at what the folder holds. The delay grows from 20 ms in round 0 to 20 + 7 * 7 = 69 ms
// in round 7, so the kills fall at different points of the writing.
TEST(AtomicFile, aKillInTheMiddleLeavesNoOtherName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(Render::writeFileAtomically(path, "old").ok());
    // 16 MiB makes each write long enough for a kill to land inside it, and the bytes differ from
    // "old", so a mixed or short file matches neither.
    const QByteArray large(16 << 20, 'n');
    for (const bool replace : { true, false }) {
        SCOPED_TRACE(replace ? "replacing" : "a new name");
        for (int round = 0; round < 8; ++round) {
            // An earlier round may have left the file, and a write that may not replace would then
            // be refused at once.
            if (!replace)
                QFile::remove(path);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Writes until killed.
                for (;;) {
                    (void)Render::writeFileAtomically(path, large, { 0666, replace });
                    // Frees the name again; otherwise every later pass would be refused and there
                    // would be no write left to interrupt.
                    if (!replace)
                        ::unlink(QFile::encodeName(path).constData());
                }
            }
            ::usleep(useconds_t(20'000 + round * 7'000));
            ::kill(child, SIGKILL);
            // The kill is asynchronous: only after the wait is the child surely gone and the
            // folder at rest.
            int status = 0;
            ::waitpid(child, &status, 0);
            const QStringList left = QDir(dir.path())
                                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                             | QDir::NoDotAndDotDot);
            // None is allowed too: a child that may not replace can die between its unlink and the
            // end of its next write.
            EXPECT_LE(left.size(), 1) << qPrintable(left.join(u' '));
            QFile file(path);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = file.readAll();
                EXPECT_TRUE(bytes == "old" || bytes == large) << "a part of a write";
            }
        }
    }
}

TEST(AtomicFile, replacesOrRefusesAsAsked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.png"));
    struct WriteCase
    {
        const char *name;
        QByteArray bytes;
        bool replace;
        int error;
        QByteArray after;
    };
    // The order matters, as each case starts from the file the one before it left: the refused
    // "second" must still find "first".
    const WriteCase cases[] = {
        { "a new file", "first", false, 0, "first" },
        { "not replaced unless asked", "second", false, EEXIST, "first" },
        { "replaced", "third", true, 0, "third" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Render::Saved saved = Render::writeFileAtomically(path, c.bytes, { 0600, c.replace });
        EXPECT_EQ(saved.error, c.error);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.after);
        // Qt keeps one hex digit per class of user, so 0x0077 covers group and others; mode 0600
        // leaves both digits zero.
        EXPECT_EQ(int(file.permissions() & 0x0077), 0) << "the owner's alone";
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(
        Render::writeFileAtomically(dir.filePath(QStringLiteral("missing/out.png")), "x").error,
        ENOENT);
}
