#pragma once

#include "editor/editormodel.h"
#include "support/wait.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

// Helpers shared by the widget tests.
namespace UiTest {

inline QImage filled(int w, int h, QColor color = QColor(230, 230, 230))
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    image.fill(color);
    return image;
}

// Loads a picture the way the recent-captures sheet does (not stored in the folder) and waits
// until the model shows it.
inline bool show(EditorModel &model, const QImage &image, double scale = 1)
{
    model.load(image, scale, QString(), false);
    return waitUntil(
        [&] { return model.base() && model.base()->size() == image.size() && model.display(); });
}

inline void mouse(QWidget *widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
    Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A left-button drag through `points`: press at the first, move through the rest, release at
// the last.
inline void drag(QWidget *widget, std::initializer_list<QPointF> points)
{
    const QPointF *p = points.begin();
    mouse(widget, QEvent::MouseButtonPress, *p, Qt::LeftButton, Qt::LeftButton);
    for (++p; p != points.end(); ++p)
        mouse(widget, QEvent::MouseMove, *p, Qt::NoButton, Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, *(points.end() - 1), Qt::LeftButton, Qt::NoButton);
}

} // namespace UiTest
