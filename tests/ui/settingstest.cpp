#include "ui/settingspanel.h"
#include "uitest.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(SettingsPanel, marksTheShortcutsAnotherAppHolds)
{
    struct Case
    {
        const char *name;
        QSet<quint32> taken;
        std::array<bool, 3> marked;
        bool note;
    };
    const Case cases[] = {
        { "none taken", {}, { false, false, false }, false },
        { "front window taken", { 2 }, { false, true, false }, true },
        { "all taken", { 1, 2, 3 }, { true, true, true }, true },
        { "an unknown id", { 7 }, { false, false, false }, true },
    };
    const char *lines[] = { "Control-Shift-1: capture an area",
        "Control-Shift-2: capture the front window", "Control-Shift-3: capture the whole screen" };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SettingsPanel panel([&] { return c.taken; });
        panel.show();
        for (int i = 0; i < 3; ++i) {
            const QString expected = QString::fromLatin1(lines[i])
                + (c.marked[i] ? QStringLiteral(" (used by another app)") : QString());
            EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("shortcut%1").arg(i + 1))->text(),
                expected);
        }
        EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("takenNote"))->isVisible(), c.note);
    }
}

TEST(SettingsPanel, followsChangesWhileShownAndAsksForAFeature)
{
    QSet<quint32> taken;
    SettingsPanel panel([&] { return taken; });
    panel.show();
    auto *note = panel.findChild<QLabel *>(QStringLiteral("takenNote"));
    EXPECT_FALSE(note->isVisible());
    taken = { 3 };
    panel.refresh();
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(panel.findChild<QLabel *>(QStringLiteral("shortcut3"))
                    ->text()
                    .endsWith(u" (used by another app)"));
    taken.clear();
    panel.refresh();
    EXPECT_FALSE(note->isVisible());

    int requests = 0;
    QObject::connect(&panel, &SettingsPanel::featureRequested, [&] { ++requests; });
    QTest::mouseClick(
        panel.findChild<QPushButton *>(QStringLiteral("requestFeature")), Qt::LeftButton);
    EXPECT_EQ(requests, 1);
}
