#pragma once

#include "app/commands.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class EditorModel;
class EditorWindow;
class HotKeys;
class Pinner;
class QSystemTrayIcon;
class TrayMenu;

namespace CaptureFlow {
class Flow;
}
namespace JoinFlow {
class Flow;
}
namespace Platform {
class Clipboard;
class Grabber;
} // namespace Platform
class WidgetsDesktop;

// The tray application: the desktop services, the global shortcuts, the tray icon and its menu,
// and the editor window. Made once in main() and kept until the process ends. Main thread.
class Application : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        bool demo = false; // load the demo page each time the editor window appears
        bool warmUp = true; // load the text recogniser in the background at start
    };

    explicit Application(Options options, QObject *parent = nullptr);
    ~Application() override;

    // The start-up sequence: text recognition warms up, the shortcuts are installed (with their
    // retries), the tray icon is shown (or, without a tray, the editor window opens).
    void start();

    // Carries out a desktop request (from this launch's command line or a later launch's);
    // the reason when it cannot.
    std::optional<QString> perform(const Commands::Request &request);

    [[nodiscard]] EditorWindow &editorWindow();
    [[nodiscard]] HotKeys &hotKeys() { return *m_keys; }
    [[nodiscard]] EditorModel &model() { return *m_model; }
    // The pictures pinned above every window; closed when the application quits or ends.
    [[nodiscard]] Pinner &pinner() { return *m_pins; }

private:
    void showEditor();
    void showRecentCaptures();
    void quit();

    Options m_options;
    std::unique_ptr<WidgetsDesktop> m_desktop;
    std::unique_ptr<Platform::Grabber> m_grabber;
    std::unique_ptr<Platform::Clipboard> m_clipboard;
    std::unique_ptr<HotKeys> m_keys;
    std::unique_ptr<EditorModel> m_model;
    std::unique_ptr<CaptureFlow::Flow> m_capture;
    std::unique_ptr<JoinFlow::Flow> m_join;
    std::unique_ptr<Pinner> m_pins;
    std::unique_ptr<EditorWindow> m_editor;
    std::unique_ptr<TrayMenu> m_menu;
    QSystemTrayIcon *m_tray = nullptr;
};
