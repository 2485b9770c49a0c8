/*
 * Moves the editor's choices between the settings store, the model and the view, and keeps the
 * window's geometry there too. follow() first reads the stored values in and only then connects
 * the change signals, so that loading does not set off a write for each value. After that a change
 * of one choice makes write() store the whole set, while an event filter stores the geometry on
 * its own, whether or not remembering is on.
 */
#include "ui/choices.h"

#include "editor/editormodel.h"
#include "ui/editorview.h"

#include <QColor>
#include <QEvent>
#include <QSettings>
#include <QWidget>

namespace Choices {

namespace {

// The keys are the stored format: after a rename the old value is no longer read and the choice
// falls back to its default.
const QString rememberKey = QStringLiteral("editor/rememberChoices");
const QString toolKey = QStringLiteral("choices/tool");
const QString colorKey = QStringLiteral("choices/color");
const QString widthKey = QStringLiteral("choices/width");
const QString formatKey = QStringLiteral("choices/format");
const QString backdropKey = QStringLiteral("choices/backdrop/");
const QString geometryKey = QStringLiteral("editor/geometry");

} // namespace

void write(const EditorModel &model, const EditorView &view)
{
    QSettings settings;
    // Tool and format are stored as their enum numbers, so reordering either enum changes what a
    // number already stored means.
    settings.setValue(toolKey, int(model.tool()));
    settings.setValue(colorKey, model.colorHex());
    settings.setValue(widthKey, model.width());
    settings.setValue(formatKey, int(view.format()));
    const Backdrop &b = model.backdrop();
    settings.setValue(backdropKey + QStringLiteral("enabled"), b.enabled);
    settings.setValue(backdropKey + QStringLiteral("padding"), b.padding);
    settings.setValue(backdropKey + QStringLiteral("corner"), b.corner);
    settings.setValue(backdropKey + QStringLiteral("shadow"), b.shadow);
    settings.setValue(backdropKey + QStringLiteral("style"), b.style);
}

namespace {

void read(EditorModel &model, EditorView &view)
{
    const QSettings settings;
    bool ok = false;
    const int tool = settings.value(toolKey).toInt(&ok);
    // toInt() sets ok to false for a missing key as well as for text that is no number; without
    // the check a missing tool would read as 0 and select the first one.
    if (ok && tool >= 0 && tool < int(Tools::allCases.size()))
        model.setTool(Tool(tool));
    const QString color = settings.value(colorKey).toString();
    // The # is added just for the check. The length test is needed because QColor also takes
    // shorter and longer forms, such as three digits.
    if (color.size() == 6 && QColor(u'#' + color).isValid())
        model.setColorHex(color.toUpper());
    const double width = settings.value(widthKey).toDouble(&ok);
    if (ok && width >= 2 && width <= 30)
        model.setWidth(width);
    const int format = settings.value(formatKey).toInt(&ok);
    if (ok && (format == int(Render::ImageType::png) || format == int(Render::ImageType::jpeg)))
        view.setFormat(Render::ImageType(format));
    Backdrop b = model.backdrop();
    b.enabled = settings.value(backdropKey + QStringLiteral("enabled"), b.enabled).toBool();
    const double padding = settings.value(backdropKey + QStringLiteral("padding")).toDouble(&ok);
    if (ok && padding >= 0 && padding <= 0.5)
        b.padding = padding;
    const double corner = settings.value(backdropKey + QStringLiteral("corner")).toDouble(&ok);
    if (ok && corner >= 0 && corner <= 0.5)
        b.corner = corner;
    b.shadow = settings.value(backdropKey + QStringLiteral("shadow"), b.shadow).toBool();
    const QString style = settings.value(backdropKey + QStringLiteral("style")).toString();
    // A style is taken only when its id is a known one; otherwise the current style stays.
    for (const Backdrop::Style &known : Backdrop::styles()) {
        if (known.id == style)
            b.style = style;
    }
    model.setBackdrop(b);
}

// Writes the window's size and place down when it is hidden or closed.
class GeometryKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close) {
            if (auto *window = qobject_cast<QWidget *>(watched); window && window->isWindow())
                QSettings().setValue(geometryKey, window->saveGeometry());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool remembering()
{
    return QSettings().value(rememberKey, false).toBool();
}

void setRemembering(bool on)
{
    QSettings().setValue(rememberKey, on);
}

void follow(EditorModel &model, EditorView &view)
{
    if (remembering())
        read(model, view);
    // view is the context object, so the connection ends with it. Both lambdas hold plain
    // references, so model has to outlive view.
    QObject::connect(&model, &EditorModel::changed, &view, [&model, &view](EditorModel::Field f) {
        using Field = EditorModel::Field;
        if (f == Field::tool || f == Field::colorHex || f == Field::width || f == Field::backdrop)
            if (remembering())
                write(model, view);
    });
    QObject::connect(&view, &EditorView::formatChanged, &view, [&model, &view] {
        if (remembering())
            write(model, view);
    });
}

void followWindow(QWidget &window)
{
    const QByteArray geometry = QSettings().value(geometryKey).toByteArray();
    if (!geometry.isEmpty())
        window.restoreGeometry(geometry);
    // The window is the filter's parent and deletes it, so nothing else has to.
    window.installEventFilter(new GeometryKeeper(&window));
}

} // namespace Choices
