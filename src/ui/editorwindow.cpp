#include "ui/editorwindow.h"

#include "editor/editormodel.h"
#include "render/codec.h"
#include "ui/editmenus.h"
#include "ui/editorview.h"
#include "ui/settingspanel.h"
#include "ui/symbols.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// Files larger than this are not read: no picture the editor can show needs more.
constexpr qint64 largestFile = qint64(1) << 30;

struct Opened
{
    QImage image;
    double scale = 1;
};

std::optional<Opened> readPicture(const QString &path)
{
    QFile file(path);
    // Devices and pipes have no end to read up to.
    if (!file.open(QIODevice::ReadOnly) || file.isSequential() || file.size() > largestFile)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    auto image = Render::decode(bytes);
    if (!image)
        return std::nullopt;
    const double scale = EditorWindow::fileScale(image->width(), Render::pointWidth(bytes));
    return Opened { std::move(*image), scale };
}

std::optional<QString> askForPicture(QWidget *parent)
{
    static QString lastFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    QFileDialog dialog(parent, EditorWindow::tr("Open a picture"), lastFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(EditorWindow::tr("Pictures (%1)").arg(patterns.join(u' ')));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    lastFolder = QFileInfo(path).absolutePath();
    return path;
}

} // namespace

EditorWindow::EditorWindow(EditorModel &model, Hooks hooks, QWidget *parent)
    : QMainWindow(parent)
    , m_model(model)
    , m_hooks(std::move(hooks))
    , m_openDialog(askForPicture)
{
    setObjectName(QStringLiteral("editor"));
    setWindowTitle(QStringLiteral("Vimbrel"));
    setMinimumSize(960, 640);
    QSize initial(1200, 800);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        initial = initial.boundedTo(screen->availableGeometry().size());
    resize(initial.expandedTo(minimumSize()));

    m_view = new EditorView(m_model, this);
    setCentralWidget(m_view);
    makeToolbar();
    makeMenus();
    EditMenus::install(*this, *m_view);
    connect(
        m_view, &EditorView::openRequested, this, [this](const QString &path) { openFile(path); });
}

EditorWindow::~EditorWindow() = default;

void EditorWindow::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
    shortcutsChanged();
}

void EditorWindow::setOpenDialog(OpenDialog dialog)
{
    m_openDialog = dialog ? std::move(dialog) : OpenDialog(askForPicture);
}

void EditorWindow::makeToolbar()
{
    QToolBar *bar = addToolBar(tr("Commands"));
    bar->setObjectName(QStringLiteral("commands"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);

    const auto add = [this, bar](const char *name, const QString &title, const char *symbol) {
        QAction *action = bar->addAction(Symbols::icon(QString::fromLatin1(symbol)), title);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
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

void EditorWindow::makeMenus()
{
    QMenu *help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("help"));
    QAction *request = help->addAction(tr("Request a feature"));
    request->setObjectName(QStringLiteral("requestFeature"));
    connect(request, &QAction::triggered, this, [this] {
        if (m_hooks.requestFeature)
            m_hooks.requestFeature();
    });
}

void EditorWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) // opened, not merely restored from the taskbar
        Q_EMIT contentAppeared();
}

double EditorWindow::fileScale(int pixelWidth, std::optional<double> pointWidth)
{
    if (!pointWidth || !(*pointWidth > 0) || !std::isfinite(*pointWidth))
        return 1;
    return std::max(pixelWidth / *pointWidth, 1.0);
}

void EditorWindow::openPicture()
{
    if (const auto path = m_openDialog(this); path && !path->isEmpty())
        openFile(*path);
}

QFuture<void> EditorWindow::openFile(const QString &path)
{
    return QtConcurrent::run([path] {
        return readPicture(path);
    }).then(this, [this](const std::optional<Opened> &opened) {
        if (opened)
            m_model.load(opened->image, opened->scale, QString(), true);
        else
            m_model.setMessage(tr("That picture could not be opened."));
    });
}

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
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedSize(420, 380);
    auto *layout = new QVBoxLayout(sheet);
    m_panel = new SettingsPanel(
        [this] { return m_hooks.takenShortcuts ? m_hooks.takenShortcuts() : QSet<quint32>(); },
        sheet);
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
    m_settings = sheet;
    sheet->open();
}

void EditorWindow::shortcutsChanged()
{
    if (m_panel)
        m_panel->refresh();
}
