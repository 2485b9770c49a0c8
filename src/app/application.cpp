/*
 * Builds the desktop services, the editor's model, the flows, the editor window and the tray menu,
 * and ties them together with callbacks. The constructor does the wiring; start() then installs
 * the shortcuts and puts up the tray icon, so it comes second. A capture asked for in the editor,
 * the tray menu, by shortcut or by request ends in the same capture flow, the timer entry and
 * requests going through SelfTimer first. Callbacks look members up when they are called, and some
 * name members built later, so none of those may run before the constructor has finished.
 */
#include "app/application.h"

#include "app/log.h"
#include "app/traymenu.h"
#include "capture/selftimer.h"
#include "capture/shortcuts.h"
#include "editor/editormodel.h"
#include "editor/support.h"
#include "flows/captureflow.h"
#include "flows/joinflow.h"
#include "ocr/ocr.h"
#include "platform/backend.h"
#include "platform/clipboard.h"
#include "platform/grabber.h"
#include "platform/hotkeys.h"
#include "store/capturehistory.h"
#include "ui/editorview.h"
#include "ui/editorwindow.h"
#include "ui/featurerequest.h"
#include "ui/pinner.h"
#include "ui/widgetsdesktop.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

// The tray icon: the theme's camera where there is one, else a small viewfinder of our own.
QIcon trayIcon()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("camera-photo"));
    if (!themed.isNull())
        return themed;
    QIcon icon;
    for (int size : { 16, 22, 24, 32, 48, 64 }) {
        QPixmap pixmap(size, size);
        // A new pixmap's contents are undefined until it is filled.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = size;
        // The line is a twelfth of the size but at least 1.5 pixels: 16 would give 1.33 and gets
        // 1.5, while 48 gets 4.
        QPen pen(QColor(30, 120, 230), std::max(1.5, s / 12), Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // `a` and `b` are the near and far edges of the frame and `l` the length of a corner's
        // arm: at 48 pixels 5.76, 42.24 and 13.44, which leaves a gap in the middle of each side.
        const double a = s * 0.12, b = s * 0.88, l = s * 0.28;
        p.drawPolyline(QPolygonF({ { a, a + l }, { a, a }, { a + l, a } }));
        p.drawPolyline(QPolygonF({ { b - l, a }, { b, a }, { b, a + l } }));
        p.drawPolyline(QPolygonF({ { b, b - l }, { b, b }, { b - l, b } }));
        p.drawPolyline(QPolygonF({ { a + l, b }, { a, b }, { a, b - l } }));
        p.setBrush(QColor(30, 120, 230));
        p.drawEllipse(QPointF(s / 2, s / 2), s * 0.14, s * 0.14);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Asks for the pictures to join, with the caller's wording for the instruction and the accept
// button. An empty list means that the dialog was not accepted.
QStringList chooseScreenshots(const FileChoice &choice)
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    // Qt's own dialog, so that the instruction can be shown whole inside it rather than as a
    // title the window manager cuts short.
    QFileDialog dialog(nullptr, Application::tr("Join screenshots"));
    // Set before the layout is asked for below: a native dialog has no Qt widgets there to
    // rearrange.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(Application::tr("Pictures (%1)").arg(patterns.join(u' ')));
    dialog.setLabelText(QFileDialog::Accept, choice.confirm);
    const auto recent = CaptureHistory::folder();
    // There may be no capture folder, or it may not exist yet; the dialog then opens in the home
    // folder.
    dialog.setDirectory(recent && QFileInfo(*recent).isDir() ? *recent : QDir::homePath());
    // The grid is an inner detail of Qt's dialog. If the cast fails, the dialog still works, only
    // without the instruction.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
        auto *instruction = new QLabel(choice.message, &dialog);
        instruction->setObjectName(QStringLiteral("instruction"));
        instruction->setWordWrap(true);
        grid->addWidget(instruction, 0, 0, 1, grid->columnCount());
        // Above the rest: every other row moves down by one.
        for (int i = grid->count() - 1; i >= 0; --i) {
            QLayoutItem *item = grid->itemAt(i);
            if (item->widget() == instruction)
                continue;
            int row = 0, column = 0, rows = 0, columns = 0;
            // Read before takeAt(), after which the index no longer stands for this item.
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            // Adding an item back appends it to the list, so the walk goes down from the last
            // index: with A, B, C, taking C from 2 and appending it leaves B at 1 and A at 0.
            // Going up would skip some items and move others twice.
            grid->takeAt(i);
            grid->addItem(item, row + 1, column, rows, columns);
        }
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

// Members are built in the order the header declares them, whatever the order here: m_desktop has
// to come before m_grabber, and m_clipboard before m_model, which are made from them. Destruction
// runs backwards, so the menu and the editor window go before the flows, the model and the
// services.
Application::Application(Options options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_desktop(std::make_unique<WidgetsDesktop>())
    , m_grabber(Platform::makeGrabber(Platform::currentBackend(), *m_desktop))
    , m_clipboard(Platform::makeClipboard(Platform::currentBackend()))
    , m_keys(Platform::makeHotKeys(Platform::currentBackend()))
    , m_model(std::make_unique<EditorModel>(*m_clipboard))
    , m_pins(std::make_unique<Pinner>())
{
    const Services services { *m_desktop, *m_grabber, *m_clipboard, *m_keys,
        [this] { showEditor(); }, chooseScreenshots };
    m_capture = std::make_unique<CaptureFlow::Flow>(services, *m_model);
    m_join = std::make_unique<JoinFlow::Flow>(services, *m_model);

    EditorWindow::Hooks hooks;
    hooks.capture = [this](CaptureKind kind) { m_capture->run(kind); };
    hooks.join = [this] { m_join->run(); };
    hooks.requestFeature = [this] {
        FeatureRequest::send(Support::featureRequestURL(), Support::address(),
            [this](const QUrl &link) { return m_desktop->openLink(link); });
    };
    hooks.takenShortcuts = [this] { return m_keys->taken(); };
    hooks.shortcutsOffered = [this] { return m_keys->available(); };
    hooks.recentCaptures = [this] { showRecentCaptures(); };
    hooks.quit = [this] { quit(); };
    // `hooks` is passed without being moved from, since the tray menu takes its requestFeature
    // further down.
    m_editor = std::make_unique<EditorWindow>(*m_model, hooks);
    connect(m_keys.get(), &HotKeys::takenChanged, m_editor.get(), &EditorWindow::shortcutsChanged);
    connect(m_editor->view(), &EditorView::pinRequested, this,
        [this](const QImage &picture, double scale) { m_pins->pin(picture, scale); });
    if (m_options.demo)
        connect(
            m_editor.get(), &EditorWindow::contentAppeared, this, [this] { m_model->loadDemo(); });

    TrayMenu::Actions actions;
    // The menu hands over plain numbers and the cast does not check them: they have to be values
    // of CaptureKind. The menu also tells which pixels it has just vacated, which the editor's
    // hook and the shortcuts do not pass.
    actions.capture
        = [this](int kind) { m_capture->run(CaptureKind(kind), m_menu->vacatedPixels()); };
    actions.timer = [this](int kind, int seconds) {
        SelfTimer::run(*m_desktop, CaptureKind(kind), seconds,
            [this](CaptureKind k, QRect vacated) { m_capture->run(k, vacated); });
    };
    actions.join = [this] { m_join->run(); };
    actions.recentCaptures = [this] { showRecentCaptures(); };
    actions.openEditor = [this] { m_capture->openEditor(); };
    actions.settings = [this] {
        m_capture->openEditor();
        m_editor->showSettings();
    };
    actions.requestFeature = hooks.requestFeature;
    actions.quit = [this] { quit(); };
    m_menu = std::make_unique<TrayMenu>(*m_keys, actions);
}

// Defined here, where the members' types are complete: the header only declares them, and
// unique_ptr needs the whole type to delete one.
Application::~Application() = default;

EditorWindow &Application::editorWindow()
{
    return *m_editor;
}

// To be called once: each call makes another tray icon.
void Application::start()
{
    // Otherwise closing the editor window could end the program, which has to live on in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    if (m_options.warmUp) {
        OCR::warmUp();
        // A moment after start-up, which it would otherwise lengthen: the first pick then finds
        // its memory ready.
        QTimer::singleShot(250, this, [this] { m_capture->prepare(); });
    }
    Shortcuts::install(*m_keys, [this](CaptureKind kind) { m_capture->run(kind); });

    m_tray = new QSystemTrayIcon(trayIcon(), this);
    m_tray->setToolTip(QStringLiteral("Vimbrel"));
    // The icon does not take ownership: the menu stays with m_menu, while the icon belongs to this
    // object as its QObject parent.
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
    // On X11, Qt docks the icon when a tray appears later; until then the editor window is the
    // door. Elsewhere Qt can only wait for an X11 tray, and warns at every start that it cannot
    // (GNOME on Wayland): the icon is shown only where a tray is there.
    if (QSystemTrayIcon::isSystemTrayAvailable()
        || QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_tray->show();
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        qCInfo(lcApp) << "no system tray: the editor window is shown instead";
    // Without a tray there is no icon to open the editor from, so the window appears at once; the
    // demo wants it in either case.
    if (!QSystemTrayIcon::isSystemTrayAvailable() || m_options.demo)
        showEditor();
}

// No value means that the request was accepted, not that it is finished: quitting, for one, is
// only queued when this returns.
std::optional<QString> Application::perform(const Commands::Request &request)
{
    using Kind = Commands::Request::Kind;
    switch (request.kind) {
    // Starting the program again while it runs therefore just brings up its editor.
    case Kind::start:
    case Kind::editor:
        m_capture->openEditor();
        return std::nullopt;
    case Kind::capture:
        // A request without a delay comes this way too; there is no separate path for it here.
        SelfTimer::run(*m_desktop, request.capture, request.delay,
            [this](CaptureKind k, QRect vacated) { m_capture->run(k, vacated); });
        return std::nullopt;
    case Kind::open:
        // Tested before the editor is opened, so that a refused request brings up no window, and
        // because constFirst() needs at least one file.
        if (request.files.isEmpty())
            return tr("open takes a picture file.");
        m_capture->openEditor();
        // The editor shows one picture: the first named.
        m_editor->openFile(request.files.constFirst());
        return std::nullopt;
    case Kind::quit:
        // From the event loop, so that the caller's answer goes out first.
        QTimer::singleShot(0, this, [this] { quit(); });
        return std::nullopt;
    // The other kinds, such as usage, are not for a running instance; the caller gets a reason
    // instead of silence.
    default:
        return tr("Not a request for the running Vimbrel.");
    }
}

// Shared by the editor's hook and the tray menu, so both show the history in the same editor
// window.
void Application::showRecentCaptures()
{
    m_capture->openEditor();
    m_model->setShowingHistory(true);
}

// The editor, the tray menu and a quit request all end here, so the pins are closed in each case.
void Application::quit()
{
    // Pinned pictures are windows of their own: closed here, before the event loop ends.
    m_pins->closeAll();
    m_desktop->quit();
}

// What the flows are given for bringing up the editor, and what start() uses; the menu and
// requests go through the capture flow's openEditor() instead.
void Application::showEditor()
{
    m_editor->bringForward();
}
