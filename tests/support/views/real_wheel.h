// Wheel notches handed to the window, which gives each to the widget under the pointer, as the
// window system's are.
#pragma once

#include <QStringList>

class QWidget;

// One notch per step over the centre of `widget` (negative: towards the user, down a list).
void realWheel(QWidget *widget, int steps);
// The fields under `form` (drop-downs, number and text fields) that a notch each way over
// them changed, by object name.
QStringList changedByWheel(QWidget *form);
// The scroll position of the area that holds `widget`; -1 when none holds it.
int scrollOf(QWidget *widget);
