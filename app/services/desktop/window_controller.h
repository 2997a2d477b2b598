// The application's side of the host window channel "zoln.window": sets the main window's caption.
#pragma once

#include <QString>

class QWidget;

namespace vantric {
class BinaryMessenger;
}

class WindowController {
public:
    // Asks the host to set the caption, without waiting for its answer. Inside the host the call
    // travels over the window channel; the portable program has no host, so the title goes
    // straight to the top-level window. A title set before either exists is kept for it.
    static void setTitle(const QString &title);

    // The host's messenger, set by the engine embedding while the application runs inside the
    // host (nullptr: none); the last title is sent over it at once.
    static void setHostMessenger(vantric::BinaryMessenger *messenger);

    // The top-level window that receives the caption when there is no host (the portable
    // program's stand-in for it); it takes the last title at once.
    static void setTarget(QWidget *window);

    static QString lastTitle();
};
