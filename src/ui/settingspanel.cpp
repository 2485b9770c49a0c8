#include "ui/settingspanel.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace {

// Shown as written in every language, like the keys themselves.
constexpr std::array<const char16_t *, 3> shortcutLines = {
    u"Control-Shift-1: capture an area",
    u"Control-Shift-2: capture the front window",
    u"Control-Shift-3: capture the whole screen",
};

} // namespace

SettingsPanel::SettingsPanel(std::function<QSet<quint32>()> taken, QWidget *parent)
    : QWidget(parent)
    , m_taken(std::move(taken))
{
    setObjectName(QStringLiteral("settingsPanel"));
    auto *layout = new QVBoxLayout(this);

    auto *product = new QGroupBox(QStringLiteral("Vimbrel"), this);
    auto *productLayout = new QVBoxLayout(product);
    auto *request = new QPushButton(tr("Request a feature"), product);
    request->setObjectName(QStringLiteral("requestFeature"));
    request->setAutoDefault(false);
    connect(request, &QPushButton::clicked, this, &SettingsPanel::featureRequested);
    productLayout->addWidget(request, 0, Qt::AlignLeft);
    layout->addWidget(product);

    auto *shortcuts = new QGroupBox(tr("Shortcuts (any app)"), this);
    auto *shortcutsLayout = new QVBoxLayout(shortcuts);
    for (int i = 0; i < 3; ++i) {
        m_lines[i] = new QLabel(shortcuts);
        m_lines[i]->setObjectName(QStringLiteral("shortcut%1").arg(i + 1));
        m_lines[i]->setTextFormat(Qt::PlainText);
        shortcutsLayout->addWidget(m_lines[i]);
    }
    m_note = new QLabel(tr("Another app is using a shortcut marked above, so it does not reach "
                           "Vimbrel. Quit that app and reopen Vimbrel, or use the tray icon."),
        shortcuts);
    m_note->setObjectName(QStringLiteral("takenNote"));
    m_note->setWordWrap(true);
    QFont footnote = m_note->font();
    if (footnote.pointSizeF() > 0)
        footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
    m_note->setFont(footnote);
    shortcutsLayout->addWidget(m_note);
    layout->addWidget(shortcuts);
    layout->addStretch(1);
    refresh();
}

QString SettingsPanel::line(quint32 id, const QSet<quint32> &taken)
{
    if (id < 1 || id > shortcutLines.size())
        return QString();
    QString text = QString::fromUtf16(shortcutLines[id - 1]);
    if (taken.contains(id))
        text += QStringLiteral(" (used by another app)");
    return text;
}

void SettingsPanel::refresh()
{
    const QSet<quint32> taken = m_taken ? m_taken() : QSet<quint32>();
    for (quint32 id = 1; id <= 3; ++id)
        m_lines[id - 1]->setText(line(id, taken));
    m_note->setVisible(!taken.isEmpty());
}
