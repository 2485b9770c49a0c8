// The application object itself on a private desktop: what it owns goes with it.
#include "app/application.h"

#include "editor/editormodel.h"
#include "support/wait.h"
#include "ui/editorview.h"
#include "ui/editorwindow.h"
#include "ui/pinner.h"

#include <QAction>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <memory>

// Pictures pinned from the editor belong to the application: quitting closes them, and so does
// the application's end, a panel the user has just closed included, with nothing left behind.
TEST(Application, pinnedPicturesCloseWhenItQuitsOrEnds)
{
    for (const bool quit : { true, false }) {
        SCOPED_TRACE(quit ? "quit" : "application ends");
        Application::Options options;
        options.warmUp = false;
        auto app = std::make_unique<Application>(options);
        app->start();
        QImage picture(600, 400, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        app->model().load(picture, 2, QString(), false);
        ASSERT_TRUE(waitUntil([&] { return app->model().base().has_value(); }));
        auto *pin = app->editorWindow().view()->findChild<QAction *>(QStringLiteral("pin"));
        ASSERT_NE(pin, nullptr);
        ASSERT_TRUE(waitUntil([&] { return pin->isEnabled(); }));
        for (int i = 0; i < 3; ++i)
            pin->trigger();
        ASSERT_TRUE(waitUntil([&] { return app->pinner().panels().size() == 3; }));
        QList<QPointer<QWidget>> panels;
        for (QWidget *panel : app->pinner().panels())
            panels << panel;
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(panels.begin(), panels.end(),
                [](const QPointer<QWidget> &p) { return p->windowHandle()->isExposed(); });
        })) << "the pinned pictures never showed";
        EXPECT_EQ(panels.first()->size(), QSize(300, 200)); // 600 x 400 pixels at 2 per point
        panels.at(1)->close();

        if (quit) {
            Commands::Request request;
            request.kind = Commands::Request::Kind::quit;
            EXPECT_EQ(app->perform(request), std::nullopt);
            EXPECT_TRUE(waitUntil([&] {
                return std::all_of(panels.begin(), panels.end(),
                    [](const QPointer<QWidget> &p) { return p.isNull(); });
            })) << "pinned pictures left open after quitting";
        }
        app.reset();
        for (const QPointer<QWidget> &panel : panels)
            EXPECT_TRUE(panel.isNull());
    }
}
