/*
 * Checks the size and place of pinned panels, their window flags, their lifetime and their
 * resizing. Pinner::panelSize and Pinner::panelFrame are tested with plain numbers first, then
 * used to predict where a real panel appears. The remaining tests pin pictures and watch the
 * widgets through closing, through the end of their owner and through resizing; what needs the
 * event loop is awaited with waitUntil.
 */
#include "ui/pinner.h"

#include "uitest.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

using namespace UiTest;

TEST(Pinner, panelSizeFollowsTheScreenAndTheMinimum)
{
    struct Case
    {
        const char *name;
        QSizeF pixels;
        double scale;
        QRectF visible;
        QSizeF size;
    };
    // The expected sizes fit a limit of 40 % of the visible width and half its height, with a
    // floor of 120 x 80. The first picture is 1440 x 900 after dividing by its scale, and 40 % of
    // 1440 is 576, so the height becomes 360. The floor holds for each side alone and may change
    // the shape: 500 x 2000 shrinks to 100 x 400, then widens to 120 x 400.
    const Case cases[] = {
        { "Retina capture on a small screen", { 2880, 1800 }, 2, { 0, 25, 1440, 875 },
            { 576, 360 } },
        { "small picture gets the minimum", { 100, 50 }, 1, { 0, 0, 1440, 875 }, { 120, 80 } },
        { "scale below 1 counts as 1", { 200, 100 }, 0.5, { 0, 0, 1200, 800 }, { 200, 100 } },
        { "too tall only", { 500, 2000 }, 1, { 0, 0, 1200, 800 }, { 120, 400 } },
        { "too wide only", { 1000, 100 }, 1, { 0, 0, 1200, 800 }, { 480, 80 } },
        { "scale not a number counts as 1", { 300, 200 }, std::nan(""), { 0, 0, 1200, 800 },
            { 300, 200 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QSizeF size = Pinner::panelSize(c.pixels, c.scale, c.visible);
        EXPECT_NEAR(size.width(), c.size.width(), 1e-9);
        EXPECT_NEAR(size.height(), c.size.height(), 1e-9);
    }
    // The panel sits in the top right corner, 40 in from both edges: x is 824, and y is 65 because
    // the visible area starts at 25.
    EXPECT_EQ(Pinner::panelFrame({ 576, 360 }, { 0, 25, 1440, 875 }),
        QRectF(1440 - 576 - 40, 25 + 40, 576, 360));
}

TEST(Pinner, panelsFloatWithoutTakingTheFocusAndGoWhenClosed)
{
    Pinner pinner;
    const QImage picture = filled(400, 200, Qt::darkCyan);
    pinner.pin(picture, 1);
    pinner.pin(picture, 1); // the same picture twice: two panels
    pinner.pin(picture, 1);
    pinner.pin(QImage(), 1); // nothing to show: no panel
    const QList<QWidget *> panels = pinner.panels();
    ASSERT_EQ(panels.size(), 3);

    QWidget *panel = panels.first();
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Pinned screenshot"));
    const Qt::WindowFlags flags = panel->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    // Window types share bits, so the whole type field is compared; testing for Qt::Tool with a
    // plain "and" would also match an ordinary window.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel->isVisible());

    const QRectF visible = QGuiApplication::primaryScreen()->availableGeometry();
    const QSizeF size = Pinner::panelSize(picture.size(), 1, visible);
    EXPECT_EQ(panel->geometry(), Pinner::panelFrame(size, visible).toRect());

    // Two closed, one more pinned: the open one and the new one are left.
    QPointer<QWidget> closed = panels.at(1);
    panels.at(1)->close();
    panels.at(2)->close();
    pinner.pin(picture, 1);
    EXPECT_EQ(pinner.panels().size(), 2);
    EXPECT_TRUE(pinner.panels().contains(panel));
    EXPECT_TRUE(waitUntil([&] { return closed.isNull(); })); // released
}

// Whatever is left open goes with its owner, also a panel closed a moment ago whose deferred
// delete has not come yet (the event loop may have ended by then).
TEST(Pinner, panelsGoWithTheirOwner)
{
    for (const bool destroyed : { false, true }) {
        SCOPED_TRACE(destroyed ? "owner destroyed" : "closeAll");
        auto pinner = std::make_unique<Pinner>();
        for (int i = 0; i < 3; ++i)
            pinner->pin(filled(300, 200), 2);
        // QPointer turns null when its widget is destroyed, so the check below can tell deleted
        // panels from merely hidden ones.
        QList<QPointer<QWidget>> panels;
        for (QWidget *panel : pinner->panels())
            panels << panel;
        ASSERT_EQ(panels.size(), 3);
        panels.at(1)->close();
        if (destroyed)
            pinner.reset();
        else
            pinner->closeAll();
        // No events are processed before this check, so a panel left to a deferred delete would
        // still be there and fail it.
        for (const QPointer<QWidget> &panel : panels)
            EXPECT_TRUE(panel.isNull());
        if (pinner) {
            EXPECT_TRUE(pinner->panels().isEmpty());
            pinner->pin(filled(300, 200), 2); // still usable
            EXPECT_EQ(pinner->panels().size(), 1);
        }
    }
}

TEST(Pinner, resizingKeepsTheAspectRatio)
{
    Pinner pinner;
    pinner.pin(filled(400, 200), 1);
    QWidget *panel = pinner.panels().value(0);
    ASSERT_NE(panel, nullptr);
    const double aspect = double(panel->width()) / panel->height();

    panel->resize(panel->width() + 100, panel->height()); // wider only
    // Sizes are whole pixels, so the ratio can't be exact: at 420 x 210, one pixel of height
    // changes it by about 0.01.
    EXPECT_TRUE(waitUntil(
        [&] { return std::abs(double(panel->width()) / panel->height() - aspect) < 0.02; }));
    panel->resize(panel->width(), panel->height() + 90); // taller only
    // Read before waiting, so that a correction which changes the height instead of the width
    // shows up below.
    const int height = panel->height();
    EXPECT_TRUE(waitUntil(
        [&] { return std::abs(double(panel->width()) / panel->height() - aspect) < 0.02; }));
    EXPECT_EQ(panel->height(), height); // the side the user moved wins
}
