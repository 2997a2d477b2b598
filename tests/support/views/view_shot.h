// Screenshots of views for looking at them by eye: nothing happens unless ZOLN_SHOT_DIR is set.
#pragma once

#include <QString>

class QWidget;

// Writes `widget` (its whole window when `window` is true) as <name>.png into ZOLN_SHOT_DIR.
void saveShot(QWidget *widget, const QString &name, bool window = false);
// Writes what the screen shows over `widget`'s window, dialogs above it included.
void saveScreenShot(QWidget *widget, const QString &name);
