#pragma once

#include <QString>

class QWidget;

// Opens a drop-down of the window's menu bar and clicks one of its items, both with the mouse.
// Answers false when the menu or the item is missing or the drop-down did not open.
bool clickMenuItem(QWidget *window, const QString &menu, const QString &action);
