/*
 * Runs the capture and join flows over fakes and checks what reaches the clipboard, the editor,
 * the thumbnail and the alerts. A test makes a Rig, sets the fakes' answers, starts a flow and
 * waits until capturing or joining is false before it judges the outcome. An area capture also
 * needs answerPicker in between, as it stays busy until its picker is answered. The
 * askedForScreenRecording setting and the recent captures outlast a Rig, so tests must allow for
 * what earlier ones left.
 */
#include "flows/captureflow.h"

#include "capture/areapickerview.h"
#include "capture/thumbnailview.h"
#include "editor/editormodel.h"
#include "flows/joinflow.h"
#include "render/codec.h"
#include "render/pngwriter.h"
#include "store/capturehistory.h"
#include "support/fakes.h"
#include "support/wait.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

Platform::Screen screenOf(QRect frame, double scale)
{
    Platform::Screen s;
    s.name = QStringLiteral("main");
    s.frame = frame;
    s.available = frame;
    // frame is in points and this is the same rectangle in pixels: 1440 × 900 at scale 2 gives
    // 2880 × 1800. The position is multiplied too.
    s.pixels = QRect(frame.topLeft() * scale, frame.size() * scale);
    s.scale = scale;
    return s;
}

// A window of another application that the front-window capture can take.
Platform::WindowInfo otherWindow()
{
    Platform::WindowInfo w;
    w.id = 7;
    w.pid = 1;
    w.ordinary = true;
    w.mapped = true;
    w.appName = QStringLiteral("xterm");
    // Already in pixels, so a capture of this window is expected at 600 × 400 and is not
    // multiplied by the scale.
    w.pixels = QRect(100, 100, 600, 400);
    return w;
}

// The flows over fakes: one desktop of 1440 × 900 points at 2 pixels per point.
struct Rig
{
    // The order of the members matters: model is built from clipboard, services from the fakes,
    // and both flows from services and model, so none of them may move above what it uses.
    FakeDesktop desktop;
    FakeGrabber grabber;
    FakeClipboard clipboard;
    FakeHotKeys keys;
    int editorShown = 0;
    // What the file chooser returns. An empty list stands for a chooser that was cancelled.
    QStringList chosen;
    EditorModel model { clipboard };
    Services services { desktop, grabber, clipboard, keys, [this] { ++editorShown; },
        [this](const FileChoice &) { return chosen; } };
    CaptureFlow::Flow capture { services, model };
    JoinFlow::Flow join { services, model };

    Rig()
    {
        desktop.screenList = { screenOf({ 0, 0, 1440, 900 }, 2) };
        desktop.primary = desktop.screenList.front();
        grabber.list = { otherWindow() };
        // Marks the desktop's own permission request as already made, so a missing permission
        // leads to an alert. Tests of the first request set this to false afterwards.
        QSettings().setValue(QStringLiteral("askedForScreenRecording"), true);
    }
    // Deletes what was handed to deleteLater while the fakes and flows still exist. Members are
    // destroyed only after this body, so such objects cannot outlive the things they may refer to.
    ~Rig() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Answers the area picker, if one is up: a drag of 100 × 50 points, or Esc.
    void answerPicker(bool drag)
    {
        // A failed ASSERT leaves just this helper, and the calling test goes on to its own wait.
        ASSERT_TRUE(waitUntil([&] { return !desktop.overlays.isEmpty(); }, 5000));
        auto *view = qobject_cast<AreaPickerView *>(desktop.overlays.back());
        ASSERT_TRUE(view);
        // The rectangle is in points, so at scale 2 it becomes a picture of 200 × 100 pixels.
        if (drag && view->onDone)
            view->onDone(QRectF(10, 10, 100, 50));
        else if (view->onCancel)
            view->onCancel();
    }
};

// How the grabber or the user responds in a case. The rows without permission use picture as well,
// as nothing is requested there.
enum class Answer { picture, refused, pickerCancelled, dialogCancelled };

struct RunCase
{
    const char *name;
    CaptureKind kind;
    bool permission;
    Answer answer;
    QSize delivered; // picture pixels on the clipboard and in the editor; empty: none
    int alerts;
};

// The sizes follow from the rig: the screen's 1440 × 900 points times 2, the window's own pixels,
// and the picker's 100 × 50 points times 2. A cancel stays silent, while a refusal or a missing
// permission brings one alert.
const RunCase runCases[] = {
    { "screen", CaptureKind::screen, true, Answer::picture, { 2880, 1800 }, 0 },
    { "window", CaptureKind::window, true, Answer::picture, { 600, 400 }, 0 },
    { "area dragged", CaptureKind::area, true, Answer::picture, { 200, 100 }, 0 },
    { "area cancelled", CaptureKind::area, true, Answer::pickerCancelled, {}, 0 },
    { "screen refused by the desktop", CaptureKind::screen, true, Answer::refused, {}, 1 },
    { "window refused by the desktop", CaptureKind::window, true, Answer::refused, {}, 1 },
    { "area refused by the desktop", CaptureKind::area, true, Answer::refused, {}, 1 },
    { "window cancelled in the desktop's picker", CaptureKind::window, true,
        Answer::dialogCancelled, {}, 0 },
    { "screen without permission", CaptureKind::screen, false, Answer::picture, {}, 1 },
    { "window without permission", CaptureKind::window, false, Answer::picture, {}, 1 },
    { "area without permission", CaptureKind::area, false, Answer::picture, {}, 1 },
};

TEST(CaptureFlow, eachKindDeliversOrExplains)
{
    for (const auto &c : runCases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.desktop.permission = c.permission;
        rig.desktop.answer = Platform::AlertButton::third; // Cancel in the permission alert
        if (c.answer == Answer::refused)
            rig.grabber.failWith(QStringLiteral("refused"));
        // No picture and no error, but the last field set: this result stands for the user closing
        // the desktop's own picker, and it must not lead to an alert.
        if (c.answer == Answer::dialogCancelled)
            rig.grabber.answer = [](QRect) { return Platform::GrabResult { {}, {}, false, true }; };

        rig.capture.run(c.kind);
        // With permission, run returns while the capture is still going. Without it the matter is
        // settled inside run, so capturing is already false.
        EXPECT_EQ(rig.capture.capturing(), c.permission);
        // A refused area never gets as far as its picker, and waiting for one would fail the test.
        if (c.permission && c.kind == CaptureKind::area
            && (c.answer == Answer::picture || c.answer == Answer::pickerCancelled))
            rig.answerPicker(c.answer == Answer::picture);
        ASSERT_TRUE(waitUntil([&] { return !rig.capture.capturing(); }, 5000));

        const QImage copied = rig.clipboard.picture();
        // A null QImage has the size 0 × 0 but a default QSize is -1 × -1, so null is mapped by
        // hand to match the rows that deliver nothing.
        EXPECT_EQ(copied.isNull() ? QSize() : copied.size(), c.delivered);
        EXPECT_EQ(rig.model.base() ? rig.model.base()->size() : QSize(), c.delivered);
        EXPECT_EQ(rig.capture.thumbnail().current() != nullptr, !c.delivered.isEmpty());
        EXPECT_EQ(int(rig.desktop.alerts.size()), c.alerts);
        if (!c.delivered.isEmpty()) {
            EXPECT_DOUBLE_EQ(rig.model.scale(), 2);
        }
        // Without permission the grabber must not be asked at all.
        EXPECT_EQ(rig.grabber.requests.empty(), !c.permission);
    }
}

// The thumbnail says "Copied." only when the desktop's clipboard took the picture.
TEST(CaptureFlow, thumbnailSaysCopiedOnlyWhenTheClipboardTookIt)
{
    for (const bool offers : { true, false }) {
        SCOPED_TRACE(offers);
        Rig rig;
        // With false the clipboard does not take the picture. The thumbnail must still come up,
        // with the other title.
        rig.clipboard.offers = offers;
        rig.capture.run(CaptureKind::screen);
        ASSERT_TRUE(waitUntil([&] { return !rig.capture.capturing(); }, 5000));
        ASSERT_TRUE(rig.capture.thumbnail().current());
        EXPECT_EQ(rig.capture.thumbnail().current()->title(), Thumbnail::accessibleName(offers));
    }
}

TEST(CaptureFlow, aSecondRunWhileCapturingIsDropped)
{
    Rig rig;
    rig.capture.run(CaptureKind::area);
    // The first run keeps the flow busy until its picker is answered, so this run and the next are
    // dropped, not queued: one grab, one copy and one overlay in the end.
    rig.capture.run(CaptureKind::screen);
    rig.capture.run(CaptureKind::area);
    rig.answerPicker(true);
    ASSERT_TRUE(waitUntil([&] { return !rig.capture.capturing(); }, 5000));
    EXPECT_EQ(rig.grabber.requests.size(), 1u);
    EXPECT_EQ(rig.clipboard.copies, 1);
    EXPECT_EQ(rig.desktop.overlays.size(), 1);
}

// The picture to pick from is taken only once the desktop has cleared the screen for it (GNOME
// closes its overview first), and the capture counts as running meanwhile.
TEST(CaptureFlow, anAreaIsGrabbedOnlyOnceTheScreenIsClearedForThePick)
{
    Rig rig;
    // Makes the fake desktop park the flow's continuation in heldPick, which stops the capture
    // just before its grab.
    rig.desktop.holdPicks = true;
    rig.capture.run(CaptureKind::area);
    ASSERT_TRUE(waitUntil([&] { return bool(rig.desktop.heldPick); }, 5000));
    rig.capture.run(CaptureKind::screen);
    // Lets queued work run, so that a grab made too early would show in the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.grabber.requests.empty());
    EXPECT_TRUE(rig.desktop.overlays.isEmpty());
    // Plays the desktop reporting that the screen is clear; only now may the grab and the picker
    // follow.
    rig.desktop.heldPick();
    rig.answerPicker(true);
    ASSERT_TRUE(waitUntil([&] { return !rig.capture.capturing(); }, 5000));
    EXPECT_EQ(rig.grabber.requests.size(), 1u);
    EXPECT_EQ(rig.clipboard.copies, 1);
}

TEST(CaptureFlow, thumbnailClickBringsTheEditorForward)
{
    Rig rig;
    rig.capture.run(CaptureKind::screen);
    ASSERT_TRUE(waitUntil([&] { return rig.capture.thumbnail().current() != nullptr; }, 5000));
    // Counted before the click, so activations made during the capture do not matter and the click
    // must add exactly one.
    const int activations = rig.desktop.activations;
    auto *view = qobject_cast<ThumbnailView *>(rig.capture.thumbnail().current());
    ASSERT_TRUE(view);
    view->click();
    EXPECT_EQ(rig.editorShown, 1);
    EXPECT_EQ(rig.desktop.activations, activations + 1);
    EXPECT_EQ(rig.capture.thumbnail().current(), nullptr);
}

TEST(CaptureFlow, aPictureTheDesktopDidNotAllow)
{
    for (const bool picks : { false, true }) {
        for (const CaptureKind kind :
            { CaptureKind::screen, CaptureKind::window, CaptureKind::area }) {
            SCOPED_TRACE(QStringLiteral("%1, desktop picks the window: %2")
                             .arg(int(kind))
                             .arg(picks)
                             .toStdString());
            Rig rig;
            rig.grabber.picks = picks;
            // A refusal of permission by the desktop, as opposed to the plain error from failWith.
            // It must lead to the same single alert for each kind, whether or not the desktop
            // picks the window.
            rig.grabber.refuse(QStringLiteral("not allowed"));
            rig.capture.run(kind);
            ASSERT_TRUE(waitUntil([&] { return !rig.capture.capturing(); }, 5000));
            ASSERT_EQ(rig.desktop.alerts.size(), 1u) << "never a silent nothing";
            const Platform::Alert &alert = rig.desktop.alerts.front();
            EXPECT_EQ(alert.message, "Vimbrel was not allowed to take a screenshot");
            EXPECT_TRUE(alert.informative.contains(QStringLiteral("privacy settings")));
            EXPECT_TRUE(alert.buttons.isEmpty()) << "no settings link known, nothing to reopen";
            EXPECT_EQ(rig.desktop.relaunches, 0);
            EXPECT_TRUE(rig.clipboard.picture().isNull());
            // Counts how often the desktop was asked to pick a window. A refused request counts
            // too, while a screen or an area must not use this way even where it is offered.
            EXPECT_EQ(rig.grabber.windowRequests, picks && kind == CaptureKind::window ? 1 : 0);
        }
    }
}

TEST(CaptureFlow, theDesktopPicksTheFrontWindow)
{
    Rig rig;
    rig.grabber.picks = true;
    // With no windows listed, a flow that still chose one by itself would have nothing to take, so
    // the picture below proves that the desktop's pick was used.
    rig.grabber.list.clear(); // the portal lists no windows
    rig.capture.run(CaptureKind::window);
    ASSERT_TRUE(waitUntil([&] { return !rig.capture.capturing(); }, 5000));
    EXPECT_TRUE(rig.desktop.alerts.empty());
    EXPECT_EQ(rig.grabber.windowRequests, 1);
    EXPECT_EQ(rig.clipboard.picture().size(), QSize(600, 400));
    EXPECT_DOUBLE_EQ(rig.model.scale(), 2) << "the scale of the screen under the pointer";
}

// Where the desktop hands its picture over as a PNG file (portals), those bytes are on the
// clipboard before the picture is decoded, with the capture's resolution, and stay there when
// the decoded picture is exactly theirs; otherwise our own encoding replaces them, and nothing of
// a file that could not be decoded is left.
TEST(CaptureFlow, theDesktopsOwnFileIsOfferedBeforeItIsDecoded)
{
    const auto pngOf = [](const QImage &image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    QImage desktopPicture(2880, 1800, QImage::Format_RGB32);
    desktopPicture.fill(Qt::darkCyan);
    const QByteArray file = pngOf(desktopPicture);
    // The file with the resolution for 2 pixels per point written into it, which is the exact form
    // the clipboard has to offer.
    const QByteArray offered = Render::withResolution(file, Render::dotsPerMetre(2)).value();

    struct Case
    {
        const char *name;
        CaptureKind kind;
        bool asFile; // the decoded picture is exactly the file's
        bool decodes;
        bool early; // the file's bytes are offered before the picture comes
        int copies; // clipboard writes in all
        bool stays; // the file's bytes are what the clipboard offers at the end
    };
    // The copies follow from the other columns. An exact picture keeps the early offer as the only
    // write. See-through pixels or a failed decode need a second write, to replace or withdraw
    // that offer. An area has no early offer and writes once, after the pick.
    const Case cases[] = {
        { "screen", CaptureKind::screen, true, true, true, 1, true },
        { "window the desktop picks", CaptureKind::window, true, true, true, 1, true },
        { "screen with see-through pixels in the file", CaptureKind::screen, false, true, true, 2,
            false },
        { "screen whose file cannot be decoded", CaptureKind::screen, true, false, true, 2, false },
        { "area: a part of the picture", CaptureKind::area, true, true, false, 1, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Of these rows, just the window one lets the desktop pick, which is the way its file
        // comes from the desktop.
        rig.grabber.picks = c.kind == CaptureKind::window;
        rig.grabber.file = file;
        rig.grabber.asFile = c.asFile;
        rig.grabber.answer = [&](QRect) { return Platform::GrabResult { desktopPicture, {} }; };
        // The failure concerns the decoding alone: the file has been handed over and offered by
        // then, so there is something to withdraw.
        if (!c.decodes)
            rig.grabber.failWith(QStringLiteral("The desktop's screenshot could not be read."));
        // Earlier rows may have left captures in this folder, so a new one is recognised by the
        // list growing and not by a fixed count.
        const QStringList before = CaptureHistory::list(CaptureHistory::folder());

        rig.capture.run(c.kind);
        // held is the rest of the grab, parked by the fake. Until the test calls it, the clipboard
        // shows what was offered before decoding.
        ASSERT_TRUE(waitUntil([&] { return bool(rig.grabber.held); }, 5000));
        if (c.early) {
            EXPECT_EQ(rig.clipboard.copies, 1) << "offered while the picture is decoded";
            ASSERT_TRUE(rig.clipboard.data);
            EXPECT_EQ(rig.clipboard.data->data(QStringLiteral("image/png")), offered);
        } else {
            // The file shows the whole screen, so nothing may be offered before the user has
            // chosen a part of it.
            EXPECT_EQ(rig.clipboard.copies, 0);
        }
        // Empties held before calling what was in it, so the grab cannot be finished twice and
        // anything parked during the call is kept.
        std::exchange(rig.grabber.held, nullptr)();
        if (c.kind == CaptureKind::area)
            rig.answerPicker(true);
        ASSERT_TRUE(waitUntil([&] { return !rig.capture.capturing(); }, 5000));
        // A screen or a picked window is requested together with its file. An area is cut from the
        // decoded picture, so it must not ask for one.
        EXPECT_EQ(rig.grabber.encodedGrabs, c.kind == CaptureKind::area ? 0 : 1);
        EXPECT_EQ(rig.clipboard.copies, c.copies);
        ASSERT_TRUE(rig.clipboard.data);
        const QByteArray png = rig.clipboard.data->data(QStringLiteral("image/png"));
        EXPECT_EQ(png == offered, c.stays);
        if (!c.decodes) {
            EXPECT_TRUE(rig.clipboard.data->formats().isEmpty()) << "the offer is withdrawn";
            EXPECT_EQ(rig.desktop.alerts.size(), 1u);
            EXPECT_FALSE(rig.capture.thumbnail().current());
            continue;
        }
        const QImage copied = rig.clipboard.picture();
        EXPECT_EQ(copied.size(), c.kind == CaptureKind::area ? QSize(200, 100) : QSize(2880, 1800));
        // The resolution must be there in our own encoding too, not just in the desktop's file.
        EXPECT_EQ(copied.dotsPerMeterX(), Render::dotsPerMetre(2));
        // TIFF is made from the decoded picture.
        const QImage tiff
            = QImage::fromData(rig.clipboard.data->data(QStringLiteral("image/tiff")), "TIFF");
        EXPECT_EQ(tiff.size(), copied.size());
        if (c.stays) {
            // Kept in Recent captures as the desktop wrote it, at one pixel per point.
            QStringList after;
            ASSERT_TRUE(waitUntil(
                [&] {
                    after = CaptureHistory::list(CaptureHistory::folder());
                    return after.size() > before.size();
                },
                5000));
            // The capture just saved is taken from the front of the list, so this depends on the
            // newest coming first.
            QFile kept(after.constFirst());
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), Render::withResolution(file, Render::dotsPerMetre(1)));
        }
    }
}

struct PermissionCase
{
    const char *name;
    bool askedBefore;
    Platform::AlertButton button;
    // Empty when reopening works, otherwise the reason it failed.
    std::optional<QString> relaunchFailure;
    int requests; // desktop's own permission requests
    int alerts;
    int relaunches;
    int quits;
};

// The alert's first button opens the settings, the second quits and reopens, the third cancels.
// The app quits only when the relaunch worked; when it fails, a second alert follows and the app
// keeps running.
const PermissionCase permissionCases[] = {
    { "first time: the desktop asks", false, Platform::AlertButton::third, {}, 1, 0, 0, 0 },
    { "later: Cancel", true, Platform::AlertButton::third, {}, 0, 1, 0, 0 },
    { "later: Open Settings", true, Platform::AlertButton::first, {}, 0, 1, 0, 0 },
    { "later: Quit and Reopen", true, Platform::AlertButton::second, {}, 0, 1, 1, 1 },
    { "later: reopening fails", true, Platform::AlertButton::second, QStringLiteral("no exec"), 0,
        2, 1, 0 },
};

TEST(CaptureFlow, permissionBranchAndRelaunch)
{
    for (const auto &c : permissionCases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Has to come after the Rig is made, because its constructor stores true under the same
        // key.
        QSettings().setValue(QStringLiteral("askedForScreenRecording"), c.askedBefore);
        rig.desktop.permission = false;
        rig.desktop.answer = c.button;
        rig.desktop.relaunchFailure = c.relaunchFailure;
        rig.capture.run(CaptureKind::screen);
        // Checked without waiting, as run settles a missing permission before it returns.
        EXPECT_FALSE(rig.capture.capturing());
        EXPECT_EQ(rig.desktop.captureRequests, c.requests);
        EXPECT_EQ(int(rig.desktop.alerts.size()), c.alerts);
        EXPECT_EQ(rig.desktop.relaunches, c.relaunches);
        EXPECT_EQ(rig.desktop.quits, c.quits);
        EXPECT_TRUE(rig.grabber.requests.empty());
        if (c.alerts == 2) {
            EXPECT_EQ(rig.desktop.alerts.back().message, "Vimbrel could not reopen itself");
        }
    }
    // The setting outlasts the test, so the value from the last row is taken away again.
    QSettings().remove(QStringLiteral("askedForScreenRecording"));
}

struct JoinCase
{
    const char *name;
    int files;
    bool chooserUsed; // through run() rather than join()
    bool cancelled;
    int alerts;
    bool joined; // a join started (the editor opens with its message)
};

// Thirty-one files bring an alert and no join, while two equally missing ones do start a join, so
// it is the number that is turned down and not the paths.
const JoinCase joinCases[] = {
    { "two missing files", 2, false, false, 0, true },
    { "thirty-one files", 31, false, false, 1, false },
    { "chooser cancelled", 2, true, true, 0, false },
    { "chosen files", 2, true, false, 0, true },
};

TEST(JoinFlow, joinAlertsOrStarts)
{
    for (const auto &c : joinCases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        QStringList files;
        // None of these paths can be read, so a join that starts ends with the failure message.
        // That tells it apart from one that never began, which leaves the message empty.
        for (int i = 0; i < c.files; ++i)
            files << QStringLiteral("/nonexistent/shot %1.png").arg(i);
        rig.chosen = c.cancelled ? QStringList() : files;
        if (c.chooserUsed)
            rig.join.run();
        else
            rig.join.join(files);
        EXPECT_EQ(int(rig.desktop.alerts.size()), c.alerts);
        EXPECT_EQ(rig.editorShown, c.joined ? 1 : 0);
        if (!c.joined) {
            EXPECT_FALSE(rig.join.joining());
            EXPECT_TRUE(rig.model.message().isEmpty());
            continue;
        }
        // Missing files join quickly: the outcome may already be in.
        ASSERT_TRUE(waitUntil([&] { return !rig.join.joining(); }, 10000));
        EXPECT_EQ(rig.model.message(), "These pictures could not be joined.");
    }
}

} // namespace
