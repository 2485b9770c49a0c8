/*
 * Shows the stored captures in a dialog as a grid of thumbnails and hands the chosen one to the
 * editor model. Showing the dialog lists the folder into the item model, which resets the grid.
 * Painting a cell then asks the model for its picture, which starts a background read on the first
 * request and repaints the cell when the result arrives. The list in the item model is the single
 * source for the grid, the empty text and the Clear button, so refresh() has to follow each change
 * of it.
 */
#include "ui/historyview.h"

#include "editor/editormodel.h"
#include "render/codec.h"
#include "render/picturefile.h"
#include "store/capturehistory.h"

#include <QAbstractListModel>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

constexpr int thumbnailMax = 240; // pixels, longer side
constexpr int thumbnailHeight = 110; // points on screen
constexpr int columnMin = 150;
// Half of this is taken off each side of a cell when it is painted, so neighbouring pictures end
// up 12 points apart.
constexpr int gap = 12;
constexpr int stackSpacing = 4;

// A QFont is sized either in points or in pixels, and the getter of the unit not in use returns
// -1, hence the two branches. A 10 point base gives 8 points; a 13 pixel base gives lround(10.4) =
// 10 pixels. The lower bound of 1 is there because Qt rejects a pixel size of zero.
QFont captionFont(const QFont &base)
{
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * 0.8);
    else if (base.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(base.pixelSize() * 0.8))));
    return font;
}

} // namespace

// The captures of the sheet. Thumbnails are asked for when a cell is first painted and read in
// the background; a capture that gives none keeps its caption only.
class CaptureItems : public QAbstractListModel
{
public:
    enum Role { PathRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    // Replaces the whole list through a model reset, so the view drops its selection and current
    // cell. The cache is emptied too: a path found in both the old and the new list is read again
    // when next painted.
    void setPaths(const QStringList &paths)
    {
        beginResetModel();
        m_paths = paths;
        m_thumbnails.clear();
        ++m_generation; // thumbnails still on their way belong to the old list
        endResetModel();
    }

    [[nodiscard]] const QStringList &paths() const { return m_paths; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_paths.size());
    }

    // Asking for DecorationRole has a side effect: it may start a background read. Code that needs
    // only the text or the path should ask for those roles instead.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_paths.size())
            return {};
        const QString &path = m_paths.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return HistoryView::caption(path);
        case Qt::AccessibleTextRole:
            return HistoryView::caption(path);
        case PathRole:
            return path;
        case Qt::DecorationRole:
            return thumbnail(index.row());
        default:
            return {};
        }
    }

private:
    // Returns at once with what is known. The first call for a path stores a null image, starts
    // the read and returns nothing; later calls find that entry and return nothing until the
    // picture has replaced it. A failed read leaves the null entry in place, so the file is not
    // tried again until setPaths() empties the cache.
    QVariant thumbnail(int row) const
    {
        const QString &path = m_paths.at(row);
        const auto found = m_thumbnails.constFind(path);
        if (found != m_thumbnails.constEnd())
            return found->isNull() ? QVariant() : QVariant(*found);
        // data() is const, but the cache has to be filled from it, and the continuation below
        // needs a non-const object to emit the change.
        auto *self = const_cast<CaptureItems *>(this);
        self->m_thumbnails.insert(path, QImage()); // asked for once; null until it arrives
        // The worker gets its own copy of the path and touches no member. The continuation has
        // this model as its context, so it runs in the model's thread and the cache needs no lock;
        // Qt drops it if the model is destroyed first.
        QtConcurrent::run([path] {
            return CaptureHistory::thumbnail(path, thumbnailMax);
        }).then(self, [self, path, generation = m_generation](const std::optional<QImage> &image) {
            // The number captured at the request is compared with the current one. A read begun
            // under generation 3 that ends after setPaths() has made it 4 is dropped, so it cannot
            // add an entry for a path that is no longer listed.
            if (generation != self->m_generation || !image)
                return;
            self->m_thumbnails.insert(path, *image);
            const int at = int(self->m_paths.indexOf(path));
            // This makes the view paint the cell again, and that paint finds the picture in the
            // cache.
            if (at >= 0)
                Q_EMIT self->dataChanged(self->index(at), self->index(at), { Qt::DecorationRole });
        });
        return {};
    }

    QStringList m_paths;
    QHash<QString, QImage> m_thumbnails;
    int m_generation = 0;
};

namespace {

// One cell: the thumbnail fitted 110 points high with a faint outline in the accent colour,
// and the caption under it on one line.
class CellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        painter->save();
        const QRect cell = option.rect.adjusted(gap / 2, gap / 2, -gap / 2, -gap / 2);
        if (option.state & QStyle::State_MouseOver) {
            QColor hover = option.palette.color(QPalette::Highlight);
            hover.setAlphaF(0.12f);
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(Qt::NoPen);
            painter->setBrush(hover);
            // The highlight reaches 4 points beyond the cell, which fits in the 6 points of margin
            // taken off above, so it does not run into the neighbours.
            painter->drawRoundedRect(QRectF(cell).adjusted(-4, -4, 4, 4), 6, 6);
        }

        const QFont font = captionFont(option.font);
        const QFontMetrics metrics(font);
        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        int y = cell.top();
        if (!image.isNull() && image.height() > 0) {
            // The picture is scaled to 110 points high unless that makes it wider than the cell;
            // then the width decides. In a cell 150 wide, a 240 x 135 image would need 195.6, so
            // it becomes 150 x 84.4 and sits 12.8 points below the cell's top. Images smaller than
            // this are enlarged.
            const double w = std::min<double>(
                cell.width(), double(image.width()) * thumbnailHeight / image.height());
            const double h = w * image.height() / image.width();
            const QRectF target(
                cell.left() + (cell.width() - w) / 2, y + (thumbnailHeight - h) / 2, w, h);
            painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter->drawImage(target, image);
            QColor outline = option.palette.color(QPalette::Highlight);
            outline.setAlphaF(0.4f);
            painter->setPen(QPen(outline, 1));
            painter->setBrush(Qt::NoBrush);
            // The one point pen is centred on the path, so moving the path in by half a point
            // keeps the outline within the picture's edges.
            painter->drawRect(target.adjusted(0.5, 0.5, -0.5, -0.5));
            y += thumbnailHeight + stackSpacing;
        } else {
            y += (thumbnailHeight + stackSpacing) / 2; // caption alone, centred in the cell
        }
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::WindowText));
        const QString caption
            = metrics.elidedText(index.data().toString(), Qt::ElideMiddle, cell.width());
        painter->drawText(
            QRect(cell.left(), y, cell.width(), metrics.height()), Qt::AlignCenter, caption);
        painter->restore();
    }

    // The height is the same sum as rowHeight in CaptureGrid::resizeEvent(); change the two
    // together, or the cells and the grid no longer agree.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Never touches the thumbnail, so that laying out the grid reads no file.
        return { columnMin + gap,
            thumbnailHeight + stackSpacing + QFontMetrics(captionFont(option.font)).height()
                + gap };
    }
};

// The grid: as many columns of at least 150 points as fit, sharing the width evenly.
class CaptureGrid : public QListView
{
public:
    explicit CaptureGrid(QWidget *parent)
        : QListView(parent)
    {
        setViewMode(QListView::IconMode);
        setMovement(QListView::Static);
        setResizeMode(QListView::Adjust);
        setWrapping(true);
        setFlow(QListView::LeftToRight);
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        // With the bar always present, the viewport's width does not depend on the number of rows,
        // so the column count worked out in resizeEvent() cannot change because a scroll bar
        // appears.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setMouseTracking(true);
        setFrameShape(QFrame::NoFrame);
        viewport()->setCursor(Qt::PointingHandCursor);
        setItemDelegate(new CellDelegate(this));
    }

protected:
    // Works out the grid from the new width. For a viewport 701 wide, 700 are available, (700 +
    // 12) / (150 + 12) gives 4 columns, and each grid cell is 175 wide including its gap. A width
    // too small for one column still gives one, which keeps the division below valid.
    void resizeEvent(QResizeEvent *event) override
    {
        QListView::resizeEvent(event);
        // The view wraps a row that reaches its right edge exactly: keep one point spare.
        const int available = std::max(1, viewport()->width() - 1);
        const int columns = std::max(1, (available + gap) / (columnMin + gap));
        const int rowHeight
            = thumbnailHeight + stackSpacing + QFontMetrics(captionFont(font())).height() + gap;
        setGridSize(QSize(available / columns, rowHeight));
    }
};

} // namespace

HistoryView::HistoryView(EditorModel &model, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("recentCaptures"));
    setWindowTitle(tr("Recent captures"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(620, 460);
    resize(760, 560);

    auto *layout = new QVBoxLayout(this);
    m_empty = new QLabel(
        tr("Captures you take appear here (the last %n).", nullptr, CaptureHistory::limit), this);
    m_empty->setObjectName(QStringLiteral("emptyText"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(40, 40, 40, 40);
    layout->addWidget(m_empty);

    m_items = new CaptureItems(this);
    m_grid = new CaptureGrid(this);
    m_grid->setObjectName(QStringLiteral("captures"));
    m_grid->setModel(m_items);
    layout->addWidget(m_grid, 1);
    const auto open = [this](const QModelIndex &index) {
        openCapture(index.data(CaptureItems::PathRole).toString());
    };
    // Where the platform's style activates items on a click, both signals arrive for one click;
    // m_opened makes openCapture() ignore the second.
    connect(m_grid, &QListView::clicked, this, open);
    connect(m_grid, &QListView::activated, this, open); // Return on the current cell

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("close"));
    // Push buttons in a dialog are auto-default, so Return meant for a cell of the grid could
    // press one of them as well. It is turned off for both buttons.
    close->setAutoDefault(false);
    m_clear = buttons->addButton(tr("Clear"), QDialogButtonBox::DestructiveRole);
    m_clear->setObjectName(QStringLiteral("clear"));
    m_clear->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_clear, &QPushButton::clicked, this, &HistoryView::clearCaptures);
    layout->addWidget(buttons);
    // The list is still empty here, so this shows the empty text and disables Clear; the folder is
    // first read in showEvent().
    refresh();
}

HistoryView::~HistoryView() = default;

// The reference is to the model's own list, whose contents change with the next reload() or
// clearCaptures(). Copy it to keep it longer.
const QStringList &HistoryView::items() const
{
    return m_items->paths();
}

QString HistoryView::caption(const QString &path)
{
    // "Capture 2025-03-05 14.03.27.045 #12.png" reads "2025-03-05 14.03.27.045": the sequence
    // number only orders the files.
    static const QRegularExpression sequence(QStringLiteral(" #\\d+$"));
    // completeBaseName() cuts only the last suffix, so the dots within the time stay. The
    // extension has to go first, because the pattern matches the number only at the very end.
    return QFileInfo(path).completeBaseName().remove(QStringLiteral("Capture ")).remove(sequence);
}

void HistoryView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as when a minimized window is
    // restored. The list is then kept, along with the thumbnails already read.
    if (!event->spontaneous())
        reload();
}

void HistoryView::reload()
{
    // Lets a dialog that has opened a capture before and is shown again open another one.
    m_opened = false;
    m_items->setPaths(CaptureHistory::list(CaptureHistory::folder()));
    refresh();
}

void HistoryView::refresh()
{
    const bool empty = m_items->paths().isEmpty();
    m_empty->setVisible(empty);
    m_grid->setVisible(!empty);
    m_clear->setEnabled(!empty);
}

void HistoryView::openCapture(const QString &path)
{
    if (m_opened) // a second click while closing
        return;
    // Set before the file is read and left set until reload(), so one showing of the sheet loads
    // at most one capture.
    m_opened = true;
    const Render::FileBytes file = Render::readRegularFile(path); // never a pipe or device
    if (file.bytes) {
        if (const auto picture = Render::decode(*file.bytes))
            m_model.load(*picture, 1, QString(), false);
    }
    accept();
}

QString HistoryView::clearQuestion(int count)
{
    return count == 1 ? tr("Delete the recent capture?")
                      : tr("Delete all %1 recent captures?").arg(count);
}

void HistoryView::setConfirm(Confirm confirm)
{
    m_confirm = std::move(confirm);
}

void HistoryView::clearCaptures()
{
    const QString question = clearQuestion(int(m_items->rowCount()));
    // A function given through setConfirm() replaces the message box altogether. Otherwise the box
    // runs its own event loop in exec(), and only a click on Delete gives true.
    const bool go = m_confirm ? m_confirm(this, question) : [&] {
        QMessageBox box(
            QMessageBox::Question, tr("Recent captures"), question, QMessageBox::NoButton, this);
        box.setInformativeText(tr("They are deleted from the disk; this cannot be undone."));
        QPushButton *remove = box.addButton(tr("Delete"), QMessageBox::DestructiveRole);
        QPushButton *cancel = box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(cancel);
        // Escape and closing the box's window both count as Cancel, so neither deletes anything.
        box.setEscapeButton(cancel);
        box.exec();
        return box.clickedButton() == remove;
    }();
    if (!go)
        return;
    CaptureHistory::clear(CaptureHistory::folder());
    // Emptying the list also raises the generation, so thumbnails still being read for the deleted
    // files are dropped when they arrive.
    m_items->setPaths({});
    refresh();
}
