#include "editor/editormodel.h"
#include "platform/clipboard.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PictureOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit()); // the recent-captures folder
        QObject::connect(&model, &EditorModel::changed, [this](EditorModel::Field field) {
            if (field == EditorModel::Field::base)
                ++bases;
        });
    }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(files.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QString picture(const QString &name, QImage image, const char *format = "png")
    {
        const QString path = QDir(files.path()).filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    static QImage filled(int w, int h, QColor color)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }

    QTemporaryDir data;
    QTemporaryDir files;
    Platform::SystemClipboard systemClipboard;
    EditorModel model { systemClipboard };
    int bases = 0;
};

} // namespace

// Opens sent together read one file at a time; each newer one stops the one being read, and
// only the last is shown.
TEST_F(PictureOpenerTest, aNewerOpenSupersedesTheOneBeingRead)
{
    QImage huge(10000, 10000, QImage::Format_Mono); // a second or so to decode at the editing size
    huge.fill(0);
    const QString slow = picture(QStringLiteral("huge.png"), huge);
    const QString middle = picture(QStringLiteral("middle.png"), filled(30, 20, Qt::red));
    const QString last = picture(QStringLiteral("last.png"), filled(40, 30, Qt::blue));

    model.open(slow);
    EXPECT_TRUE(model.opening());
    model.open(middle);
    model.open(last);
    ASSERT_TRUE(waitUntil([&] { return !model.opening() && model.base(); }));
    EXPECT_EQ(model.base()->size(), QSize(40, 30));
    EXPECT_EQ(model.base()->pixel(0, 0), QColor(Qt::blue).rgb());
    EXPECT_EQ(bases, 1); // neither superseded picture was ever shown

    // Opened one after the other, each is shown.
    model.open(middle);
    ASSERT_TRUE(waitUntil([&] { return !model.opening() && bases == 2; }));
    EXPECT_EQ(model.base()->size(), QSize(30, 20));
}

// A file that cannot be opened says which and why, after the sentence the editor always used.
TEST_F(PictureOpenerTest, failuresNameTheFileAndTheReason)
{
    QByteArray gif(
        "GIF89a\x0f\x27\x0f\x27\0\0\0\x2c\0\0\0\0\x0f\x27\x0f\x27\0\x02\x02\x4c\x01\0\x3b",
        29); // declares 9999 x 9999 in 29 bytes
    struct Case
    {
        QString path;
        const char *message;
    };
    const Case cases[] = {
        { QDir(files.path()).filePath(QStringLiteral("gone.png")),
            "That picture could not be opened. gone.png: No such file or directory." },
        { file(QStringLiteral("notes.png"), "just some text"),
            "That picture could not be opened. notes.png: Not a picture file." },
        { file(QStringLiteral("bomb.gif"), gif),
            "That picture could not be opened. bomb.gif: The picture is too large to open." },
        { file(QStringLiteral("empty.png"), {}),
            "That picture could not be opened. empty.png: The file is empty." },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        model.setMessage({});
        model.open(c.path);
        ASSERT_TRUE(waitUntil([&] { return !model.opening() && !model.message().isEmpty(); }));
        EXPECT_EQ(model.message(), QLatin1String(c.message));
    }
    EXPECT_EQ(bases, 0);
}

// A file cut short shows what there is, and says so.
TEST_F(PictureOpenerTest, aFileCutShortIsShownWithANote)
{
    const QString whole = picture(QStringLiteral("photo.jpg"), filled(300, 200, Qt::green), "jpeg");
    QFile f(whole);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QString cut = file(QStringLiteral("cut.jpg"), bytes.left(bytes.size() * 2 / 3));
    model.open(cut);
    ASSERT_TRUE(waitUntil([&] { return !model.opening() && model.base(); }));
    EXPECT_EQ(model.base()->size(), QSize(300, 200));
    EXPECT_TRUE(model.message().startsWith(
        QLatin1String("cut.jpg is cut short: the lower part of the picture is missing.")))
        << model.message().toStdString();
}
