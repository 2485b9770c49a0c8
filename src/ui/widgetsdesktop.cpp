#include "ui/widgetsdesktop.h"

#include <QMessageBox>
#include <QPushButton>

using Platform::AlertButton;

AlertButton WidgetsDesktop::alert(const Platform::Alert &alert)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Vimbrel"));
    box.setIcon(QMessageBox::Warning);
    box.setText(alert.message);
    box.setInformativeText(alert.informative);
    // Shown above whatever application is in front, like the message it is.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);

    QStringList titles = alert.buttons.mid(0, 3);
    if (titles.isEmpty())
        titles << QStringLiteral("OK");
    QList<QPushButton *> buttons;
    for (const QString &title : titles) {
        // One role for all keeps them in the order given.
        buttons << box.addButton(title, QMessageBox::ActionRole);
    }
    box.setDefaultButton(buttons.front());
    QPushButton *escape = buttons.size() == 1 ? buttons.front() : nullptr;
    for (QPushButton *button : buttons) {
        if (button->text() == QLatin1String("Cancel"))
            escape = button;
    }
    if (escape)
        box.setEscapeButton(escape);

    box.exec();
    qsizetype index = buttons.indexOf(static_cast<QPushButton *>(box.clickedButton()));
    // Closed without a button (only possible without a Cancel): the last, least committal one.
    if (index < 0)
        index = buttons.size() - 1;
    return index == 0 ? AlertButton::first : index == 1 ? AlertButton::second : AlertButton::third;
}
