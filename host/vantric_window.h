// The host's top-level window: starts the engine with the application code, shows its view as the
// only child, registers the native plug-ins, serves the "zoln.window" channel and becomes visible
// once the engine has drawn its first frame.
#pragma once

#include "engine_embedding.h"
#include "win32_window.h"

#include <memory>

namespace vantric {

class VantricWindow : public Win32Window {
public:
    static constexpr const char *kChannel = "zoln.window";

    explicit VantricWindow(const EngineProject &project);
    ~VantricWindow() override;

    // The channel's handler: "setTitle" with a text sets the caption; answers exactly once.
    void handleWindowCall(const MethodCall &call, std::unique_ptr<MethodResult> result);

protected:
    LRESULT messageHandler(HWND window, UINT message, WPARAM wparam,
                           LPARAM lparam) noexcept override;
    bool onCreate() override;
    void onDestroy() override;

private:
    void registerPlugins(Engine &engine);

    EngineProject _project;
    std::unique_ptr<ViewController> _viewController;
};

} // namespace vantric
