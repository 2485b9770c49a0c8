#pragma once

#include <QSet>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

// The settings sheet's content: "Request a feature", the "Start Vimbrel when I log in" and
// "Remember tool, colour, size, format and background" toggles, the three global shortcuts, each
// marked when another application holds it, a note on what to do then (or, on a desktop that offers
// applications no global shortcuts, a note saying so), and the commands to bind in the desktop's
// keyboard settings. Main thread only.
class SettingsPanel : public QWidget
{
    Q_OBJECT
public:
    // `taken` gives the ids of the shortcuts another application holds (1 area, 2 front window,
    // 3 whole screen); `offered` says whether the desktop lets applications have global shortcuts
    // at all (taken as yes when not given). Both are read again by refresh().
    explicit SettingsPanel(std::function<QSet<quint32>()> taken, std::function<bool()> offered = {},
        QWidget *parent = nullptr);

    // The line of shortcut `id` (1 to 3) as shown when `taken` holds what it holds and the
    // desktop does or does not offer global shortcuts.
    [[nodiscard]] static QString line(quint32 id, const QSet<quint32> &taken, bool offered = true);

public Q_SLOTS:
    // Reads the taken shortcuts again; connect it to the registry's change signal.
    void refresh();

Q_SIGNALS:
    // "Request a feature" was pressed.
    void featureRequested();
    // "Remember tool, colour, size, format and background" was turned on or off (and is stored).
    void rememberingChanged(bool on);

private:
    void setAutostart(bool on);

    std::function<QSet<quint32>()> m_taken;
    std::function<bool()> m_offered;
    QCheckBox *m_autostart = nullptr;
    QLabel *m_autostartProblem = nullptr;
    QLabel *m_lines[3] = {};
    QLabel *m_note = nullptr;
    QLabel *m_notOffered = nullptr;
};
