#pragma once

#include "document/history.h"
#include "editor/pictureopener.h"
#include "render/backdrop.h"
#include "render/codec.h"
#include "render/compose.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QSet>

#include <optional>

class QMimeData;

namespace Platform {
class Clipboard;
}

// The one document of the application: the picture being marked up, its marks and undo history,
// the settings for the next mark and the decorated background, the status message and the
// picture the last load replaced. Lives on the main thread; every member is called there.
// Points are picture pixels of `base` (top-left origin, y down).
class EditorModel : public QObject
{
    Q_OBJECT

public:
    // The published fields; `changed` names the one that has just changed.
    enum class Field {
        base,
        display,
        history,
        tool,
        colorHex,
        width,
        textToPlace,
        draft,
        message,
        backdrop,
        showingHistory,
        pieces,
        previous,
        reading,
        selecting,
        selection,
        preview,
    };
    Q_ENUM(Field)

    // A document put aside: the picture with its edits as they were.
    struct Picture
    {
        QImage base;
        std::optional<QImage> display; // kept only when it is `base` itself
        History history;
        Render::Pieces pieces; // only those of blur and pixelate marks of history.state
        double scale = 1;
    };

    static inline const QString defaultColor = QStringLiteral("FF2D2D");
    static inline const QString highlightColor = QStringLiteral("FFD60A");
    static constexpr int displayLimit = 8192; // longest side of the picture the canvas gets

    // Copies go to `clipboard`, which must outlive the model.
    explicit EditorModel(Platform::Clipboard &clipboard, QObject *parent = nullptr);

    const std::optional<QImage> &base() const { return m_base; }
    const std::optional<QImage> &display() const { return m_display; }
    const History &history() const { return m_history; }
    Tool tool() const { return m_tool; }
    const QString &colorHex() const { return m_colorHex; }
    double width() const { return m_width; }
    const QString &textToPlace() const { return m_textToPlace; }
    const std::optional<Mark> &draft() const { return m_draft; }
    const QString &message() const { return m_message; }
    const Backdrop &backdrop() const { return m_backdrop; }
    bool showingHistory() const { return m_showingHistory; }
    const Render::Pieces &pieces() const { return m_pieces; }
    const std::optional<Picture> &previous() const { return m_previous; }
    bool reading() const { return m_reading; }
    double scale() const { return m_scale; }
    const QSet<QUuid> &making() const { return m_making; }
    qint64 loadCount() const { return m_loadCount; }
    bool remember() const { return m_remember; }
    // The Select tool is on: drags pick up marks instead of drawing new ones.
    bool selecting() const { return m_selecting; }
    // Ids of the selected marks of the current state, in the order they were picked.
    const std::vector<QUuid> &selection() const { return m_selection; }
    // Changed copies of marks of the current state (same ids), shown in their place while a
    // move or resize is being dragged; empty otherwise.
    const std::vector<Mark> &preview() const { return m_preview; }

    void setTool(Tool tool);
    void setColorHex(const QString &colorHex);
    void setWidth(double width);
    void setTextToPlace(const QString &text);
    void setMessage(const QString &message);
    void setBackdrop(const Backdrop &backdrop);
    void setShowingHistory(bool showing);
    // Stores a new history and runs the piece bookkeeping (unused pieces go, missing ones start).
    void setHistory(const History &history);

    // Undo, redo, clear all and remove crop, each as one store into the history.
    void undo();
    void redo();
    void clearAll();
    void removeCrop();

    // Makes `image` the current picture, at once or after shrinking it in the background when it
    // is too large to edit. `scale` is pixels per point; `note` is shown in the message line;
    // `remember` also stores the picture in the recent-captures folder.
    void load(const QImage &image, double scale, const QString &note, bool remember);
    // Reads the picture file `path` in the background and loads it (remembered, at the scale
    // its resolution asks for). One file is read at a time; an open that comes meanwhile stops
    // and replaces the one being read (see PictureOpener). A file that cannot be opened sets the
    // message to cannotOpenText; one that is cut short is loaded with a note saying so.
    void open(const QString &path);
    // A file given to open is being read.
    bool opening() const { return m_opener.busy(); }
    // "That picture could not be opened. NAME: REASON." (the file name without its folder).
    [[nodiscard]] static QString cannotOpenText(const QString &path, const QString &reason);
    // Swaps the current picture and `previous`, each with its own marks and undo states.
    void backToPrevious();

    // A drag on the canvas from `start` to its current point `now`: sets the draft.
    void update(QPointF start, QPointF now);
    // The drag ended: commits the draft (or drops it when too small).
    void finish();
    // The drag was called off: drops the draft without committing it.
    void dropDraft();

    void dropUnusedPieces();
    void makeMissingPieces();

    // Turns the Select tool on or off; off drops the selection. Choosing a tool turns it off.
    void setSelecting(bool on);
    // Selects the marks of `ids` that the current state holds.
    void select(std::vector<QUuid> ids);
    void selectAll();
    // Shows `marks` in place of the marks of the same ids (a move or resize being dragged).
    void setPreview(std::vector<Mark> marks);
    // Records the preview as one step and ends it. A mark that its tool's rule would not keep
    // (a box squeezed under 3 pixels...) keeps its old shape. A blur or pixelate mark that
    // changed gets a new id, so that its piece is made again for its new area.
    void commitPreview();
    void cancelPreview();
    // Removes the selected marks as one step.
    void deleteSelection();
    // Replaces the text of text mark `id` as one step; text without anything visible removes
    // the mark. False when there is no such text mark. With `amend`, the change joins the last
    // step instead (the text of a mark just placed, typed in place): one undo takes the mark
    // away, and a mark left without text leaves no step behind.
    bool editText(const QUuid &id, const QString &text, bool amend = false);

    // The finished picture (marks, crop, decorated background), made in the background; none
    // when there is no picture or it cannot be made. The continuation may use this model.
    [[nodiscard]] QFuture<std::optional<QImage>> rendered() const;
    // The finished picture as file bytes of `type` (quality 0.9, the picture's scale).
    [[nodiscard]] QFuture<std::optional<QByteArray>> encoded(Render::ImageType type) const;
    // Puts the finished picture on the clipboard ("Picture copied.").
    void copyPicture();
    // Reads the finished picture's text onto the clipboard.
    void copyText();
    // What a paste reads from the clipboard; may be null.
    [[nodiscard]] const QMimeData *clipboardContents() const;
    // Loads the demo page with its eight marks.
    void loadDemo();

Q_SIGNALS:
    void changed(EditorModel::Field field);

private:
    void place(const QImage &image, double scale, const QString &note);
    void show(const Picture &picture);
    std::optional<Picture> current() const;
    void storeHistory(History history);
    void storePieces(Render::Pieces pieces);
    template <typename T> void assign(T &field, const T &value, Field which);

    Platform::Clipboard &m_clipboard;
    std::optional<QImage> m_base;
    std::optional<QImage> m_display;
    History m_history;
    Tool m_tool = Tool::arrow;
    QString m_colorHex = defaultColor;
    double m_width = 6;
    QString m_textToPlace = QStringLiteral("Note");
    std::optional<Mark> m_draft;
    QString m_message;
    Backdrop m_backdrop;
    bool m_showingHistory = false;
    Render::Pieces m_pieces;
    std::optional<Picture> m_previous;
    bool m_reading = false;
    double m_scale = 1;
    QSet<QUuid> m_making;
    qint64 m_loadCount = 0;
    bool m_remember = true;
    bool m_selecting = false;
    std::vector<QUuid> m_selection;
    std::vector<Mark> m_preview;
    PictureOpener m_opener;
};
