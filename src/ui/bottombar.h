#pragma once

#include "render/codec.h"

#include <QWidget>

class EditorModel;
class QAction;
class QComboBox;
class QToolButton;
class ZoomField;

// The editor's bottom bar: Undo, Redo, Remove crop, Clear all, Back to the previous picture (only
// while there is one), the zoom readout, then Recent captures, Pin on top, Copy text, Copy
// picture, the format and Save. Its buttons show their titles while the bar has room for them,
// and only their symbols (titles in the tooltips) when it has not, so that the window can stay
// narrow. The actions that only ask the model are wired to it here; Pin on top, Save and Save
// as… are left to the owner. Main thread only.
class BottomBar : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        QAction *undo = nullptr; // Ctrl+Z
        QAction *redo = nullptr; // Ctrl+Shift+Z
        QAction *removeCrop = nullptr;
        QAction *clearAll = nullptr;
        QAction *back = nullptr;
        QAction *recent = nullptr;
        QAction *pin = nullptr;
        QAction *copyText = nullptr;
        QAction *copyPicture = nullptr; // Ctrl+Shift+C, Ctrl+C
        QAction *save = nullptr; // Ctrl+S
        QAction *saveAs = nullptr; // Ctrl+Shift+S, no button of its own
    };

    explicit BottomBar(EditorModel &model, QWidget *parent = nullptr);

    [[nodiscard]] const Actions &actions() const { return m_actions; }
    [[nodiscard]] ZoomField *zoomField() const { return m_zoomField; }

    [[nodiscard]] Render::ImageType format() const;
    // Shows `type` as the chosen format; false (and nothing changed) for a type it does not offer.
    bool setFormat(Render::ImageType type);

    // Enables what the model's state allows; Save and Save as… also wait while `saving`.
    void refresh(bool saving);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user chose another format.
    void formatChosen();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Measures the row both ways again; needed when a button is shown or hidden.
    void remeasure();
    void adapt();

    EditorModel &m_model;
    Actions m_actions;
    QToolButton *m_backButton = nullptr;
    ZoomField *m_zoomField = nullptr;
    QComboBox *m_format = nullptr;
    int m_full = 0; // the width with every title shown
    int m_compact = 0; // the width with symbols only
};
