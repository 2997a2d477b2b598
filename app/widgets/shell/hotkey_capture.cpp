#include "widgets/shell/hotkey_capture.h"

#include "widgets/shell/shell_keys.h"

#include <QKeyEvent>

HotkeyCapture::Listener HotkeyCapture::listener;
const void *HotkeyCapture::listenerOwner = nullptr;

void HotkeyCapture::install(const void *owner, Listener recorder)
{
    listener = std::move(recorder);
    listenerOwner = owner;
}

void HotkeyCapture::removeIf(const void *owner)
{
    if (listenerOwner != owner)
        return;
    listener = nullptr;
    listenerOwner = nullptr;
}

bool HotkeyCapture::handle(QKeyEvent *event)
{
    if (!listener)
        return false;
    if (event->type() == QEvent::KeyPress) {
        // A copy: the recorder may replace the slot while it runs.
        const Listener recorder = listener;
        recorder(event->key());
    }
    return true;
}

QString HotkeyCapture::keyLabel(int key)
{
    switch (key) {
    case 0:
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return {};
    default:
        // The main window's own labelling, so that a recorded key matches the pressed one.
        return ShellKeys::keyLabel(key);
    }
}
