/*
 * Finds the menu and its item by object name, such as "menu_" followed by `menu`, and clicks the
 * centre of each one's rectangle.
 */
#include "menu_clicks.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

bool clickMenuItem(QWidget *window, const QString &menu, const QString &action)
{
    auto *bar = window->findChild<QMenuBar *>();
    auto *dropDown = bar ? bar->findChild<QMenu *>(QStringLiteral("menu_") + menu) : nullptr;
    if (!dropDown)
        return false;
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->actionGeometry(dropDown->menuAction()).center());
    // The item is clicked inside the drop-down, so that has to be on screen first; qWaitFor keeps
    // events running until it is.
    if (!QTest::qWaitFor([dropDown] { return dropDown->isVisible(); }))
        return false;
    auto *item = dropDown->findChild<QAction *>(QStringLiteral("action_") + action);
    if (!item)
        return false;
    QTest::mouseClick(dropDown, Qt::LeftButton, {}, dropDown->actionGeometry(item).center());
    return true;
}
