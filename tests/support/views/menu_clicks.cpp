/*
 * Works a window's menu bar by mouse, finding menus and items by object name, so translated
 * captions do not matter: "save" is looked up as "action_save".
 */
#include "menu_clicks.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

QAction *menuItem(const QMenu *menu, const QString &action)
{
    for (QAction *item : menu->actions())
        if (item->objectName() == QStringLiteral("action_") + action)
            return item;
    return nullptr;
}

bool clickMenuItem(QWidget *window, const QString &menu, const QString &action)
{
    auto *bar = window->findChild<QMenuBar *>();
    auto *dropDown = bar ? bar->findChild<QMenu *>(QStringLiteral("menu_") + menu) : nullptr;
    if (!dropDown)
        return false;
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->actionGeometry(dropDown->menuAction()).center());
    // The item can take a click once its drop-down is on screen, so a menu that stays closed ends
    // the attempt here.
    if (!QTest::qWaitFor([dropDown] { return dropDown->isVisible(); }))
        return false;
    QAction *item = menuItem(dropDown, action);
    if (!item)
        return false;
    QTest::mouseClick(dropDown, Qt::LeftButton, {}, dropDown->actionGeometry(item).center());
    return true;
}
