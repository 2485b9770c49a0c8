/*
 * Builds the main window around one EditorView and turns toolbar, menu and settings actions into
 * calls on the view, the model or the hooks. Hooks are looked up when an action fires, not when it
 * is connected, so setHooks() can replace them later without rewiring. The settings sheet is made
 * on demand; two guarded pointers follow it and its panel and turn null when they are deleted. Its
 * size is worked out before it opens, then again after layout changes or news about the shortcuts.
 */
#include "ui/editorwindow.h"

#include "editor/editormodel.h"
#include "render/codec.h"
#include "render/picturefile.h"
#include "ui/choices.h"
#include "ui/editmenus.h"
#include "ui/editorview.h"
#include "ui/filedialogs.h"
#include "ui/settingspanel.h"
#include "ui/symbols.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

EditorWindow::EditorWindow(EditorModel &model, Hooks hooks, QWidget *parent)
    : QMainWindow(parent)
    , m_model(model)
    , m_hooks(std::move(hooks))
    , m_openDialog(FileDialogs::askForPicture)
{
    setObjectName(QStringLiteral("editor"));
    setWindowTitle(QStringLiteral("Vimbrel"));
    setMinimumSize(960, 640);
    // The preferred size is cut to the free area of the primary screen, then raised to the
    // minimum: with 1366 by 728 free the window opens at 1200 by 728, with 1024 by 600 free at
    // 1024 by 640.
    QSize initial(1200, 800);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        initial = initial.boundedTo(screen->availableGeometry().size());
    resize(initial.expandedTo(minimumSize()));

    // The view comes first: the File menu takes its actions from it, and EditMenus and Choices are
    // handed a reference to it.
    m_view = new EditorView(m_model, this);
    setCentralWidget(m_view);
    makeToolbar();
    makeFileMenu();
    EditMenus::install(*this, *m_view); // Edit and View
    makeHelpMenu();
    connect(
        m_view, &EditorView::openRequested, this, [this](const QString &path) { openFile(path); });
    Choices::follow(m_model, *m_view);
    Choices::followWindow(*this);
}

EditorWindow::~EditorWindow() = default;

// An open settings panel reads two of the hooks, so it is refreshed as soon as they are replaced.
void EditorWindow::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
    shortcutsChanged();
}

void EditorWindow::setOpenDialog(OpenDialog dialog)
{
    // An empty dialog brings the default back. openPicture() can then call m_openDialog without
    // testing it; calling an empty std::function would throw.
    m_openDialog = dialog ? std::move(dialog) : OpenDialog(FileDialogs::askForPicture);
}

void EditorWindow::makeToolbar()
{
    QToolBar *bar = addToolBar(tr("Commands"));
    bar->setObjectName(QStringLiteral("commands"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // A main window's own context menu offers to hide its toolbars. This policy keeps a right
    // click on the bar from being passed on to the window, so the commands cannot be hidden that
    // way.
    bar->setContextMenuPolicy(Qt::PreventContextMenu);

    const auto add = [this, bar](const char *name, const QString &title, const char *symbol) {
        QAction *action = bar->addAction(Symbols::icon(QString::fromLatin1(symbol)), title);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    // Makes the slot for one kind of capture. The kind is held by value because this parameter is
    // gone by the time the button is pressed.
    const auto capture = [this](CaptureKind kind) {
        return [this, kind] {
            if (m_hooks.capture)
                m_hooks.capture(kind);
        };
    };
    connect(add("area", tr("Area"), "rectangle.dashed"), &QAction::triggered, this,
        capture(CaptureKind::area));
    connect(add("window", tr("Window"), "macwindow"), &QAction::triggered, this,
        capture(CaptureKind::window));
    connect(add("screen", tr("Screen"), "display"), &QAction::triggered, this,
        capture(CaptureKind::screen));
    connect(add("open", tr("Open a picture"), "photo"), &QAction::triggered, this,
        &EditorWindow::openPicture);
    QAction *join = add("join", tr("Join screenshots"), "rectangle.split.1x2");
    join->setToolTip(tr("Join several screenshots taken while scrolling into one long picture"));
    connect(join, &QAction::triggered, this, [this] {
        if (m_hooks.join)
            m_hooks.join();
    });
    connect(add("settings", tr("Settings"), "gearshape"), &QAction::triggered, this,
        &EditorWindow::showSettings);
}

void EditorWindow::makeFileMenu()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("file"));
    const auto add = [this, file](const char *name, const QString &title) {
        QAction *action = file->addAction(title);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    QAction *open = add("openPicture", tr("&Open picture…"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, &EditorWindow::openPicture);
    // These are the view's own action objects, not copies, so a change the view makes to one, such
    // as disabling it, shows in this menu too.
    file->addActions(m_view->fileActions());
    connect(add("recentCaptures", tr("&Recent captures…")), &QAction::triggered, this, [this] {
        if (m_hooks.recentCaptures)
            m_hooks.recentCaptures();
    });
    connect(add("showSettings", tr("&Settings…")), &QAction::triggered, this,
        &EditorWindow::showSettings);
    file->addSeparator();
    QAction *quit = add("quit", tr("&Quit Vimbrel"));
    quit->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Q));
    // The default context would need this window to be active; this one lets Ctrl+Q work from the
    // application's other windows as well.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, [this] {
        if (m_hooks.quit)
            m_hooks.quit();
    });
}

void EditorWindow::makeHelpMenu()
{
    QMenu *help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("help"));
    QAction *request = help->addAction(tr("Request a feature"));
    request->setObjectName(QStringLiteral("requestFeature"));
    connect(request, &QAction::triggered, this, [this] {
        if (m_hooks.requestFeature)
            m_hooks.requestFeature();
    });
    QAction *about = help->addAction(tr("&About Vimbrel"));
    about->setObjectName(QStringLiteral("about"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [this] {
        QMessageBox::about(this, tr("About Vimbrel"),
            tr("<b>Vimbrel %1</b><p>Screenshots and mark-up for the Linux desktop.</p>"
               "<p>Take a screenshot with Ctrl+Shift+1, 2 or 3, or with "
               "<code>vimbrel capture area|window|screen</code> from a key binding of your "
               "desktop.</p>")
                .arg(QCoreApplication::applicationVersion()));
    });
}

// Calling show() on a window that is already visible sends no show event, so bringForward() on an
// open editor does not emit contentAppeared() again.
void EditorWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) // opened, not merely restored from the taskbar
        Q_EMIT contentAppeared();
}

// Only the minimized bit is cleared, so a window that was maximized before comes back maximized.
// show() serves a closed window; raise() and activateWindow() serve one that is open behind
// others.
void EditorWindow::bringForward()
{
    // A minimized window stays minimized through show() and raise(), and the window manager
    // may refuse to activate it: the minimized state is taken off first.
    if (windowState() & Qt::WindowMinimized)
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void EditorWindow::openPicture()
{
    // A missing path and an empty one both count as cancelling, since a replaced dialog may answer
    // either way.
    if (const auto path = m_openDialog(this); path && !path->isEmpty())
        openFile(*path);
}

void EditorWindow::openFile(const QString &path)
{
    m_model.open(path);
}

// At most one sheet exists: a second call brings the open one forward, and a call after closing
// builds a new one from the current state.
void EditorWindow::showSettings()
{
    if (m_settings) {
        m_settings->raise();
        m_settings->activateWindow();
        return;
    }
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("settings"));
    sheet->setWindowTitle(tr("Settings"));
    sheet->setWindowModality(Qt::WindowModal);
    // Done and Escape both end in QDialog::done(), which honours this attribute as close() does.
    // The panel is deleted with the sheet, and both QPointers become null.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(sheet);
    // The panel gets functions, not answers, so it sees later hooks. Without takenShortcuts no
    // shortcut counts as taken; without shortcutsOffered the desktop is assumed to have global
    // shortcuts.
    m_panel = new SettingsPanel(
        [this] { return m_hooks.takenShortcuts ? m_hooks.takenShortcuts() : QSet<quint32>(); },
        [this] { return !m_hooks.shortcutsOffered || m_hooks.shortcutsOffered(); }, sheet);
    // Turning remembering on stores the present choices at once instead of waiting for the next
    // change; turning it off writes nothing here.
    connect(m_panel, &SettingsPanel::rememberingChanged, this, [this](bool on) {
        if (on)
            Choices::write(m_model, *m_view);
    });
    connect(m_panel, &SettingsPanel::featureRequested, this, [this] {
        if (m_hooks.requestFeature)
            m_hooks.requestFeature();
    });
    layout->addWidget(m_panel, 1);
    auto *buttons = new QDialogButtonBox(sheet);
    QPushButton *done = buttons->addButton(tr("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("done"));
    done->setDefault(true); // Return presses Done; Escape closes the sheet as any dialog
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    layout->addWidget(buttons);
    // Set before fitSettings(), which returns at once while this pointer is null.
    m_settings = sheet;
    fitSettings();
    // A line of the sheet shown, hidden or rewritten (a problem with autostart, the taken
    // shortcuts): the sheet fits its content again once the layouts have settled.
    sheet->installEventFilter(this);
    sheet->open();
}

void EditorWindow::fitSettings()
{
    // 420 wide and at least 380 high; taller when the wrapped lines ask for it, so that nothing
    // is ever cut, whichever shortcuts are taken, and wider only when a word longer than the
    // lines (or a title that cannot wrap) needs it.
    constexpr int least = 380;
    // A call queued by eventFilter() is addressed to the window, so it can arrive after the sheet
    // has been deleted.
    if (!m_settings || !m_settings->layout())
        return;
    QLayout *layout = m_settings->layout();
    // Measured with the fonts and margins the style gives once polished, as when shown.
    m_settings->ensurePolished();
    for (QWidget *child : m_settings->findChildren<QWidget *>())
        child->ensurePolished();
    // Brings the layout up to date first, so the sizes read below are not left over from earlier
    // content.
    layout->activate();
    // The width is settled first because the height of wrapped text depends on it. A content
    // minimum of 390 gives 420 and one of 450 stays 450; a needed height of 350 gives 380 and one
    // of 510 stays 510.
    const int width = std::max(420, layout->minimumSize().width());
    const int needed = layout->totalHeightForWidth(width);
    m_settings->setFixedSize(width, std::max(least, needed));
}

// The filter sees the request before the sheet has handled it, so the fit is queued, not run here.
// The event is passed on, as the sheet's layout still needs it. Several requests in a row only
// repeat the same measurement.
bool EditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_settings && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &EditorWindow::fitSettings, Qt::QueuedConnection);
    return QMainWindow::eventFilter(watched, event);
}

void EditorWindow::shortcutsChanged()
{
    if (m_panel) {
        // Refreshed before fitting, because the new list of taken shortcuts can change the lines
        // that are measured.
        m_panel->refresh();
        fitSettings();
    }
}
