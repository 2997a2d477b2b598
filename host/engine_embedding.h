// What the host needs of the UI engine's Windows embedding. The program links one implementation:
// the application's, or the test engine the Windows tests run against.
#pragma once

#include "messenger.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantric {

// What an engine is started from.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring applicationCodePath;
    std::string entryPoint; // empty: the application's default
    std::vector<std::string> entryPointArguments;
};

// What a native plug-in registers itself with.
class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    virtual BinaryMessenger &messenger() = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual BinaryMessenger &messenger() = 0;
    // The registrar of the plug-in with that registration name; it lives as long as the engine.
    virtual PluginRegistrar *registrarForPlugin(const std::string &pluginName) = 0;
    // Called once, on the main thread, after the next frame has been drawn.
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;
    virtual void reloadSystemFonts() = 0;
};

class View {
public:
    virtual ~View() = default;
    virtual HWND nativeWindow() = 0;
};

// Owns the engine and its view.
class ViewController {
public:
    virtual ~ViewController() = default;
    virtual Engine *engine() = 0;
    virtual View *view() = 0;
    virtual void forceRedraw() = 0;
    // The engine and its plug-ins see a top-level window message first: an answer means it was
    // handled and nothing else may see it.
    virtual std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message,
                                                            WPARAM wparam, LPARAM lparam) = 0;
};

class Embedding {
public:
    virtual ~Embedding() = default;
    // Null when the project cannot be started.
    virtual std::unique_ptr<Engine> createEngine(const EngineProject &project) = 0;
    // May answer a controller without an engine or a view.
    virtual std::unique_ptr<ViewController>
    createViewController(int width, int height, std::unique_ptr<Engine> engine) = 0;
    virtual UINT dpiForMonitor(HMONITOR monitor) = 0;
    // After the host has reopened the standard streams on a new console.
    virtual void resyncOutputStreams() = 0;
};

// The linked implementation.
Embedding &embedding();

// The registration entry points of the four native plug-ins, and their registration names.
void registerFileSelectorPlugin(PluginRegistrar *registrar);
void registerScreenInfoPlugin(PluginRegistrar *registrar);
void registerSystemTrayPlugin(PluginRegistrar *registrar);
void registerWindowManagerPlugin(PluginRegistrar *registrar);

inline constexpr const char *kFileSelectorPlugin = "FileSelectorWindows";
inline constexpr const char *kScreenInfoPlugin = "ScreenInfoPlugin";
inline constexpr const char *kSystemTrayPlugin = "SystemTrayPlugin";
inline constexpr const char *kWindowManagerPlugin = "WindowManagerPlugin";

} // namespace vantric
