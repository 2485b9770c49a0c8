#include "app/application.h"

#include "app/traymenu.h"
#include "capture/flow.h"
#include "capture/selftimer.h"
#include "capture/shortcuts.h"
#include "editor/editormodel.h"
#include "editor/ocr/ocr.h"
#include "editor/support.h"
#include "platform/hotkeys.h"
#include "platform/widgets/widgetsdesktop.h"
#include "platform/x11/x11grabber.h"
#include "stitch/joinflow.h"
#include "ui/editorwindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QSystemTrayIcon>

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
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = size;
        QPen pen(QColor(30, 120, 230), std::max(1.5, s / 12), Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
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

QStringList chooseScreenshots(const JoinFlow::Choice &choice)
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    QFileDialog dialog(nullptr, choice.message);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QStringLiteral("Pictures (%1)").arg(patterns.join(u' ')));
    dialog.setLabelText(QFileDialog::Accept, choice.confirm);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

Application::Application(Options options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_desktop(std::make_unique<Platform::WidgetsDesktop>())
    , m_grabber(std::make_unique<Platform::X11Grabber>())
    , m_keys(std::make_unique<HotKeys>())
{
    CaptureFlow::use(m_desktop.get(), m_grabber.get());
    CaptureFlow::openWindow = [this] { showEditor(); };
    JoinFlow::chooseFiles = chooseScreenshots;

    EditorWindow::Hooks hooks;
    hooks.capture = [](CaptureKind kind) { CaptureFlow::run(kind); };
    hooks.join = [] { JoinFlow::run(); };
    hooks.requestFeature = [this] { m_desktop->openLink(Support::featureRequestURL()); };
    hooks.takenShortcuts = [this] { return m_keys->taken(); };
    m_editor = std::make_unique<EditorWindow>(EditorModel::shared(), hooks);
    connect(m_keys.get(), &HotKeys::takenChanged, m_editor.get(), &EditorWindow::shortcutsChanged);
    if (m_options.demo)
        connect(m_editor.get(), &EditorWindow::contentAppeared, this,
            [] { EditorModel::shared().loadDemo(); });

    TrayMenu::Actions actions;
    actions.capture = [](int kind) { CaptureFlow::run(CaptureKind(kind)); };
    actions.timer = [](int kind, int seconds) { SelfTimer::run(CaptureKind(kind), seconds); };
    actions.join = [] { JoinFlow::run(); };
    actions.recentCaptures = [] {
        CaptureFlow::openEditor();
        EditorModel::shared().setShowingHistory(true);
    };
    actions.openEditor = [] { CaptureFlow::openEditor(); };
    actions.requestFeature = hooks.requestFeature;
    actions.quit = [this] { m_desktop->quit(); };
    m_menu = std::make_unique<TrayMenu>(*m_keys, actions);
}

Application::~Application() = default;

EditorWindow &Application::editorWindow()
{
    return *m_editor;
}

void Application::start()
{
    QApplication::setQuitOnLastWindowClosed(false);
    if (m_options.warmUp)
        OCR::warmUp();
    Shortcuts::install(*m_keys);

    m_tray = new QSystemTrayIcon(trayIcon(), this);
    m_tray->setToolTip(QStringLiteral("Vimbrel"));
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
    // Qt docks the icon when a tray appears later; until then the editor window is the door.
    m_tray->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable() || m_options.demo)
        showEditor();
}

void Application::showEditor()
{
    m_editor->show();
    m_editor->raise();
    m_editor->activateWindow();
}
