#include "flows/joinflow.h"

#include "editor/editormodel.h"
#include "platform/desktop.h"
#include "render/codec.h"
#include "render/picturefile.h"
#include "render/scale.h"
#include "stitch/join.h"
#include "stitch/plan.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <future>
#include <system_error>

namespace {

std::optional<QDateTime> fileDate(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const QDateTime born = info.birthTime();
    if (born.isValid())
        return born;
    const QDateTime modified = info.lastModified();
    return modified.isValid() ? std::optional(modified) : std::nullopt;
}

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(JoinFlow)
};

} // namespace

QString JoinFlow::tooManyText(int count)
{
    return Text::tr("You can join up to %1 screenshots at a time. You chose %2. Please choose %1 "
                    "or fewer.")
        .arg(limit)
        .arg(count);
}

JoinFlow::Outcome JoinFlow::joinFiles(const QStringList &files)
{
    struct File
    {
        QString path;
        std::optional<QDateTime> date;
    };
    std::vector<File> list;
    for (const QString &path : files)
        list.push_back({ path, fileDate(path) });
    list = Stitch::ordered(
        std::move(list), [](const File &f) { return f.date; },
        [](const File &f) { return QFileInfo(f.path).fileName(); });

    // Each file is read once per pass. While one picture is matched or drawn, the one the join
    // will ask for next is decoded on a thread of its own. At most one picture is read ahead, so
    // memory stays that of two pictures whatever the count.
    struct Read
    {
        std::optional<QImage> picture;
        std::optional<double> pointWidth;
    };
    // Whether each file is within the decode budget, decided at its first read so that both
    // passes read the same files. Reads never overlap (at most one runs ahead, and it is waited
    // for), so these need no lock.
    std::vector<std::optional<bool>> admitted(list.size());
    qint64 budgetLeft = decodeBudget;
    const auto read = [&list, &admitted, &budgetLeft](int k, QImage spare) -> Read {
        // Regular files only, of bounded size: a pipe or device among the chosen files would
        // block or never end.
        const Render::FileBytes file = Render::readRegularFile(list[size_t(k)].path);
        if (!file.bytes)
            return {};
        const auto size = Render::declaredSize(*file.bytes);
        std::optional<bool> &admit = admitted[size_t(k)];
        if (!admit) {
            const qint64 pixels = size ? qint64(size->width()) * size->height() : 0;
            admit = pixels <= budgetLeft;
            if (*admit)
                budgetLeft -= pixels;
        }
        if (!*admit)
            return {};
        // A picture read at a size other than its own (shrunk to the editing size on the way)
        // is made afresh: the spare would only lie beside it until the read ends.
        if (!size || spare.size() != *size)
            spare = QImage();
        Read r;
        r.picture = Render::decode(*file.bytes, std::move(spare));
        if (r.picture)
            r.pointWidth = Render::pointWidth(*file.bytes);
        return r;
    };
    const int n = int(list.size());
    std::optional<double> pointWidth;
    int aheadIndex = -1;
    std::future<Read> ahead;
    // Pictures handed to the join are kept here too: once the join has dropped one, the next
    // read ahead writes its pixels there, so that memory already in use is reused rather than a
    // new picture allocated (and cleared by the system) for every read. One the join dropped
    // that no read is about to take is let go, so that it does not lie beside the long picture.
    std::vector<QImage> handedOut;
    const auto spare = [&handedOut]() -> QImage {
        for (auto it = handedOut.begin(); it != handedOut.end(); ++it) {
            if (it->isDetached()) {
                QImage free = std::move(*it);
                handedOut.erase(it);
                return free;
            }
        }
        return {};
    };
    const auto load = [&](int k) -> std::optional<QImage> {
        Read r;
        if (aheadIndex == k && ahead.valid()) {
            r = ahead.get();
        } else {
            if (ahead.valid())
                ahead.wait(); // a guess that missed: never two reads ahead
            r = read(k, spare());
        }
        aheadIndex = -1;
        if (r.picture)
            handedOut.push_back(*r.picture);
        if (r.picture && !pointWidth)
            pointWidth = r.pointWidth;
        return std::move(r.picture);
    };
    const auto next = [&](int k) {
        if (k >= 0 && k < n && k != aheadIndex) {
            if (ahead.valid())
                ahead.wait();
            try {
                ahead = std::async(std::launch::async, read, k, spare());
                aheadIndex = k;
            } catch (const std::system_error &) {
                ahead = {}; // no thread to spare: read when asked
                aheadIndex = -1;
            }
        }
        std::erase_if(handedOut, [](const QImage &picture) { return picture.isDetached(); });
    };

    Outcome outcome;
    auto result = Stitch::joinReport(n, maxHeight, maxPixels, load, next);
    if (ahead.valid())
        ahead.wait();
    handedOut.clear();
    if (!result)
        return outcome;
    outcome.unopened = n - result->count - result->repeated;
    QImage image = result->image;
    const double factor = Render::editingScale(image.width(), image.height());
    if (factor < 1)
        image = Render::scaled(image, factor).value_or(image);
    if (pointWidth && *pointWidth > 0 && image.width() / *pointWidth > 1)
        outcome.scale = image.width() / *pointWidth;
    outcome.note = Stitch::summary(*result);
    if (outcome.unopened > 0)
        outcome.note += QLatin1Char(' ')
            + Text::tr("%n files could not be opened.", nullptr, int(outcome.unopened));
    outcome.image = image;
    return outcome;
}

JoinFlow::Flow::Flow(Services services, EditorModel &model)
    : m_services(std::move(services))
    , m_model(model)
{ }

void JoinFlow::Flow::run()
{
    if (m_running || !m_services.chooseFiles)
        return;
    m_services.desktop.activate();
    const QStringList files = m_services.chooseFiles({ Text::tr("Join"),
        Text::tr("Choose the screenshots to join. They are joined in the order they were taken, "
                 "the oldest at the top.") });
    if (!files.isEmpty())
        join(files);
}

void JoinFlow::Flow::join(const QStringList &files)
{
    if (m_running)
        return;
    const int n = int(files.size());
    if (n > limit) {
        m_services.desktop.activate();
        m_services.desktop.alert({ Text::tr("Too many screenshots"), tooManyText(n), {} });
        return;
    }
    m_running = true;
    m_services.openEditor();
    m_model.setMessage(Text::tr("Joining %n pictures...", nullptr, n));
    // On a thread of its own: the chosen files may be slow to read, and the global pool is the
    // one the editor's drawing waits on.
    Render::runApart([files] {
        return joinFiles(files);
    }).then(&m_context, [this](const Outcome &outcome) {
        m_running = false;
        if (!outcome.image) {
            m_model.setMessage(Text::tr("These pictures could not be joined."));
            return;
        }
        m_model.load(*outcome.image, outcome.scale, outcome.note, true);
    });
}
