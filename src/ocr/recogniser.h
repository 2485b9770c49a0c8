#pragma once

#include "ocr/ocr.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace OCR {

// Where the English language data is looked for: TESSDATA_PREFIX when it is set (the folder
// holding the .traineddata files, or its parent), else the Debian location.
[[nodiscard]] QString tessdataFolder();

// A pool of Tesseract engines for one language-data folder. Loading an engine reads the models
// and is the slow part, so engines are kept and reused; each is used by one thread at a time.
// A read takes an idle engine or loads a new one and gives it back afterwards, so the pool grows
// only to the number of reads that ran at the same time. Every member may be called from any
// thread; the pool must outlive the calls.
class Recogniser
{
public:
    struct Settings
    {
        QString tessdata; // folder holding eng.traineddata
        // Runs Tesseract's OpenMP regions on the reading thread alone, for the read only:
        // several times faster (bench/ocr).
        bool singleThreaded = true;
        // Reads a picture of at least 2 million pixels in bands on all cores (see read()).
        bool inBands = true;
        // Reads the picture as one block of lines, for a region known to hold a table or a
        // terminal, instead of finding the text regions first (which drops columns of numbers).
        bool singleBlock = false;
    };

    explicit Recogniser(Settings settings);
    ~Recogniser();
    Recogniser(const Recogniser &) = delete;
    Recogniser &operator=(const Recogniser &) = delete;

    // The text lines of the picture, in the recogniser's order, with boxes normalised to the
    // picture (origin bottom-left); nothing when no engine can be loaded (the reason is written
    // to standard error, once for the life of this pool), the recognition fails or memory runs
    // out. The picture is first made ready with prepared(), long horizontal rules and field
    // borders are erased, and a picture whose typical glyph is under 11 pixels high (menus and
    // lists at one pixel per point) is read at twice its size, three times under 5 pixels
    // (within the size limits). A line that has a gap wider than
    // twice its height between two words becomes two lines. Lines the recogniser is less than
    // 40 % sure of, and lines without a letter or digit, are left out: on screenshots they are
    // its reading of icons, rules and panel edges. Words are joined by one space. A tall picture
    // is read in bands cut at rows without ink, on as many threads as there are cores (one
    // engine each); the lines come back band by band. Blocks for the whole recognition: tens of
    // milliseconds for a few lines, about half a second for a full screen on two cores.
    [[nodiscard]] std::optional<std::vector<Observation>> read(const QImage &picture);

    // Loads an engine and runs it on a blank 64 x 32 grey picture, unless the pool already has
    // one. A read() that starts meanwhile waits for this engine rather than loading another.
    void warm();

    // Engines loaded and not dropped since; for tests and measurements.
    [[nodiscard]] int engineCount() const;

private:
    struct Engine;

    std::unique_ptr<Engine> take();
    std::unique_ptr<Engine> load();
    void giveBack(std::unique_ptr<Engine> engine);
    // The lines in `area` (whole rows of the prepared picture), boxes normalised to the picture.
    std::optional<std::vector<Observation>> recognise(
        Engine &engine, const QImage &grey, const QRect &area);
    void report(const QString &reason);

    const Settings m_settings;
    mutable std::mutex m_mutex;
    std::condition_variable m_warmed;
    std::vector<std::unique_ptr<Engine>> m_idle;
    int m_engines = 0; // idle, busy and warming
    int m_warming = 0;
    std::atomic<bool> m_reported { false };
};

} // namespace OCR
