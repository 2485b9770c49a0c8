#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QRect>
#include <QSet>

#include <functional>

class HotKeys;

// The tray icon's menu: the three captures with their shortcut hints, joining, the self-timer,
// recent captures, the editor, the settings, the feature-request mail and quitting. The capture
// titles follow the shortcuts another application holds, live.
class TrayMenu : public QMenu
{
    Q_OBJECT
public:
    // What the menu's items do; the application wires them.
    struct Actions
    {
        std::function<void(int kind)> capture; // a CaptureKind
        std::function<void(int kind, int seconds)> timer;
        std::function<void()> join;
        std::function<void()> recentCaptures;
        std::function<void()> openEditor;
        std::function<void()> settings;
        std::function<void()> requestFeature;
        std::function<void()> quit;
    };

    TrayMenu(HotKeys &keys, Actions actions, QWidget *parent = nullptr);

    // "Capture an area\tCtrl+Shift+1" (the hint in the menu's column of shortcuts), or "Capture
    // an area (Ctrl+Shift+1 is used by another app)" while `taken` holds the shortcut's id.
    [[nodiscard]] static QString title(
        const QString &text, const QString &hint, quint32 id, const QSet<quint32> &taken);

    // Where the menu was, in device pixels, when it closed less than a second ago (the windows
    // under it may not have repainted yet); empty otherwise.
    [[nodiscard]] QRect vacatedPixels() const;

private:
    void updateTitles();
    void remember();

    QRect m_left;
    QElapsedTimer m_closed;

    HotKeys &m_keys;
    QList<QAction *> m_captures;
};
