// The windows in other languages: every text a user reads goes through a translator, and no text
// is cut off when it is about 40 % longer than in English. A pseudo translation makes every text
// longer, with accented letters, inside brackets; a text that shows without brackets was never
// translated. The German translation must fit as well.
//
// VIMBREL_LOCALE_SHOTS=FOLDER saves a picture of each window there (run with QT_SCALE_FACTOR=2
// for 2x).

#include "app/translations.h"
#include "app/traymenu.h"
#include "editor/editormodel.h"
#include "platform/clipboard.h"
#include "support/fakes.h"
#include "support/wait.h"
#include "ui/editorwindow.h"
#include "ui/historyview.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QTranslator>

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Every text made about 40 % longer, its letters accented, inside brackets; placeholders (%1,
// %n, %L1), mnemonics, tags and entities are kept as they are.
QString pseudo(const QString &text)
{
    static const QString plain = QStringLiteral("aceinouyAEIOUCN");
    static const QString accented = QStringLiteral("àçéîñöüýÀÉÎÖÜÇÑ");
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'%' && i + 1 < text.size()) {
            static const QRegularExpression placeholder(QStringLiteral("^%(L?\\d+|n)"));
            const auto match = placeholder.match(QStringView(text).mid(i));
            if (match.hasMatch()) {
                out += match.captured();
                i += match.capturedLength() - 1;
                continue;
            }
        }
        if (c == u'<'
            || (c == u'&' && text.indexOf(u';', i) > i
                && QStringView(text)
                       .mid(i + 1, text.indexOf(u';', i) - i - 1)
                       .toString()
                       .contains(QRegularExpression(QStringLiteral("^#?\\w+$"))))) {
            const qsizetype end = text.indexOf(c == u'<' ? u'>' : u';', i);
            if (end > i) {
                out += text.mid(i, end - i + 1);
                i = end;
                continue;
            }
        }
        const qsizetype at = plain.indexOf(c);
        out += at >= 0 ? accented[at] : c;
    }
    const int padding = std::max(1, int(std::lround(text.size() * 0.4)) - 2);
    out += QString(padding, u'~') + QStringLiteral("]");
    return out;
}

class PseudoTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(
        const char *context, const char *source, const char *disambiguation, int n) const override
    {
        if (!source || !*source)
            return {};
        return pseudo(QString::fromUtf8(source));
    }
};

// Words that stay as they are in every language.
bool kept(const QString &word)
{
    static const QStringList words = { QStringLiteral("Vimbrel"), QStringLiteral("vimbrel"),
        QStringLiteral("capture"), QStringLiteral("area"), QStringLiteral("window"),
        QStringLiteral("screen"), QStringLiteral("PNG"), QStringLiteral("JPEG"),
        QStringLiteral("Ctrl"), QStringLiteral("Shift"), QStringLiteral("Alt"),
        QStringLiteral("Meta"), QStringLiteral("Esc"), QStringLiteral("OCR") };
    return words.contains(word);
}

// The English words of `text` outside the translated (bracketed) parts.
QStringList untranslatedWords(const QString &text, bool pseudoLocale)
{
    QString rest = text;
    rest.remove(u'&');
    if (pseudoLocale)
        rest.remove(QRegularExpression(QStringLiteral("\\[[^\\]]*\\]")));
    QStringList words;
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    for (auto it = word.globalMatch(rest); it.hasNext();) {
        const QString found = it.next().captured();
        if (!kept(found))
            words << found;
    }
    return words;
}

class Findings
{
public:
    explicit Findings(bool pseudoLocale)
        : m_pseudo(pseudoLocale)
    { }

    void text(const QString &where, const QString &text)
    {
        if (text.isEmpty())
            return;
        if (m_pseudo) {
            // Every word must be in a translated part; words outside it were glued on.
            if (!untranslatedWords(text, true).isEmpty())
                add(where, text, QStringLiteral("not translated"));
        }
    }
    void fits(const QString &where, const QString &text, QSize given, QSize needed)
    {
        if (given.width() < needed.width() || given.height() < needed.height())
            add(where, text,
                QStringLiteral("cut off: %1x%2 given, %3x%4 needed")
                    .arg(given.width())
                    .arg(given.height())
                    .arg(needed.width())
                    .arg(needed.height()));
    }
    void add(const QString &where, const QString &text, const QString &what)
    {
        m_list << QStringLiteral("%1 \"%2\": %3").arg(where, text, what);
    }
    [[nodiscard]] const QStringList &list() const { return m_list; }

private:
    bool m_pseudo;
    QStringList m_list;
};

QString name(const QObject *object)
{
    return QString::fromLatin1(object->metaObject()->className()) + u'/' + object->objectName();
}

void checkActions(const QList<QAction *> &actions, const QString &where, Findings &findings)
{
    for (QAction *action : actions) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        findings.text(where + u'/' + name(action), action->text());
        if (action->menu())
            checkActions(action->menu()->actions(), where, findings);
    }
}

// Every shown widget under `root`: its texts translated, and given the room its text needs.
void checkWidgets(QWidget *root, Findings &findings)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets) {
        if (!widget->isVisibleTo(root) && widget != root)
            continue;
        const QString where = name(widget);
        if (widget->isWindow())
            findings.text(where + QStringLiteral(" title"), widget->windowTitle());
        findings.text(where + QStringLiteral(" tooltip"), widget->toolTip());
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            if (label->text().isEmpty())
                continue;
            findings.text(where, label->text());
            // A wrapped text needs the height of its lines at the width it is given.
            QSize needed = label->sizeHint();
            if (label->wordWrap() && label->hasHeightForWidth())
                needed = QSize(0, label->heightForWidth(label->width()));
            findings.fits(where, label->text(), label->size(), needed);
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            findings.text(where, button->text());
            if (!button->text().isEmpty())
                findings.fits(where, button->text(), button->size(), button->sizeHint());
        } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
            findings.text(where, group->title());
            // Its content is checked widget by widget; the title must fit its width.
            const int title = group->fontMetrics().horizontalAdvance(group->title());
            findings.fits(where, group->title(), group->size(), QSize(title, 0));
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            for (int i = 0; i < combo->count(); ++i)
                findings.text(where, combo->itemText(i));
        } else if (auto *bar = qobject_cast<QToolBar *>(widget)) {
            checkActions(bar->actions(), where, findings);
            // Commands that do not fit go behind the bar's extension button.
            for (QAction *action : bar->actions()) {
                QWidget *shown = bar->widgetForAction(action);
                if (action->isVisible() && shown && !shown->isVisible())
                    findings.add(where, action->text(), QStringLiteral("hidden: no room"));
            }
        } else if (auto *menus = qobject_cast<QMenuBar *>(widget)) {
            checkActions(menus->actions(), where, findings);
        }
    }
}

void saveShot(QWidget *window, const QString &language, const QString &what)
{
    const QString folder = qEnvironmentVariable("VIMBREL_LOCALE_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window->grab().save(QDir(folder).filePath(language + u'-' + what + QStringLiteral(".png")));
}

// Shows each window in the language installed now and checks it.
QStringList checkWindows(const QString &language, bool pseudoLocale)
{
    Findings findings(pseudoLocale);
    Platform::SystemClipboard clipboard;
    EditorModel model { clipboard };
    FakeHotKeys keys;

    {
        EditorWindow window(model, { {}, {}, {}, [] { return QSet<quint32> { 2 }; }, {}, {}, {} });
        window.show();
        EXPECT_TRUE(waitUntil([&] { return window.isVisible(); }));
        checkWidgets(&window, findings);
        saveShot(&window, language, QStringLiteral("editor"));

        // At its narrowest the window still shows the whole tool row, without scrolling it.
        window.resize(window.minimumSize());
        auto *row = window.findChild<QScrollArea *>(QStringLiteral("toolRow"));
        EXPECT_NE(row, nullptr);
        if (row) {
            EXPECT_TRUE(waitUntil([&] { return row->width() <= window.minimumWidth(); }));
            QCoreApplication::processEvents();
            findings.fits(name(row), QStringLiteral("at the window's least width"),
                row->viewport()->size(), row->widget()->minimumSizeHint());
            saveShot(&window, language, QStringLiteral("editor-narrow"));
        }

        window.showSettings();
        QDialog *settings = window.settingsSheet();
        EXPECT_NE(settings, nullptr);
        if (settings) {
            EXPECT_TRUE(waitUntil([&] { return settings->isVisible(); }));
            checkWidgets(settings, findings);
            saveShot(settings, language, QStringLiteral("settings"));
            settings->close();
        }
    }
    {
        HistoryView history(model);
        history.show();
        EXPECT_TRUE(waitUntil([&] { return history.isVisible(); }));
        checkWidgets(&history, findings);
        saveShot(&history, language, QStringLiteral("recent"));
    }
    {
        keys.refused = { 2 };
        for (quint32 id : { 1u, 2u, 3u })
            keys.registerKey(id, 0, {}, [] {});
        TrayMenu menu(keys, {});
        menu.popup(QPoint(0, 0));
        EXPECT_TRUE(waitUntil([&] { return menu.isVisible(); }));
        checkActions(menu.actions(), name(&menu), findings);
        // A menu wider than the screen is cut by the screen (the offscreen one is 800 wide).
        findings.fits(name(&menu), QString(), menu.size(),
            menu.sizeHint().boundedTo(menu.screen()->availableGeometry().size()));
        saveShot(&menu, language, QStringLiteral("tray"));
        menu.close();
    }
    return findings.list();
}

} // namespace

TEST(Locale, pseudoTranslatedWindowsTranslateAndFitEveryText)
{
    PseudoTranslator translator;
    QCoreApplication::installTranslator(&translator);
    const QStringList findings = checkWindows(QStringLiteral("pseudo"), true);
    QCoreApplication::removeTranslator(&translator);
    EXPECT_TRUE(findings.isEmpty()) << findings.join(u'\n').toStdString();
}

TEST(Locale, germanWindowsFitEveryText)
{
    const Translations::Installed installed = Translations::install(QLocale(QLocale::German));
    ASSERT_TRUE(installed.ours.endsWith(QStringLiteral("vimbrel_de.qm")))
        << "no German translation in " << Translations::folders().join(u' ').toStdString();
    // Qt's own texts (the buttons of its dialogs) in German too, where Qt's translations are
    // installed.
    const bool qtGerman = QFile::exists(QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
                                            .filePath(QStringLiteral("qtbase_de.qm")));
    EXPECT_EQ(!installed.qt.isEmpty(), qtGerman);
    EXPECT_EQ(
        QCoreApplication::translate("EditorWindow", "Settings"), QStringLiteral("Einstellungen"));
    const QStringList findings = checkWindows(QStringLiteral("de"), false);
    EXPECT_TRUE(findings.isEmpty()) << findings.join(u'\n').toStdString();
}
