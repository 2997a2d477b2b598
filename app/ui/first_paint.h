// The turn after a view was first painted: what a view starts "after the first frame" (its first
// requests, the main window's wiring) waits until the view is on screen. On an X11 display the
// first frame comes only after the server has exposed the window, well after the event loop's
// first turn.
#pragma once

#include <functional>

class QWidget;

// Runs `then` once, on the event loop's turn after `view` or a widget inside it was first painted,
// at the latest a second after the call; never when the view is gone before that.
void afterFirstPaint(QWidget *view, std::function<void()> then);
