#pragma once

#include "capture/capturekind.h"

#include <QFuture>
#include <QMainWindow>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class EditorModel;
class EditorView;
class QDialog;
class SettingsPanel;

// The editor window: the editor view under a toolbar of six commands (three kinds of capture,
// open a picture, join screenshots, settings), the File and Help menus, the open dialog and the
// settings sheet. Closing it only hides it; the application goes on. Main thread only.
class EditorWindow : public QMainWindow
{
    Q_OBJECT
public:
    // What the window asks of the rest of the application. Any hook left empty makes its
    // command do nothing.
    struct Hooks
    {
        std::function<void(CaptureKind)> capture; // start a capture (ignored while one runs)
        std::function<void()> join; // join screenshots
        std::function<void()> requestFeature; // open the feature-request mail
        std::function<QSet<quint32>()> takenShortcuts; // ids another application holds
        std::function<bool()> shortcutsOffered; // whether the desktop has global shortcuts
        std::function<void()> recentCaptures; // show the recent captures
        std::function<void()> quit; // quit the application
    };

    // Asks for one picture file to open; gives its path, or nothing when the user cancels.
    using OpenDialog = std::function<std::optional<QString>(QWidget *parent)>;

    explicit EditorWindow(EditorModel &model, Hooks hooks = {}, QWidget *parent = nullptr);
    ~EditorWindow() override;

    void setHooks(Hooks hooks);
    // Replaces the open dialog (the default is a file dialog for pictures).
    void setOpenDialog(OpenDialog dialog);

    [[nodiscard]] EditorView *view() const { return m_view; }
    // The settings sheet while it is shown.
    [[nodiscard]] QDialog *settingsSheet() const { return m_settings; }

    // Shows the window, restored when it was minimized, raised and given the keyboard: what
    // every way of opening the editor does.
    void bringForward();
    // Asks for a picture file and opens it; cancelling changes nothing.
    void openPicture();
    // Hands the picture file at `path` to the model's opener (EditorModel::open): read in the
    // background, one file at a time, a newer open replacing an older one; the message says
    // which file could not be opened and why.
    void openFile(const QString &path);
    // Shows the settings sheet (420 wide and 380 high, or more as its content needs; Done or
    // Return, or Escape, close it).
    void showSettings();

public Q_SLOTS:
    // The taken shortcuts changed; the settings sheet, if shown, shows them again.
    void shortcutsChanged();

Q_SIGNALS:
    // The window's content came into view: each time the window is opened (shown after being
    // closed or never shown), not when it is restored from the taskbar.
    void contentAppeared();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeToolbar();
    // File: Open picture…, Recent captures…, Settings…, Quit Vimbrel (Ctrl+Q).
    void makeFileMenu();
    // Help: Request a feature, About Vimbrel.
    void makeHelpMenu();
    // Sizes the settings sheet to its content.
    void fitSettings();

    EditorModel &m_model;
    Hooks m_hooks;
    OpenDialog m_openDialog;
    EditorView *m_view = nullptr;
    QPointer<QDialog> m_settings;
    QPointer<SettingsPanel> m_panel;
};
