#pragma once

#include "render/codec.h"
#include "ui/historyview.h"

#include <QDateTime>
#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BottomBar;
class EditorCanvas;
class EditorModel;
class QAction;
class QLabel;
class QMimeData;
class ToolRow;

// The working area of the editor window: the tool row (tools, colour, size, background, text),
// the canvas, the message line and the bottom bar of actions. It keeps no picture of its own:
// it shows the model and sends every action to it. Main thread only.
class EditorView : public QWidget
{
    Q_OBJECT
public:
    // Asks the user where to save a picture of `type`, proposing `proposedName` (with its
    // extension). Gives the chosen path, or nothing when the user cancels.
    using SaveDialog = std::function<std::optional<QString>(
        QWidget *parent, const QString &proposedName, Render::ImageType type)>;

    explicit EditorView(EditorModel &model, QWidget *parent = nullptr);
    ~EditorView() override;

    // The default name of a saved picture, without extension: "Screenshot " and the date as
    // "dd-MM-yyyy at h.mm.ss AM" in local time, written the same in every language.
    [[nodiscard]] static QString fileName(const QDateTime &date);

    // Replaces the save dialog (the default is a file dialog).
    void setSaveDialog(SaveDialog dialog);

    [[nodiscard]] Render::ImageType format() const;
    void setFormat(Render::ImageType type);
    // An encode for Save is under way; Save is disabled meanwhile.
    [[nodiscard]] bool saving() const { return m_saving; }

    // Encodes the finished picture in the chosen format and writes it where this picture was
    // last saved in that format, or, the first time, where the user says: "Saved." on success,
    // a sentence naming the reason when it cannot be prepared or written.
    void save();
    // As save(), always asking where.
    void saveAs();
    // The actions of the File menu that act on the picture: Save (Ctrl+S), Save as…
    // (Ctrl+Shift+S).
    [[nodiscard]] QList<QAction *> fileActions() const;
    // Makes the finished picture and asks for it to float above every window (pinRequested);
    // silent when it cannot be made.
    void pinOnTop();

    // Puts the picture on the clipboard (or the picture file named there) in the editor as a
    // new picture; a message when the clipboard holds none, or one too large or damaged. The
    // picture is read on another thread; the returned future finishes once it is in place (a
    // later paste or drop supersedes an earlier one still being read).
    QFuture<void> paste();

    // The actions of the Edit menu (Undo, Redo, Copy, Paste, Select all marks, Delete; a null
    // entry stands for a separator) and of the View menu (the zoom). They work from the
    // keyboard while the view's window is active, with or without the menus.
    [[nodiscard]] QList<QAction *> editActions() const;
    [[nodiscard]] QList<QAction *> viewActions() const;

    [[nodiscard]] EditorCanvas *canvas() const { return m_canvas; }
    // The recent-captures sheet while it is shown.
    [[nodiscard]] HistoryView *historyView() const { return m_history; }

Q_SIGNALS:
    // A picture file was dropped on the view or pasted as a file: the window opens it.
    void openRequested(const QString &path);
    // The output format changed (by the user or setFormat()).
    void formatChanged();
    // Pin on top: `picture`, the finished picture at `scale` pixels per point, should float above
    // every window (the application's Pinner shows it).
    void pinRequested(const QImage &picture, double scale);

protected:
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Reads an offer of pasted or dropped data in the background and loads what it holds.
    QFuture<void> take(const QMimeData *data, bool fromClipboard);
    void makeKeyboardActions();
    void changed(int field);
    void refreshBar();
    void refreshMessage();
    void followHistorySheet();
    void write(const QString &path, const QByteArray &bytes, Render::ImageType type);
    void save(bool ask);

    EditorModel &m_model;
    SaveDialog m_saveDialog;
    bool m_saving = false;

    ToolRow *m_toolRow = nullptr;
    EditorCanvas *m_canvas = nullptr;
    QLabel *m_message = nullptr;
    BottomBar *m_bar = nullptr;
    QString m_savedPath; // where this picture was last saved, in m_savedType
    Render::ImageType m_savedType = Render::ImageType::png;
    quint64 m_pictureCount = 0; // pictures shown so far, to tell a save of an earlier one
    QAction *m_paste = nullptr;
    quint64 m_taking = 0; // the latest paste or drop; earlier ones are dropped when read
    QAction *m_selectAll = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_escape = nullptr;
    QAction *m_zoomIn = nullptr;
    QAction *m_zoomOut = nullptr;
    QAction *m_zoomFit = nullptr;
    QAction *m_zoomActual = nullptr;
    QPointer<HistoryView> m_history;
};
