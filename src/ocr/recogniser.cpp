#include "ocr/recogniser.h"

#include "ocr/prepare.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <new>
#include <system_error>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <thread>
#ifdef VIMBREL_OCR_OPENMP
#include <omp.h>
#endif

namespace OCR {

struct Recogniser::Engine
{
    tesseract::TessBaseAPI api;
    bool broken = false;
};

namespace {

const char *const language = "eng";
const QString dataFile = QStringLiteral("eng.traineddata");
// Tesseract refuses pictures with a side above 32767 pixels, and reads nothing in one with a side
// under 3. Larger pictures are read shrunk to fit, and to at most maxPixels, which keeps the
// memory of a read within a few hundred megabytes.
constexpr int longestSide = 32767;
constexpr int shortestSide = 3;
constexpr double maxPixels = 100e6;
// Pictures here come from screens.
constexpr int screenResolution = 96;

// Tesseract reports through its own tprintf, on standard error unless told otherwise: notes such
// as "Estimating resolution as 97" on every read, and the same error lines on every failed load.
// Our own reason is written once instead. The setting is global to the process, so it is made
// once, before any engine exists.
void silenceTesseract()
{
    static std::once_flag once;
    std::call_once(once, [] {
        tesseract::TessBaseAPI api;
        api.SetVariable("debug_file", "/dev/null");
    });
}

// Tesseract's LSTM starts an OpenMP team for the gates of every time step. Forking and joining
// that often costs far more than it gains, most of all when the cores are busy (measured in
// bench/ocr). Setting the maximum of active parallel levels to 0 makes every such region run on
// the calling thread alone; the setting belongs to the thread, so it is set for the read and put
// back afterwards, leaving other users of the thread pool as they were.
class SingleThreadedRegion
{
public:
    explicit SingleThreadedRegion(bool on)
    {
#ifdef VIMBREL_OCR_OPENMP
        if (on) {
            m_before = omp_get_max_active_levels();
            omp_set_max_active_levels(0);
        }
#endif
    }
    ~SingleThreadedRegion()
    {
#ifdef VIMBREL_OCR_OPENMP
        if (m_before >= 0)
            omp_set_max_active_levels(m_before);
#endif
    }
    SingleThreadedRegion(const SingleThreadedRegion &) = delete;
    SingleThreadedRegion &operator=(const SingleThreadedRegion &) = delete;

private:
    [[maybe_unused]] int m_before = -1;
};

bool hasLetterOrDigit(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// Words closer than this, in heights of their line, belong to one piece of text; a wider gap
// separates pieces side by side (a label and its value, two columns), which become lines of
// their own.
constexpr double widestGap = 2.0;
// Pieces the recogniser is less sure of than this, in percent, are left out: on screenshots they
// are what it made of icons, rules and the edges of panels, not text.
constexpr float leastConfidence = 40;

// The recogniser's text lines, split at wide gaps between words, as observations with their boxes
// normalised to the picture. Each word is kept as it was read; words are joined by one space.
std::vector<Observation> piecesOf(tesseract::ResultIterator &it, QSize picture, int rowOffset)
{
    std::vector<Observation> pieces;
    QString text;
    int left = 0, top = 0, right = 0, bottom = 0;
    float confidence = 0;
    int words = 0;
    int lineHeight = 0;
    const auto finish = [&] {
        if (words > 0 && confidence / float(words) >= leastConfidence && hasLetterOrDigit(text)) {
            // Tesseract's boxes are in pixel cracks from the top-left corner of the rows it read.
            const double w = picture.width();
            const double h = picture.height();
            const double y0 = top + rowOffset;
            const double y1 = bottom + rowOffset;
            pieces.push_back(
                { QRectF(left / w, 1 - y1 / h, (right - left) / w, (y1 - y0) / h), text });
        }
        text.clear();
        confidence = 0;
        words = 0;
    };
    do {
        if (it.IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            finish();
            int l = 0, t = 0, r = 0, b = 0;
            lineHeight = it.BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b) ? b - t : 0;
        }
        const std::unique_ptr<char[]> utf8(it.GetUTF8Text(tesseract::RIL_WORD));
        int l = 0, t = 0, r = 0, b = 0;
        if (!utf8 || !it.BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b))
            continue;
        const QString word = QString::fromUtf8(utf8.get()).trimmed();
        if (word.isEmpty())
            continue;
        if (words > 0 && l - right > widestGap * lineHeight)
            finish();
        if (words == 0) {
            left = l;
            top = t;
            right = r;
            bottom = b;
        } else {
            text += QLatin1Char(' ');
            left = std::min(left, l);
            top = std::min(top, t);
            right = std::max(right, r);
            bottom = std::max(bottom, b);
        }
        text += word;
        confidence += it.Confidence(tesseract::RIL_WORD);
        ++words;
    } while (it.Next(tesseract::RIL_WORD));
    finish();
    return pieces;
}

// Small text (menus, status bars and lists at 11 to 13 px on a screen of one pixel per point)
// reads far better enlarged: Tesseract's models are trained on glyphs several times that size.
// The typical glyph is measured in the prepared picture; below smallGlyph pixels high, the
// picture is read at twice its size (three times below tinyGlyph), within maxPixels.
constexpr int smallGlyph = 11;
constexpr int tinyGlyph = 5;
// A prepared pixel darker than this is ink, for measuring glyphs.
constexpr int inkLevel = 128;

// The median height of the pieces of ink shaped like glyphs (3 to 120 pixels high, at most three
// times as wide as high), from runs of ink joined across rows; 0 when there are none.
int typicalGlyphHeight(const QImage &grey)
{
    struct Run
    {
        int from, to; // columns, inclusive
        int label;
    };
    std::vector<int> parent;
    const auto find = [&](int x) {
        while (parent[size_t(x)] != x) {
            parent[size_t(x)] = parent[size_t(parent[size_t(x)])];
            x = parent[size_t(x)];
        }
        return x;
    };
    struct Extent
    {
        int left, top, right, bottom;
    };
    std::vector<Extent> extents;
    std::vector<Run> previous, current;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        current.clear();
        for (int x = 0; x < grey.width();) {
            if (row[x] >= inkLevel) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < grey.width() && row[x] < inkLevel)
                ++x;
            const int label = int(parent.size());
            parent.push_back(label);
            extents.push_back({ from, y, x - 1, y });
            current.push_back({ from, x - 1, label });
        }
        // Runs touching a run of the row above, corners included, belong to one piece.
        size_t k = 0;
        for (const Run &run : current) {
            while (k < previous.size() && previous[k].to < run.from - 1)
                ++k;
            for (size_t j = k; j < previous.size() && previous[j].from <= run.to + 1; ++j) {
                const int a = find(run.label);
                const int b = find(previous[j].label);
                if (a != b)
                    parent[size_t(std::max(a, b))] = std::min(a, b);
            }
        }
        previous.swap(current);
    }
    std::vector<Extent> pieces(extents.size(), { INT_MAX, INT_MAX, -1, -1 });
    for (size_t i = 0; i < extents.size(); ++i) {
        Extent &e = pieces[size_t(find(int(i)))];
        e.left = std::min(e.left, extents[i].left);
        e.top = std::min(e.top, extents[i].top);
        e.right = std::max(e.right, extents[i].right);
        e.bottom = std::max(e.bottom, extents[i].bottom);
    }
    std::vector<int> heights;
    for (const Extent &e : pieces) {
        if (e.right < 0)
            continue;
        const int h = e.bottom - e.top + 1;
        const int w = e.right - e.left + 1;
        if (h >= 3 && h <= 120 && w <= 3 * h)
            heights.push_back(h);
    }
    if (heights.empty())
        return 0;
    std::nth_element(
        heights.begin(), heights.begin() + qsizetype(heights.size() / 2), heights.end());
    return heights[heights.size() / 2];
}

// Rules and the borders of fields and cells: horizontal runs of ink at least this many typical
// glyphs long (and ruleLength pixels), which no letter has. Tesseract takes a field's text for
// part of a picture when its border runs close around it, and leaves it out.
constexpr int ruleGlyphs = 5;
constexpr int ruleLength = 30;

void eraseRules(QImage &grey, int glyph)
{
    const int longest = std::max(ruleLength, ruleGlyphs * glyph);
    for (int y = 0; y < grey.height(); ++y) {
        uchar *row = grey.scanLine(y);
        for (int x = 0; x < grey.width();) {
            if (row[x] >= inkLevel) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < grey.width() && row[x] < inkLevel)
                ++x;
            if (x - from >= longest)
                std::fill(row + from, row + x, uchar(255));
        }
    }
}

// The prepared picture, within the size Tesseract accepts, enlarged where its text is small.
// Boxes come back normalised, so a shrunken or enlarged picture gives the same boxes.
QImage forRecognition(const QImage &picture)
{
    const double width = picture.width();
    const double height = picture.height();
    const double factor = std::min({ 1.0, longestSide / width, longestSide / height,
        std::sqrt(maxPixels / (width * height)) });
    if (factor >= 1) {
        QImage grey = prepared(picture);
        const int glyph = grey.isNull() ? 0 : typicalGlyphHeight(grey);
        if (glyph > 0)
            eraseRules(grey, glyph);
        const double wanted = glyph <= 0 || glyph >= smallGlyph ? 1.0
            : glyph < tinyGlyph                                 ? 3.0
                                                                : 2.0;
        const double enlarge = std::min({ wanted, longestSide / width, longestSide / height,
            std::sqrt(maxPixels / (width * height)) });
        if (enlarge < 1.5)
            return grey;
        return grey.scaled(QSize(int(width * enlarge), int(height * enlarge)),
            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QSize fitting(std::max(1, int(width * factor)), std::max(1, int(height * factor)));
    return prepared(picture.scaled(fitting, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// A large picture is read in bands, side by side on the cores: each band is cut across rows with
// no ink, in the middle of a gap of at least minimumGap rows, so that no line of text is cut and
// each band reads as it does in the whole picture. Bands hold about the same number of inked rows
// and are at least minimumBand rows high; one per thread (each band costs Tesseract a layout
// pass: three per thread made a full screen cost a third more CPU time), taken in turn.
constexpr int minimumGap = 8;
constexpr int minimumBand = 160;
// Smaller pictures are read whole: a few lines gain little, and each band costs an engine.
constexpr double leastPixelsForBands = 2e6;
constexpr int bandsPerThread = 1;
// A prepared pixel at least this light is background.
constexpr int blank = 224;

struct Band
{
    int top;
    int bottom; // one past the last row
};

std::vector<Band> bandsOf(const QImage &grey, int wanted)
{
    const int h = grey.height();
    if (wanted < 2 || h < 2 * minimumBand || double(grey.width()) * h < leastPixelsForBands)
        return { { 0, h } };
    std::vector<char> inked(size_t(h), 0);
    int inkedRows = 0;
    for (int y = 0; y < h; ++y) {
        const uchar *row = grey.constScanLine(y);
        const uchar darkest = *std::min_element(row, row + grey.width());
        inked[size_t(y)] = darkest < blank;
        inkedRows += inked[size_t(y)];
    }
    if (inkedRows == 0)
        return { { 0, h } };
    const double share = double(inkedRows) / wanted;

    std::vector<Band> bands;
    int top = 0;
    int inkSoFar = 0; // inked rows from `top` up to the current gap
    for (int y = 0; y < h;) {
        if (inked[size_t(y)]) {
            ++inkSoFar;
            ++y;
            continue;
        }
        int end = y;
        while (end < h && !inked[size_t(end)])
            ++end;
        const int cut = (y + end) / 2;
        if (end - y >= minimumGap && end < h && y > 0 && inkSoFar >= share
            && cut - top >= minimumBand && h - cut >= minimumBand) {
            bands.push_back({ top, cut });
            top = cut;
            inkSoFar = 0;
        }
        y = end;
    }
    bands.push_back({ top, h });
    return bands;
}

} // namespace

QString tessdataFolder()
{
    QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (prefix.isEmpty())
        return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
    // Tesseract 4 and later name the folder of the data files; older set-ups named its parent.
    const QDir folder(prefix);
    if (!folder.exists(dataFile) && folder.exists(QStringLiteral("tessdata/") + dataFile))
        return folder.filePath(QStringLiteral("tessdata"));
    return prefix;
}

Recogniser::Recogniser(Settings settings)
    : m_settings(std::move(settings))
{ }

Recogniser::~Recogniser() = default;

std::optional<std::vector<Observation>> Recogniser::read(const QImage &picture)
{
    if (picture.isNull() || picture.width() < shortestSide || picture.height() < shortestSide)
        return std::vector<Observation> {};
    // Prepared before taking an engine, so that it overlaps a warm-up still loading.
    QImage grey;
    try {
        grey = forRecognition(picture);
    } catch (const std::bad_alloc &) { }
    if (grey.isNull())
        return std::nullopt; // out of memory
    const int threads = std::max(1, QThread::idealThreadCount());
    const std::vector<Band> bands
        = bandsOf(grey, m_settings.inBands ? threads * bandsPerThread : 1);
    if (bands.size() == 1) {
        auto engine = take();
        if (!engine)
            return std::nullopt;
        auto lines = recognise(*engine, grey, { 0, 0, grey.width(), grey.height() });
        giveBack(std::move(engine));
        return lines;
    }

    // Each thread takes an engine and reads the next band not yet taken until none is left; the
    // lines come back band by band, top to bottom.
    std::vector<std::optional<std::vector<Observation>>> results(bands.size());
    std::atomic<size_t> next { 0 };
    std::atomic<bool> failed { false };
    const auto work = [&] {
        if (next.load() >= bands.size())
            return;
        auto engine = take();
        if (!engine) {
            failed = true;
            return;
        }
        for (size_t k; !failed && (k = next++) < bands.size();) {
            const Band &b = bands[k];
            results[k] = recognise(*engine, grey, { 0, b.top, grey.width(), b.bottom - b.top });
            if (!results[k])
                failed = true;
        }
        giveBack(std::move(engine));
    };
    std::vector<std::thread> helpers;
    try {
        for (int t = 1; t < std::min(threads, int(bands.size())); ++t)
            helpers.emplace_back(work);
    } catch (const std::system_error &) {
        // No more threads: the ones started, and this one, read every band.
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
    if (failed)
        return std::nullopt;
    std::vector<Observation> lines;
    for (auto &band : results) {
        if (band)
            lines.insert(lines.end(), std::make_move_iterator(band->begin()),
                std::make_move_iterator(band->end()));
    }
    return lines;
}

void Recogniser::warm()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_engines > 0)
            return;
        ++m_engines;
        ++m_warming;
    }
    auto engine = load();
    if (engine) {
        QImage blank(64, 32, QImage::Format_Grayscale8);
        if (!blank.isNull()) {
            blank.fill(0);
            (void)recognise(*engine, prepared(blank), { 0, 0, blank.width(), blank.height() });
        }
    }
    {
        const std::lock_guard lock(m_mutex);
        --m_warming;
        if (engine && !engine->broken)
            m_idle.push_back(std::move(engine));
        else
            --m_engines;
    }
    m_warmed.notify_all();
}

int Recogniser::engineCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_engines;
}

std::unique_ptr<Recogniser::Engine> Recogniser::take()
{
    {
        std::unique_lock lock(m_mutex);
        m_warmed.wait(lock, [this] { return !m_idle.empty() || m_warming == 0; });
        if (!m_idle.empty()) {
            auto engine = std::move(m_idle.back());
            m_idle.pop_back();
            return engine;
        }
        ++m_engines;
    }
    auto engine = load();
    if (!engine) {
        const std::lock_guard lock(m_mutex);
        --m_engines;
    }
    return engine;
}

std::unique_ptr<Recogniser::Engine> Recogniser::load()
{
    silenceTesseract();
    const QString file = QDir(m_settings.tessdata).filePath(dataFile);
    if (!QFileInfo(file).isReadable()) {
        report(QCoreApplication::translate("OCR",
            "no English language data at %1 (install tesseract-ocr-eng, or set TESSDATA_PREFIX "
            "to the folder holding %2)")
                   .arg(file, dataFile));
        return nullptr;
    }
    try {
        auto engine = std::make_unique<Engine>();
        const QByteArray folder = QFile::encodeName(m_settings.tessdata);
        if (engine->api.Init(folder.constData(), language, tesseract::OEM_LSTM_ONLY) != 0) {
            report(QCoreApplication::translate(
                "OCR", "Tesseract could not load the language data in %1")
                       .arg(file));
            return nullptr;
        }
        // Tesseract's own default reads the whole picture as one block of text, which on a
        // screenshot misses most of it (a strip of buttons and labels came back empty). Automatic
        // page segmentation finds the text regions; pieces it puts on one line across a wide gap
        // are split again in piecesOf(). (Sparse-text segmentation finds scattered labels too,
        // but breaks lines at punctuation: "cmake --build" came back as "cmake" and "-build".)
        engine->api.SetPageSegMode(
            m_settings.singleBlock ? tesseract::PSM_SINGLE_BLOCK : tesseract::PSM_AUTO);
        return engine;
    } catch (const std::exception &e) {
        report(QCoreApplication::translate("OCR", "Tesseract could not start: %1")
                   .arg(QString::fromLocal8Bit(e.what())));
        return nullptr;
    }
}

void Recogniser::giveBack(std::unique_ptr<Engine> engine)
{
    {
        const std::lock_guard lock(m_mutex);
        if (engine->broken)
            --m_engines;
        else
            m_idle.push_back(std::move(engine));
    }
    m_warmed.notify_all();
}

std::optional<std::vector<Observation>> Recogniser::recognise(
    Engine &engine, const QImage &grey, const QRect &area)
{
    const SingleThreadedRegion singleThreaded(m_settings.singleThreaded);
    tesseract::TessBaseAPI &api = engine.api;
    try {
        // Only the rows of the area are given to Tesseract; its boxes come back in the
        // coordinates of the whole picture.
        const uchar *first = grey.constBits() + qsizetype(area.top()) * grey.bytesPerLine();
        api.SetImage(first, grey.width(), area.height(), 1, int(grey.bytesPerLine()));
        api.SetSourceResolution(screenResolution);
        if (api.Recognize(nullptr) != 0) {
            api.Clear();
            return std::nullopt;
        }
        std::vector<Observation> lines;
        const std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (it && !it->Empty(tesseract::RIL_WORD))
            lines = piecesOf(*it, grey.size(), area.top());
        api.Clear();
        return lines;
    } catch (const std::exception &) {
        // Out of memory inside Tesseract: its state is unknown, so the engine is not reused.
        engine.broken = true;
        return std::nullopt;
    }
}

void Recogniser::report(const QString &reason)
{
    if (m_reported.exchange(true))
        return;
    QTextStream(stderr)
        << "vimbrel: "
        << QCoreApplication::translate("OCR", "text recognition is unavailable: %1").arg(reason)
        << "\n";
}

} // namespace OCR
