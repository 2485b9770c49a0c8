/*
 * Builds the settings page: a group with the feature request button and two check boxes, and a
 * group that lists the shortcuts with notes on whether they work. The check boxes act at once when
 * toggled, without a separate save step. What the shortcut lines say comes from two functions
 * given to the constructor, which refresh() calls each time; call it again when their answers may
 * have changed.
 */
#include "ui/settingspanel.h"

#include "capture/shortcuts.h"
#include "platform/autostart.h"
#include "ui/choices.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The title of a check box, wrapped over as many lines as the sheet's width needs (a check box's
// own title never wraps); a click on it toggles the box, as one on the box's own title does.
class CheckTitle : public QLabel
{
public:
    // The box must already have its object name, because the title's name is derived from it. The
    // box carries no text of its own, so the title is also given to it as the accessible name for
    // screen readers.
    CheckTitle(const QString &text, QCheckBox *box, QWidget *parent)
        : QLabel(text, parent)
        , m_box(box)
    {
        setObjectName(box->objectName() + QStringLiteral("Title"));
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setBuddy(box);
        box->setAccessibleName(text);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QLabel::mouseReleaseEvent(event);
        // As with a real button, letting go outside the title does nothing. click() goes through
        // the box's normal path, so its toggled() signal is sent and a disabled box stays as it
        // is.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_box->click();
    }

private:
    QCheckBox *m_box;
};

// A check box named `name` with its title in a CheckTitle beside it, added to `layout`.
QCheckBox *addCheckBox(
    const QString &title, const QString &name, QWidget *parent, QBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    auto *box = new QCheckBox(parent);
    box->setObjectName(name);
    // Aligned to the top, the box stays beside the first line when the title wraps.
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(new CheckTitle(title, box, parent), 1);
    layout->addLayout(row);
    return box;
}

} // namespace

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
    m_autostart = addCheckBox(
        tr("Start Vimbrel when I log in"), QStringLiteral("autostart"), product, productLayout);
    // The state is set before the signal is connected, so that showing the current setting does
    // not write it again. The check box for remembering below keeps the same order.
    m_autostart->setChecked(Autostart::enabled());
    connect(m_autostart, &QCheckBox::toggled, this, &SettingsPanel::setAutostart);
    m_autostartProblem = new QLabel(product);
    m_autostartProblem->setObjectName(QStringLiteral("autostartProblem"));
    m_autostartProblem->setWordWrap(true);
    m_autostartProblem->setTextFormat(Qt::PlainText);
    m_autostartProblem->hide();
    productLayout->addWidget(m_autostartProblem);
    QCheckBox *remember = addCheckBox(tr("Remember tool, colour, size, format and background"),
        QStringLiteral("rememberChoices"), product, productLayout);
    remember->setChecked(Choices::remembering());
    connect(remember, &QCheckBox::toggled, this, [this](bool on) {
        // The setting is changed before the signal goes out, so a receiver that asks Choices sees
        // the new value.
        Choices::setRemembering(on);
        Q_EMIT rememberingChanged(on);
    });
    layout->addWidget(product);

    auto *shortcuts = new QGroupBox(tr("Shortcuts (any app)"), this);
    auto *shortcutsLayout = new QVBoxLayout(shortcuts);
    // The label at index i belongs to the shortcut with id i + 1. refresh() counts on the same
    // three ids, so the two loops have to change together.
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
    // A font sized in pixels reports -1 here and keeps its size; a 10 point font becomes 8.5.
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
    // Fills in the three shortcut lines and picks which note is visible, so it has to come after
    // all these labels have been created.
    refresh();
}

// An unknown id gives an empty line. A desktop that offers no shortcuts takes precedence over a
// taken key, so an id in `taken` is still reported as not offered. Both values go into one arg()
// call, which replaces them in a single pass, so a percent sign in the first is not mistaken for a
// place marker.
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

// Without a function for the taken ids none counts as taken, and without one for the offer the
// desktop counts as offering shortcuts. At most one of the two notes is shown: the first needs
// `offered` to be true, the second needs it to be false.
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
    // The result holds a message only when the change failed. On success the label is hidden,
    // which also removes the message of an earlier failure.
    const auto problem = Autostart::setEnabled(on, QCoreApplication::applicationFilePath());
    m_autostartProblem->setVisible(problem.has_value());
    if (!problem)
        return;
    m_autostartProblem->setText(*problem);
    // Putting the box back to its former state would otherwise send toggled() and call this method
    // again with the opposite value, which would hide the message just set if that call succeeded.
    const QSignalBlocker quiet(m_autostart);
    m_autostart->setChecked(!on);
}
