// The application's side of the host window channel: sets the main window's caption.
#pragma once

#include <QString>

class QWidget;

class WindowController {
public:
    // Asks the host to set the caption. The portable program has no host channel, so the title
    // goes straight to the top-level window; a title set before the window exists is kept for it.
    static void setTitle(const QString &title);

    // The top-level window that receives the caption (the portable program's stand-in for the
    // host); it takes the last title at once.
    static void setTarget(QWidget *window);

    static QString lastTitle();
};
