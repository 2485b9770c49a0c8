/*
 * Runs a modal alert for each table row and checks which button it reports. A timer queued
 * beforehand reads the open box and clicks one button, which lets the blocking call return with an
 * answer to compare.
 */
#include "ui/widgetsdesktop.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <gtest/gtest.h>

TEST(WidgetsDesktop, alertAnswersTheButtonInTheOrderAdded)
{
    struct AlertCase
    {
        const char *name;
        QStringList buttons;
        int press; // index into the buttons shown
        Platform::AlertButton expected;
        // Differs from buttons only in the first row, where an empty list must still give one OK
        // button.
        QStringList shown;
    };
    const AlertCase cases[] = {
        { "no buttons: one OK", {}, 0, Platform::AlertButton::first, { "OK" } },
        { "second of three", { "Open Settings", "Quit and Reopen", "Cancel" }, 1,
            Platform::AlertButton::second, { "Open Settings", "Quit and Reopen", "Cancel" } },
        { "third of three", { "A", "B", "C" }, 2, Platform::AlertButton::third, { "A", "B", "C" } },
    };
    WidgetsDesktop desktop;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList shown;
        QString text;
        // Must be queued before alert(), which blocks until a button is pressed; the lambda runs
        // inside that call, while the captured locals are alive.
        QTimer::singleShot(300, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            text = box->text() + "|" + box->informativeText();
            QList<QAbstractButton *> buttons;
            for (auto *b : box->buttons())
                buttons << b;
            // Laid out left to right in the order added.
            std::sort(
                buttons.begin(), buttons.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
            for (auto *b : buttons)
                shown << b->text();
            // Counts from the left after the sort, so press 1 in the second row clicks "Quit and
            // Reopen" and expects second.
            buttons.value(c.press)->click();
        });
        const auto answer
            = desktop.alert({ "The screenshot could not be taken", "Why.", c.buttons });
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(text, "The screenshot could not be taken|Why.");
    }
}
