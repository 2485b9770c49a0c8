/*
 * Builds the tray menu once and hands each chosen item to a callback supplied by the application.
 * The capture items get their texts from the shortcut table and are retitled whenever HotKeys
 * reports a change in the taken shortcuts. Each time the menu or its timer submenu closes, its
 * place on screen is kept, so that vacatedPixels() can report it for a short while.
 */
#include "app/traymenu.h"

#include "capture/capturekind.h"
#include "capture/shortcuts.h"
#include "platform/hotkeys.h"

namespace {

const int delays[] = { 3, 5, 10 };

} // namespace

// `keys` is kept by reference and read at each retitling, so it must outlive the menu. The
// callbacks are copied into the connections.
TrayMenu::TrayMenu(HotKeys &keys, Actions actions, QWidget *parent)
    : QMenu(parent)
    , m_keys(keys)
{
    // An item whose callback was left empty stays in the menu and does nothing when chosen.
    const auto call = [](const std::function<void()> &f) {
        return [f] {
            if (f)
                f();
        };
    };
    // Items are created without text and stored in table order; updateTitles() relies on
    // m_captures[i] belonging to table[i].
    for (const Shortcuts::Entry &item : Shortcuts::table) {
        QAction *action = addAction(QString());
        connect(action, &QAction::triggered, this, [actions, kind = item.kind] {
            if (actions.capture)
                actions.capture(int(kind));
        });
        m_captures << action;
    }
    connect(addAction(tr("Join screenshots…")), &QAction::triggered, this, call(actions.join));

    QMenu *timer = addMenu(tr("Self-timer"));
    for (int seconds : delays) {
        // The count passed to tr() fills %n and picks the plural form.
        const std::pair<QString, CaptureKind> kinds[] = {
            { tr("Whole screen in %n seconds", nullptr, seconds), CaptureKind::screen },
            { tr("Front window in %n seconds", nullptr, seconds), CaptureKind::window },
        };
        for (const auto &[text, kind] : kinds) {
            QAction *action = timer->addAction(text);
            // `kind = kind` makes a real copy: a structured binding cannot be captured by its bare
            // name before C++20, and the array is gone when the item is chosen.
            connect(action, &QAction::triggered, this, [actions, kind = kind, seconds] {
                if (actions.timer)
                    actions.timer(int(kind), seconds);
            });
        }
    }
    connect(
        addAction(tr("Recent captures…")), &QAction::triggered, this, call(actions.recentCaptures));
    addSeparator();
    connect(addAction(tr("Open the editor")), &QAction::triggered, this, call(actions.openEditor));
    connect(addAction(tr("Settings…")), &QAction::triggered, this, call(actions.settings));
    connect(addAction(tr("Request a feature")), &QAction::triggered, this,
        call(actions.requestFeature));
    addSeparator();
    connect(addAction(tr("Quit Vimbrel")), &QAction::triggered, this, call(actions.quit));

    // The first titles are set here, as the signal only reports later changes.
    updateTitles();
    connect(&keys, &HotKeys::takenChanged, this, &TrayMenu::updateTitles);
    connect(this, &QMenu::aboutToHide, this, &TrayMenu::remember);
    connect(timer, &QMenu::aboutToHide, this, &TrayMenu::remember);
}

// Works only as a slot: sender() tells whether the menu or the submenu is closing, and a direct
// call has none.
void TrayMenu::remember()
{
    const auto *menu = qobject_cast<const QMenu *>(sender());
    if (!menu)
        return;
    const double ratio = menu->devicePixelRatioF() > 0 ? menu->devicePixelRatioF() : 1.0;
    const QRectF frame = menu->frameGeometry();
    // At a ratio of 1.5 a menu at (10, 20) sized 200 by 300 becomes (15, 30) sized 300 by 450.
    // Fractions round outwards, so no covered pixel is lost.
    const QRect pixels = QRectF(frame.topLeft() * ratio, frame.size() * ratio).toAlignedRect();
    // The submenu closes with the menu: both places are uncovered.
    m_left = m_closed.isValid() && m_closed.elapsed() < 50 ? m_left.united(pixels) : pixels;
    // Restarted only after the test above, which needs the time since the previous close.
    m_closed.start();
}

// Before the first close the timer is invalid and the result is an empty rectangle.
QRect TrayMenu::vacatedPixels() const
{
    constexpr int freshMs = 1000;
    return m_closed.isValid() && m_closed.elapsed() < freshMs ? m_left : QRect();
}

QString TrayMenu::title(
    const QString &text, const QString &hint, quint32 id, const QSet<quint32> &taken)
{
    if (taken.contains(id))
        return tr("%1 (%2 is used by another app)").arg(text, hint);
    // After a tab the menu draws the hint in its column of shortcuts, right-aligned.
    return text + u'\t' + hint;
}

// Rewrites every capture title, so an item also gets its plain hint back once its shortcut is no
// longer taken.
void TrayMenu::updateTitles()
{
    for (int i = 0; i < m_captures.size(); ++i) {
        const Shortcuts::Entry &item = Shortcuts::table[size_t(i)];
        m_captures[i]->setText(
            title(Shortcuts::title(item), Shortcuts::hint(item), item.id, m_keys.taken()));
    }
}
