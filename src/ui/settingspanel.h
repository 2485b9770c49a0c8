#pragma once

#include <QSet>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

// The settings sheet's content: "Request a feature", the "Start Vimbrel when I log in" toggle, the
// three global shortcuts, each marked when another application holds it, a note on what to do
// then, and the commands to bind in the desktop's keyboard settings. Main thread only.
class SettingsPanel : public QWidget
{
    Q_OBJECT
public:
    // `taken` gives the ids of the shortcuts another application holds (1 area, 2 front window,
    // 3 whole screen); it is read again by refresh().
    explicit SettingsPanel(std::function<QSet<quint32>()> taken, QWidget *parent = nullptr);

    // The line of shortcut `id` (1 to 3) as shown when `taken` holds what it holds.
    [[nodiscard]] static QString line(quint32 id, const QSet<quint32> &taken);

public Q_SLOTS:
    // Reads the taken shortcuts again; connect it to the registry's change signal.
    void refresh();

Q_SIGNALS:
    // "Request a feature" was pressed.
    void featureRequested();

private:
    void setAutostart(bool on);

    std::function<QSet<quint32>()> m_taken;
    QCheckBox *m_autostart = nullptr;
    QLabel *m_autostartProblem = nullptr;
    QLabel *m_lines[3] = {};
    QLabel *m_note = nullptr;
};
