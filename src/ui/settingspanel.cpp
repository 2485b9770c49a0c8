#include "ui/settingspanel.h"

#include "capture/shortcuts.h"
#include "platform/autostart.h"
#include "ui/choices.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SettingsPanel::SettingsPanel(
    std::function<QSet<quint32>()> taken, std::function<bool()> offered, QWidget *parent)
    : QWidget(parent)
    , m_taken(std::move(taken))
    , m_offered(std::move(offered))
{
    setObjectName(QStringLiteral("settingsPanel"));
    auto *layout = new QVBoxLayout(this);

    auto *product = new QGroupBox(QStringLiteral("Vimbrel"), this);
    auto *productLayout = new QVBoxLayout(product);
    auto *request = new QPushButton(tr("Request a feature"), product);
    request->setObjectName(QStringLiteral("requestFeature"));
    request->setAutoDefault(false);
    connect(request, &QPushButton::clicked, this, &SettingsPanel::featureRequested);
    productLayout->addWidget(request, 0, Qt::AlignLeft);
    m_autostart = new QCheckBox(tr("Start Vimbrel when I log in"), product);
    m_autostart->setObjectName(QStringLiteral("autostart"));
    m_autostart->setChecked(Autostart::enabled());
    connect(m_autostart, &QCheckBox::toggled, this, &SettingsPanel::setAutostart);
    productLayout->addWidget(m_autostart);
    m_autostartProblem = new QLabel(product);
    m_autostartProblem->setObjectName(QStringLiteral("autostartProblem"));
    m_autostartProblem->setWordWrap(true);
    m_autostartProblem->setTextFormat(Qt::PlainText);
    m_autostartProblem->hide();
    productLayout->addWidget(m_autostartProblem);
    auto *remember
        = new QCheckBox(tr("Remember tool, colour, size, format and background"), product);
    remember->setObjectName(QStringLiteral("rememberChoices"));
    remember->setChecked(Choices::remembering());
    connect(remember, &QCheckBox::toggled, this, [this](bool on) {
        Choices::setRemembering(on);
        Q_EMIT rememberingChanged(on);
    });
    productLayout->addWidget(remember);
    layout->addWidget(product);

    auto *shortcuts = new QGroupBox(tr("Shortcuts (any app)"), this);
    auto *shortcutsLayout = new QVBoxLayout(shortcuts);
    for (int i = 0; i < 3; ++i) {
        m_lines[i] = new QLabel(shortcuts);
        m_lines[i]->setObjectName(QStringLiteral("shortcut%1").arg(i + 1));
        m_lines[i]->setTextFormat(Qt::PlainText);
        m_lines[i]->setWordWrap(true);
        shortcutsLayout->addWidget(m_lines[i]);
    }
    m_note = new QLabel(tr("Another app is using a shortcut marked above, so it does not reach "
                           "Vimbrel. Quit that app and reopen Vimbrel, or use the tray icon."),
        shortcuts);
    m_note->setObjectName(QStringLiteral("takenNote"));
    m_note->setWordWrap(true);
    QFont footnote = m_note->font();
    if (footnote.pointSizeF() > 0)
        footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
    m_note->setFont(footnote);
    shortcutsLayout->addWidget(m_note);
    m_notOffered = new QLabel(tr("This desktop does not let apps have shortcuts of their own, so "
                                 "the keys above do not reach Vimbrel. Bind the commands below "
                                 "to keys in your desktop's keyboard settings."),
        shortcuts);
    m_notOffered->setObjectName(QStringLiteral("notOfferedNote"));
    m_notOffered->setWordWrap(true);
    m_notOffered->setFont(footnote);
    shortcutsLayout->addWidget(m_notOffered);
    QStringList commands;
    for (const Shortcuts::Entry &entry : Shortcuts::table)
        commands << Shortcuts::command(entry);
    auto *commandsNote = new QLabel(
        tr("To bind other keys in your desktop's keyboard settings, use these commands:") + u'\n'
            + commands.join(u'\n'),
        shortcuts);
    commandsNote->setObjectName(QStringLiteral("commands"));
    commandsNote->setWordWrap(true);
    commandsNote->setTextFormat(Qt::PlainText);
    commandsNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    commandsNote->setFont(footnote);
    shortcutsLayout->addWidget(commandsNote);
    layout->addWidget(shortcuts);
    layout->addStretch(1);
    refresh();
}

QString SettingsPanel::line(quint32 id, const QSet<quint32> &taken, bool offered)
{
    const Shortcuts::Entry *entry = Shortcuts::find(id);
    if (!entry)
        return QString();
    const QString keys = Shortcuts::spelled(*entry);
    const QString action = Shortcuts::action(*entry);
    //: %1 the keys ("Control-Shift-1"), %2 what they do ("capture an area")
    if (!offered)
        return tr("%1: %2 (not offered by this desktop)").arg(keys, action);
    if (taken.contains(id))
        return tr("%1: %2 (used by another app)").arg(keys, action);
    return tr("%1: %2").arg(keys, action);
}

void SettingsPanel::refresh()
{
    const QSet<quint32> taken = m_taken ? m_taken() : QSet<quint32>();
    const bool offered = !m_offered || m_offered();
    for (quint32 id = 1; id <= 3; ++id)
        m_lines[id - 1]->setText(line(id, taken, offered));
    m_note->setVisible(offered && !taken.isEmpty());
    m_notOffered->setVisible(!offered);
}

void SettingsPanel::setAutostart(bool on)
{
    const auto problem = Autostart::setEnabled(on, QCoreApplication::applicationFilePath());
    m_autostartProblem->setVisible(problem.has_value());
    if (!problem)
        return;
    m_autostartProblem->setText(*problem);
    const QSignalBlocker quiet(m_autostart);
    m_autostart->setChecked(!on);
}
