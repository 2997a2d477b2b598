#pragma once

#include <QString>

class QAction;
class QMenu;
class QWidget;

// The item of a drop-down that runs the command `action` ("grid", "save", ...); none when the
// drop-down does not show it.
QAction *menuItem(const QMenu *menu, const QString &action);

// Opens a drop-down of the window's menu bar and clicks one of its items, both with the mouse.
// Answers false when the menu or the item is missing or the drop-down did not open.
bool clickMenuItem(QWidget *window, const QString &menu, const QString &action);
