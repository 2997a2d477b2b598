/*
 * Ties the engine's life to that of the top-level window. onCreate builds engine and view,
 * connects plug-ins, channel and frame callback, and only then asks for a frame; the window stays
 * hidden until that callback calls show(). From then on messages pass the engine's hook before the
 * base class sees them. _viewController is null before creation and from the start of teardown, so
 * messageHandler checks it each time.
 */
#include "vantric_window.h"

#include "text_utf8.h"

namespace vantric {

VantricWindow::VantricWindow(const EngineProject &project) : _project(project) {}

VantricWindow::~VantricWindow()
{
    // The base destructor can no longer reach this class's onDestroy, so the engine is released
    // here, before the base destroys the window.
    _viewController.reset();
}

bool VantricWindow::onCreate()
{
    if (!Win32Window::onCreate())
        return false;
    const RECT frame = getClientArea();
    _viewController = embedding().createViewController(
        frame.right - frame.left, frame.bottom - frame.top, embedding().createEngine(_project));
    Engine *engine = _viewController ? _viewController->engine() : nullptr;
    View *view = _viewController ? _viewController->view() : nullptr;
    // create() then returns false, but the window and whatever the controller holds stay until
    // destroy().
    if (!engine || !view)
        return false;

    registerPlugins(*engine);
    setChildContent(view->nativeWindow());
    MethodChannel::setHandler(engine->messenger(), kChannel,
                              [this](const MethodCall &call, std::unique_ptr<MethodResult> result) {
                                  handleWindowCall(call, std::move(result));
                              });
    engine->setNextFrameCallback([this] { show(); });
    // A frame drawn before the callback was set would never show the window.
    _viewController->forceRedraw();
    return true;
}

void VantricWindow::registerPlugins(Engine &engine)
{
    registerFileSelectorPlugin(engine.registrarForPlugin(kFileSelectorPlugin));
    registerScreenInfoPlugin(engine.registrarForPlugin(kScreenInfoPlugin));
    registerSystemTrayPlugin(engine.registrarForPlugin(kSystemTrayPlugin));
    registerWindowManagerPlugin(engine.registrarForPlugin(kWindowManagerPlugin));
}

void VantricWindow::onDestroy()
{
    // Null first: messages that arrive while the engine goes find no engine.
    std::unique_ptr<ViewController> released = std::move(_viewController);
    released.reset();
    Win32Window::onDestroy();
}

void VantricWindow::handleWindowCall(const MethodCall &call, std::unique_ptr<MethodResult> result)
{
    if (call.method != "setTitle") {
        result->notImplemented();
        return;
    }
    // Missing arguments and arguments of another type both end as null, and so in the same error.
    const std::string *title =
        call.arguments ? std::get_if<std::string>(&call.arguments->value) : nullptr;
    if (!title) {
        result->error("ARGUMENT_ERROR", "Expected string title");
        return;
    }
    SetWindowTextW(getHandle(), utf16FromUtf8(*title).c_str());
    result->success();
}

LRESULT VantricWindow::messageHandler(HWND window, UINT message, WPARAM wparam,
                                      LPARAM lparam) noexcept
{
    // A value from the hook, 0 included, is final: the base class does not see that message.
    if (_viewController) {
        if (const std::optional<LRESULT> handled =
                _viewController->handleTopLevelWindowProc(window, message, wparam, lparam))
            return *handled;
    }
    // Not an answer of its own: the message still goes on to the base class.
    if (message == WM_FONTCHANGE && _viewController && _viewController->engine())
        _viewController->engine()->reloadSystemFonts();
    return Win32Window::messageHandler(window, message, wparam, lparam);
}

} // namespace vantric
