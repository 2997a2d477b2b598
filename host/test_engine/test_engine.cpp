/*
 * Implements the engine interfaces in-process, with a plain child window as the view and a posted
 * kDrawFrame message as a frame. The host creates an engine through embedding() and passes it to a
 * view controller, which owns it from then on. forceRedraw() posts kDrawFrame to the view,
 * viewProc passes it to the engine, and the engine counts it and runs the one-shot callback the
 * host has set. Tests steer this through settings() and read the outcome from record(), both
 * shared by the whole process. Posted frames arrive only while the thread handles its messages.
 */
#include "test_engine.h"

#include <cstdio>
#include <cstdlib>

namespace vantric::TestEngine {

namespace {

constexpr UINT kDrawFrame = WM_APP + 1;
constexpr const wchar_t *kViewClass = L"ZOLN_TEST_ENGINE_VIEW";

// An unset variable and an empty one look the same to the caller: both give "".
std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Only these three knobs come from the environment, the rest keep their defaults. A flag is on for
// exactly "1"; "true" or "01" leaves it off.
Settings fromEnvironment()
{
    Settings settings;
    settings.failView = environment("ZOLN_TEST_ENGINE_FAIL_VIEW") == "1";
    settings.closeAfterFirstFrame = environment("ZOLN_TEST_ENGINE_CLOSE") == "1";
    settings.reportPath = environment("ZOLN_TEST_ENGINE_REPORT");
    return settings;
}

void writeReport(const EngineProject &project)
{
    if (settings().reportPath.empty())
        return;
    // Binary mode keeps "\n" as one byte, and an earlier report is overwritten.
    FILE *file = std::fopen(settings().reportPath.c_str(), "wb");
    if (!file)
        return;
    auto line = [file](const std::wstring &text) {
        // The first call only measures, the second fills. The length is passed explicitly, so no
        // terminating zero is counted: "é" measures 2 bytes. An empty text measures 0 and becomes
        // a blank line, so the three paths keep their places in the report.
        std::string utf8(std::size_t(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()),
                                                         nullptr, 0, nullptr, nullptr)),
                         '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), utf8.data(),
                            int(utf8.size()), nullptr, nullptr);
        std::fprintf(file, "%s\n", utf8.c_str());
    };
    line(project.assetsPath);
    line(project.icuDataPath);
    line(project.applicationCodePath);
    for (const std::string &argument : project.entryPointArguments)
        std::fprintf(file, "arg:%s\n", argument.c_str());
    std::fclose(file);
}

class Registrar : public PluginRegistrar {
public:
    explicit Registrar(BinaryMessenger &messenger) : _messenger(messenger) {}
    BinaryMessenger &messenger() override { return _messenger; }

private:
    BinaryMessenger &_messenger;
};

// Points into the engine constructed last; null once that one is gone.
BinaryMessenger *liveMessenger = nullptr;

class TestEngineImpl : public Engine {
public:
    explicit TestEngineImpl(EngineProject project) : _project(std::move(project))
    {
        ++record().enginesAlive;
        // A copy, so tests can still read the project after the engine is destroyed.
        record().project = _project;
        liveMessenger = &_messenger;
        writeReport(_project);
    }
    ~TestEngineImpl() override
    {
        --record().enginesAlive;
        // If a newer engine has been created meanwhile, the pointer is already its own and must
        // survive the end of this one.
        if (liveMessenger == &_messenger)
            liveMessenger = nullptr;
    }

    BinaryMessenger &messenger() override { return _messenger; }
    // The name is ignored: every plug-in gets the same registrar, and never null.
    PluginRegistrar *registrarForPlugin(const std::string &) override { return &_registrar; }
    void setNextFrameCallback(std::function<void()> callback) override
    {
        // Replaces a callback that is still waiting; at most one is kept.
        _nextFrame = std::move(callback);
    }
    void reloadSystemFonts() override { ++record().fontReloads; }

    void frameDrawn(HWND view)
    {
        ++record().framesDrawn;
        // A frame without a callback is only counted. The one drawn on creation ends here, so it
        // neither shows the window nor closes it.
        if (!_nextFrame)
            return;
        // Taken out and cleared before the call, so the callback runs once and may itself set the
        // next one without that being wiped afterwards.
        const std::function<void()> callback = std::move(_nextFrame);
        _nextFrame = nullptr;
        callback();
        // The frame that showed the window: the user closes it.
        if (settings().closeAfterFirstFrame)
            PostMessageW(GetAncestor(view, GA_ROOT), WM_CLOSE, 0, 0);
    }

private:
    EngineProject _project;
    LocalMessenger _messenger;
    // Must stay below _messenger, because it keeps a reference to it: members are destroyed in
    // reverse order, so the reference never outlives its target.
    Registrar _registrar{_messenger};
    std::function<void()> _nextFrame;
};

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == kDrawFrame) {
        // The parking window shares this procedure but has no engine stored, so a frame message
        // there would be dropped.
        if (auto *engine =
                reinterpret_cast<TestEngineImpl *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            engine->frameDrawn(window);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// The view lives under a hidden window of its own until the host adopts it.
HWND parkingWindow()
{
    // A WS_CHILD window needs a parent when it is created, before the host's window is known here.
    // The static initialiser runs once, so the class is registered once too. Without WS_VISIBLE
    // the parent, and with it the view, stays off the screen.
    static HWND parking = [] {
        WNDCLASSW viewClass{};
        viewClass.lpfnWndProc = viewProc;
        viewClass.hInstance = GetModuleHandleW(nullptr);
        viewClass.lpszClassName = kViewClass;
        RegisterClassW(&viewClass);
        return CreateWindowExW(0, kViewClass, L"", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }();
    return parking;
}

class TestView : public View {
public:
    TestView(int width, int height, TestEngineImpl *engine)
    {
        _window = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                  parkingWindow(), nullptr, GetModuleHandleW(nullptr), nullptr);
        // The window borrows the engine without owning it. Messages sent during creation come
        // before this line and get the default handling.
        SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(engine));
    }
    ~TestView() override { DestroyWindow(_window); }
    HWND nativeWindow() override { return _window; }

private:
    HWND _window = nullptr;
};

class TestViewController : public ViewController {
public:
    TestViewController(int width, int height, std::unique_ptr<TestEngineImpl> engine)
        : _engine(std::move(engine))
    {
        // The controller exists even then, with a null view. With failView the engine is still
        // there, so the host meets each failure separately.
        if (!_engine || settings().failView)
            return;
        _view = std::make_unique<TestView>(width, height, _engine.get());
        // Called directly rather than posted, so this frame is over before the host has the
        // controller in hand.
        if (settings().drawOnCreation)
            _engine->frameDrawn(_view->nativeWindow());
    }
    ~TestViewController() override
    {
        // The view goes first because its window holds a bare pointer to the engine.
        _view.reset();
        _engine.reset();
    }

    Engine *engine() override { return _engine.get(); }
    View *view() override { return _view.get(); }
    void forceRedraw() override
    {
        // Posted, so the call returns before the frame is drawn. Posted messages are not merged:
        // two calls give two frames.
        if (_view)
            PostMessageW(_view->nativeWindow(), kDrawFrame, 0, 0);
    }
    std::optional<LRESULT> handleTopLevelWindowProc(HWND, UINT message, WPARAM, LPARAM) override
    {
        // The optional result tells "answered with 0" from "not handled", so a hookResult of 0
        // still stops the host's own handling.
        if (settings().hookHandles && *settings().hookHandles == message)
            return settings().hookResult;
        return std::nullopt;
    }

private:
    std::unique_ptr<TestEngineImpl> _engine;
    std::unique_ptr<TestView> _view;
};

class TestEmbedding : public Embedding {
public:
    std::unique_ptr<Engine> createEngine(const EngineProject &project) override
    {
        if (settings().failEngine)
            return nullptr;
        return std::make_unique<TestEngineImpl>(project);
    }
    std::unique_ptr<ViewController> createViewController(int width, int height,
                                                         std::unique_ptr<Engine> engine) override
    {
        // The cast holds only for engines made by createEngine above. A null engine passes through
        // as null, and the controller then has neither engine nor view.
        return std::make_unique<TestViewController>(
            width, height,
            std::unique_ptr<TestEngineImpl>(static_cast<TestEngineImpl *>(engine.release())));
    }
    UINT dpiForMonitor(HMONITOR) override { return settings().dpi; }
    void resyncOutputStreams() override { ++record().resyncs; }
};

void plugin(const char *name, PluginRegistrar *registrar)
{
    if (registrar)
        record().plugins.push_back(name);
}

} // namespace

Settings &settings()
{
    // The environment is read on the first call; later changes to it count only after reset().
    static Settings current = fromEnvironment();
    return current;
}

Record &record()
{
    static Record current;
    return current;
}

void reset()
{
    settings() = fromEnvironment();
    // Call this with no engine alive: the count restarts at 0, and an engine destroyed afterwards
    // would take it to -1.
    record() = Record{};
}

BinaryMessenger *messenger()
{
    return liveMessenger;
}

void pump(DWORD ms)
{
    const DWORD end = GetTickCount() + ms;
    MSG message;
    // At least one pass is made, even for 0 ms. The loop then keeps polling until the time is up,
    // so messages posted meanwhile are handled too. WM_QUIT is removed like the others and does
    // not end it.
    do {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(1);
    } while (int(end - GetTickCount()) > 0);
}

} // namespace vantric::TestEngine

namespace vantric {

Embedding &embedding()
{
    static TestEngine::TestEmbedding instance;
    return instance;
}

// Leaves only the name in the record, in the order of the calls; the three functions below work
// the same way.
void registerFileSelectorPlugin(PluginRegistrar *registrar)
{
    TestEngine::plugin(kFileSelectorPlugin, registrar);
}

void registerScreenInfoPlugin(PluginRegistrar *registrar)
{
    TestEngine::plugin(kScreenInfoPlugin, registrar);
}

void registerSystemTrayPlugin(PluginRegistrar *registrar)
{
    TestEngine::plugin(kSystemTrayPlugin, registrar);
}

void registerWindowManagerPlugin(PluginRegistrar *registrar)
{
    TestEngine::plugin(kWindowManagerPlugin, registrar);
}

} // namespace vantric
