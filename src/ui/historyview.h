#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class EditorModel;
class QLabel;
class QListView;
class QPushButton;
class CaptureItems;

// The "Recent captures" sheet: the pictures of the recent-captures folder as a grid of
// thumbnails. A click opens one in the editor and closes the sheet; Clear deletes them all. The
// folder is listed each time the sheet is shown; thumbnails are read in the background as their
// cells first come into view.
class HistoryView : public QDialog
{
    Q_OBJECT
public:
    explicit HistoryView(EditorModel &model, QWidget *parent = nullptr);
    ~HistoryView() override;

    // The capture files shown, in the store's order (newest first).
    [[nodiscard]] const QStringList &items() const;

    // Lists the store's folder again; done each time the sheet is shown.
    void reload();
    // Loads the capture at `path` into the editor (scale 1, not stored again) and closes the
    // sheet. A file that cannot be read or decoded only closes the sheet.
    void openCapture(const QString &path);
    // Asks first ("Delete all 40 recent captures?"); when confirmed, deletes every capture of
    // the store, and the sheet stays open and shows its empty text.
    void clearCaptures();

    // Asks whether to delete `question`'s captures; true to go on. The default is a message
    // box with Delete and Cancel (Cancel the default).
    using Confirm = std::function<bool(QWidget *parent, const QString &question)>;
    void setConfirm(Confirm confirm);
    // "Delete all 40 recent captures?", "Delete the recent capture?".
    [[nodiscard]] static QString clearQuestion(int count);

    // The caption of a capture file: its name without extension, "Capture " removed.
    [[nodiscard]] static QString caption(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    EditorModel &m_model;
    CaptureItems *m_items = nullptr;
    QListView *m_grid = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_clear = nullptr;
    bool m_opened = false;
    Confirm m_confirm;
};
