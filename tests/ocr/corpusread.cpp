// Reads pictures of the screenshot corpus with OCR::text() and writes each one's text next to
// the output folder as NAME.txt, for tests/ocr/corpus/score.py.
//
// Usage: ocr_corpus_read OUTDIR PICTURE...

#include "ocr/ocr.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: ocr_corpus_read OUTDIR PICTURE...\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    // The first read loads the models; it is not counted.
    (void)OCR::text(QImage(64, 32, QImage::Format_Grayscale8));
    // --pieces PICTURE: the recogniser's pieces with their boxes in pixels, to look into a reading.
    if (std::string(argv[1]) == "--pieces") {
        const QImage picture(QString::fromLocal8Bit(argv[2]));
        const auto pieces = OCR::observations(picture);
        for (const OCR::Observation &o : pieces.value_or(std::vector<OCR::Observation> {})) {
            const QRectF b = o.box;
            std::printf("%5.0f %5.0f %5.0f %5.0f  %s\n", b.left() * picture.width(),
                (1 - b.bottom()) * picture.height(), b.right() * picture.width(),
                (1 - b.top()) * picture.height(), qPrintable(o.text));
        }
        return pieces ? 0 : 1;
    }
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        const QImage picture(path);
        if (picture.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            status = 1;
            continue;
        }
        QElapsedTimer timer;
        timer.start();
        const auto text = OCR::text(picture);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!text) {
            std::fprintf(stderr, "the recogniser failed on %s\n", argv[i]);
            status = 1;
            continue;
        }
        QFile file(out.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".txt")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(text->toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            status = 1;
            continue;
        }
        std::printf("%-28s %5d x %4d  %7.1f ms\n", qPrintable(QFileInfo(path).fileName()),
            picture.width(), picture.height(), ms);
    }
    return status;
}
