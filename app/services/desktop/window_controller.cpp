/*
 * Keeps the last title and passes it to whichever receiver exists: the host's messenger first,
 * otherwise the top-level window. The three pieces of state are function-local statics shared by
 * the setters, so title and receiver may arrive in either order. The host's answer comes back to
 * reportAnswer and is only logged.
 */
#include "services/desktop/window_controller.h"

#include "base/diagnostics.h"

#include "messenger.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> &target()
{
    // The pointer turns null when the widget is destroyed, so a later setTitle skips it.
    static QPointer<QWidget> window;
    return window;
}

vantric::BinaryMessenger *&hostMessenger()
{
    // Not owned: it has to be set back to null before the messenger goes away.
    static vantric::BinaryMessenger *messenger = nullptr;
    return messenger;
}

QString &pendingTitle()
{
    // A null string means that no title was set yet. An empty but non-null title counts as set and
    // is sent.
    static QString title;
    return title;
}

void reportAnswer(const std::optional<vantric::MethodAnswer> &answer)
{
    const auto writeLine = [](const QString &text) {
        Diagnostics::debugLine(QStringLiteral("WindowController"), text);
    };
    if (!answer) {
        writeLine(QStringLiteral("setTitle: the host's answer could not be read"));
        return;
    }
    // A host without the channel answers "not implemented": the caption simply stays as it is.
    if (answer->kind == vantric::MethodAnswer::Kind::Error)
        writeLine(QStringLiteral("setTitle failed: %1 %2")
                      .arg(QString::fromStdString(answer->error.code),
                           QString::fromStdString(answer->error.message)));
}

void sendToHost(vantric::BinaryMessenger &messenger, const QString &title)
{
    vantric::MethodChannel::invoke(
        messenger, "zoln.window",
        vantric::MethodCall{"setTitle", vantric::EncodableValue{title.toStdString()}},
        reportAnswer);
}
} // namespace

void WindowController::setTitle(const QString &title)
{
    pendingTitle() = title;
    if (hostMessenger())
        sendToHost(*hostMessenger(), title);
    else if (target())
        target()->setWindowTitle(title);
}

void WindowController::setHostMessenger(vantric::BinaryMessenger *messenger)
{
    hostMessenger() = messenger;
    if (messenger && !pendingTitle().isNull())
        sendToHost(*messenger, pendingTitle());
}

void WindowController::setTarget(QWidget *window)
{
    target() = window;
    // While a host messenger is set, the window is remembered but its caption is left alone.
    if (window && !hostMessenger() && !pendingTitle().isNull())
        window->setWindowTitle(pendingTitle());
}

QString WindowController::lastTitle()
{
    return pendingTitle();
}
