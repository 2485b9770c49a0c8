/*
 * Checks what the settings panel shows and does, finding its widgets by object name. The panel
 * gets its facts from callables: one returns the ids of the shortcuts held elsewhere, an optional
 * second one tells whether the desktop offers shortcuts at all. Tests change the captured
 * variables and call refresh() to see the labels follow. The autostart test works on real files,
 * in a temporary configuration folder.
 */
#include "ui/settingspanel.h"
#include "uitest.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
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
    // Ids 1 to 3 belong to the labels shortcut1 to shortcut3. An id outside them, such as 7, marks
    // no line but still brings up the note, so the note depends on the set not being empty rather
    // than on a marked line.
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
        // A child widget counts as visible only while its parents are shown, so the isVisible()
        // checks need this.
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
    // Captured by reference, so that a later change reaches the panel at its next refresh().
    QSet<quint32> taken;
    SettingsPanel panel([&] { return taken; });
    panel.show();
    // The pointer is used again after each refresh(), which therefore has to update this label in
    // place and not build a new one.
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

// On a desktop without global shortcuts for applications (a Wayland desktop with no
// GlobalShortcuts portal), the panel says so instead of blaming another app, and the commands to
// bind stay listed.
TEST(SettingsPanel, saysWhenTheDesktopOffersNoShortcuts)
{
    bool offered = false;
    // Shortcut 2 is reported as taken as well, to show which message wins: while nothing is
    // offered, its line says "not offered" and the note about another app stays hidden.
    SettingsPanel panel([] { return QSet<quint32> { 2 }; }, [&] { return offered; });
    panel.show();
    auto *notOffered = panel.findChild<QLabel *>(QStringLiteral("notOfferedNote"));
    auto *taken = panel.findChild<QLabel *>(QStringLiteral("takenNote"));
    EXPECT_TRUE(notOffered->isVisible());
    EXPECT_FALSE(taken->isVisible());
    EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("shortcut2"))->text(),
        u"Control-Shift-2: capture the front window (not offered by this desktop)"_qs);
    EXPECT_TRUE(panel.findChild<QLabel *>(QStringLiteral("commands"))->isVisible());
    EXPECT_TRUE(panel.findChild<QLabel *>(QStringLiteral("commands"))
                    ->text()
                    .contains(u"vimbrel capture area"));

    offered = true; // a portal that appeared later
    panel.refresh();
    EXPECT_FALSE(notOffered->isVisible());
    EXPECT_TRUE(taken->isVisible());
    EXPECT_TRUE(panel.findChild<QLabel *>(QStringLiteral("shortcut2"))
                    ->text()
                    .endsWith(u" (used by another app)"));
}

// The panel lists the commands to bind in the desktop's keyboard settings, wraps its lines, and
// its "Start Vimbrel when I log in" box writes and removes the autostart entry.
TEST(SettingsPanel, showsTheCommandsAndTogglesAutostart)
{
    QTemporaryDir config;
    // The environment belongs to the whole process, so the value is kept and put back at the end;
    // later tests would otherwise be pointed at a folder that is deleted with config.
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    // Set before a panel is built, so that the autostart entry is looked for and written in the
    // temporary folder, not in the user's own configuration.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString entry = config.filePath(QStringLiteral("autostart/vimbrel.desktop"));
    {
        // With all three taken, each line carries its longer text, the case where wrapping
        // matters.
        SettingsPanel panel([] { return QSet<quint32> { 1, 2, 3 }; });
        panel.show();
        const QString commands = panel.findChild<QLabel *>(QStringLiteral("commands"))->text();
        for (const char *kind : { "area", "window", "screen" })
            EXPECT_TRUE(
                commands.contains(QStringLiteral("vimbrel capture ") + QLatin1String(kind)));
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(panel.findChild<QLabel *>(QStringLiteral("shortcut%1").arg(i))->wordWrap());

        auto *autostart = panel.findChild<QCheckBox *>(QStringLiteral("autostart"));
        ASSERT_NE(autostart, nullptr);
        EXPECT_FALSE(autostart->isChecked());
        autostart->click();
        // Checked without waiting: the entry has to be written before click() returns.
        EXPECT_TRUE(QFile::exists(entry));
        // Its title wraps in a label of its own, which toggles it as the box's own title would.
        auto *title = panel.findChild<QLabel *>(QStringLiteral("autostartTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(title->wordWrap());
        // The visible title is a separate label, so the box needs the same words as its accessible
        // name for screen readers to announce.
        EXPECT_EQ(autostart->accessibleName(), title->text());
        // The second toggle, this time through the label, unticks the box and has to remove the
        // entry again.
        QTest::mouseClick(title, Qt::LeftButton);
        EXPECT_FALSE(autostart->isChecked());
        EXPECT_FALSE(QFile::exists(entry));
    }
    {
        // Ticked when the entry is there.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(entry).absolutePath()));
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nExec=vimbrel\n");
        // Closing flushes the text to disk before the panel below looks for the entry.
        file.close();
        SettingsPanel panel([] { return QSet<quint32>(); });
        // Neither show() nor refresh() is called here, so the constructor alone must pick up the
        // existing entry.
        EXPECT_TRUE(panel.findChild<QCheckBox *>(QStringLiteral("autostart"))->isChecked());
    }
    qputenv("XDG_CONFIG_HOME", before);
}
