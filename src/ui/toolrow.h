#pragma once

#include <QPointer>
#include <QScrollArea>

#include <optional>

class EditorModel;
class QButtonGroup;
class QColor;
class QLineEdit;
class QMenu;
class QToolButton;
class SizeStepper;

// The editor's tool row: Select and the thirteen mark tools, the colour, the size of new marks,
// the background menu and, with the Text tool, the text to place. It shows the model's choices
// and sends the user's to it; a key picks each tool (named in its tooltip) while the row's window
// is active. The buttons of the tools and the colour show their titles under their symbols while
// the row has room for them, and only their symbols (titles in the tooltips) when it has not; on
// a window narrower still, the row scrolls sideways without a scroll bar, also with an ordinary
// mouse wheel. Main thread only.
class ToolRow : public QScrollArea
{
    Q_OBJECT
public:
    explicit ToolRow(EditorModel &model, QWidget *parent = nullptr);

    // The colour string of `color`: red, green and blue each times 255, truncated, as
    // "%02X%02X%02X"; alpha is dropped. Nothing for an invalid colour.
    [[nodiscard]] static std::optional<QString> colorHex(const QColor &color);

    bool eventFilter(QObject *object, QEvent *event) override;

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makeRow();
    QMenu *makeBackgroundMenu();
    void makeKeys();
    void changed(int field);
    void refreshTools();
    void refreshColor();
    void refreshBackground();
    void pickColor();
    // Measures the row with every title shown again (the text to place left out); needed when a
    // widget in it is given another text.
    void remeasure();
    // Titles shown or left out as the row's width allows.
    void adapt();
    // Scrolls `child` into view, now and once more when the row has been laid out again (a
    // widget just shown has no place in the row yet).
    void reveal(QWidget *child);
    // The whole of `child` (ensureWidgetVisible would only show a text field's cursor).
    void bringIntoView(QWidget *child);

    EditorModel &m_model;
    QButtonGroup *m_tools = nullptr;
    QToolButton *m_color = nullptr;
    SizeStepper *m_size = nullptr;
    QToolButton *m_background = nullptr;
    QMenu *m_backgroundMenu = nullptr;
    QLineEdit *m_text = nullptr;
    QPointer<QWidget> m_reveal;
    QList<QToolButton *> m_titled; // the buttons that give up their titles when narrow
    int m_full = 0; // the row's width with every title shown
};
