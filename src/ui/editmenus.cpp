/*
 * Builds a view's Edit and View menus from its action lists and places them in the window's menu
 * bar, where a null action stands for a separator.
 */
#include "ui/editmenus.h"

#include "ui/editorview.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

QMenu *addMenu(
    QMenuBar *bar, const QString &title, const QString &name, const QList<QAction *> &actions)
{
    auto *menu = new QMenu(title, bar);
    menu->setObjectName(name);
    for (QAction *action : actions) {
        if (action)
            menu->addAction(action);
        else
            menu->addSeparator();
    }
    // Found by the menu's object name, not its translated title, so Help has to be in the bar
    // before install() runs.
    QAction *help = nullptr;
    for (QAction *entry : bar->actions()) {
        if (entry->menu() && entry->menu()->objectName() == u"help")
            help = entry;
    }
    bar->insertMenu(help, menu); // at the end when there is no Help menu
    return menu;
}

} // namespace

void EditMenus::install(QMainWindow &window, EditorView &view)
{
    QMenuBar *bar = window.menuBar();
    addMenu(bar, EditorView::tr("&Edit"), QStringLiteral("edit"), view.editActions());
    addMenu(bar, EditorView::tr("&View"), QStringLiteral("view"), view.viewActions());
}
