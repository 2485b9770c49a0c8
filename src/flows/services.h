#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class HotKeys;

namespace Platform {
class Clipboard;
class Desktop;
class Grabber;
} // namespace Platform

// What a file chooser is asked to show.
struct FileChoice
{
    QString confirm; // the confirm button's title
    QString message; // the instruction shown with the files
};

// The collaborators of the capture and join flows, made by the application (tests hand in
// fakes). Every one must outlive the flows that hold them. Main thread.
struct Services
{
    Platform::Desktop &desktop;
    Platform::Grabber &grabber;
    Platform::Clipboard &clipboard;
    HotKeys &hotKeys;
    // Shows the editor window (making it when needed), raised and with the keyboard.
    std::function<void()> showEditor;
    // Several picture files, no folders; empty when cancelled.
    std::function<QStringList(const FileChoice &)> chooseFiles;

    // Brings this application to the front and shows the editor window.
    void openEditor() const;
};
