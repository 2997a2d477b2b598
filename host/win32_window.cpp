/*
 * Runs one top-level window: it keeps the child filling the client area, passes it the focus and
 * matches the title bar to the system theme. create() registers the shared class, creates the
 * window and ends in the onCreate hook. The object travels through CreateWindowExW to windowProc,
 * which stores it with the window and sends later messages to messageHandler. Closing by the user
 * and closing by code meet in destroy(), which runs the onDestroy hook. The count of objects is
 * shared by the process, and the last one to go unregisters the class.
 */
#include "win32_window.h"

#include "engine_embedding.h"
#include "services/desktop/win32/registry.h"

#include <dwmapi.h>

#include <string_view>

namespace vantric {

namespace {

constexpr DWORD kImmersiveDarkMode = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr const wchar_t *kPersonalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Counts Win32Window objects, whether or not they have a window at the moment.
int liveCount = 0;

// Registers the window class once per process; lives for the process.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar &instance()
    {
        static WindowClassRegistrar registrar;
        return registrar;
    }

    bool registered() const { return _registered; }

    void registerClass(WNDPROC procedure)
    {
        if (_registered)
            return;
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon =
            LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(Win32Window::kIconResource));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = Win32Window::kClassName;
        RegisterClassW(&windowClass);
        _registered = true;
    }

    void unregisterClass()
    {
        UnregisterClassW(Win32Window::kClassName, nullptr);
        // Lets a later create() register the class again.
        _registered = false;
    }

private:
    bool _registered = false;
};

bool isImmersiveColorSetChange(LPARAM lparam)
{
    // The system may send this message with no text at all, hence the null check. The view
    // compares characters, not addresses.
    const auto *area = reinterpret_cast<const wchar_t *>(lparam);
    return area && std::wstring_view(area) == L"ImmersiveColorSet";
}

} // namespace

Win32Window::Win32Window()
{
    ++liveCount;
}

Win32Window::~Win32Window()
{
    // Counted down first, because destroy() unregisters the class only at 0; the other way round
    // the last object would still see 1.
    --liveCount;
    destroy();
}

int Win32Window::liveWindowCount()
{
    return liveCount;
}

bool Win32Window::windowClassRegistered()
{
    return WindowClassRegistrar::instance().registered();
}

Win32Window::Placement Win32Window::scaled(const Point &origin, const Size &size, UINT dpi)
{
    // At 144 DPI the scale is 1.5: a width of 1280 becomes 1920, and 101 becomes 151.
    const double scale = dpi / 96.0;
    auto apply = [scale](int value) { return static_cast<int>(value * scale); };
    return {{apply(origin.x), apply(origin.y)}, {apply(size.width), apply(size.height)}};
}

bool Win32Window::create(const std::wstring &title, const Point &origin, const Size &size)
{
    // An object holds one window at a time, so a second create() closes the first window.
    destroy();
    WindowClassRegistrar::instance().registerClass(windowProc);

    // The unscaled origin chooses the monitor, since the scale is not known before that. A point
    // outside all monitors takes the nearest.
    const HMONITOR monitor = MonitorFromPoint({origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    const Placement placement = scaled(origin, size, embedding().dpiForMonitor(monitor));

    const HWND window =
        CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, placement.origin.x,
                        placement.origin.y, placement.size.width, placement.size.height, nullptr,
                        nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    applySystemTheme(window);
    // WM_NCCREATE has already set _window by now, so the hook can use the handle. If it returns
    // false, the window still exists until destroy().
    return onCreate();
}

bool Win32Window::show()
{
    // The result is the window's previous visibility, not success: the first call on a hidden
    // window returns false.
    return ShowWindow(_window, SW_SHOWNORMAL);
}

void Win32Window::destroy()
{
    // Runs before the window goes, so an override can still release what lives inside it.
    // DestroyWindow leads to WM_DESTROY, which calls destroy() again, so overrides of onDestroy
    // must bear being called twice for one window.
    onDestroy();
    if (_window) {
        DestroyWindow(_window);
        _window = nullptr;
    }
    if (liveCount == 0)
        WindowClassRegistrar::instance().unregisterClass();
}

void Win32Window::setChildContent(HWND child)
{
    // Kept for WM_SIZE and WM_ACTIVATE, not owned. The parent is changed before the move because a
    // child's position is relative to its parent.
    _child = child;
    SetParent(child, _window);
    const RECT frame = getClientArea();
    MoveWindow(child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               TRUE);
    SetFocus(child);
}

RECT Win32Window::getClientArea() const
{
    // Stays all zero when there is no window, so callers then get an empty area.
    RECT frame{};
    GetClientRect(_window, &frame);
    return frame;
}

std::optional<BOOL> Win32Window::darkTitleBarFor(std::optional<DWORD> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0 ? TRUE : FALSE;
}

Win32Window::ThemeAccess Win32Window::systemThemeAccess()
{
    return {
        [] {
            return Win32Registry::dword(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme");
        },
        [](HWND window, BOOL dark) {
            DwmSetWindowAttribute(window, kImmersiveDarkMode, &dark, sizeof(dark));
        },
    };
}

Win32Window::ThemeAccess &Win32Window::themeAccess()
{
    // One set for all windows. Assigning through the reference redirects every later theme change,
    // and systemThemeAccess() supplies the system's functions again.
    static ThemeAccess access = systemThemeAccess();
    return access;
}

void Win32Window::applySystemTheme(HWND window)
{
    const ThemeAccess &access = themeAccess();
    // When the setting cannot be read, the title bar keeps its present look.
    if (const std::optional<BOOL> dark = darkTitleBarFor(access.readAppsUseLightTheme()))
        access.setDarkTitleBar(window, *dark);
}

void Win32Window::enableNonClientDpiScaling(HWND window)
{
    // User32 is always loaded in a windowed program: the export is looked up there, never in a
    // library found along the search path.
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32)
        return;
    using EnableScaling = BOOL(WINAPI *)(HWND);
    const auto enable = reinterpret_cast<EnableScaling>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    // Windows versions without this export simply go without the scaling.
    if (enable)
        enable(window);
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // This message carries the object given to CreateWindowExW. The few that arrive before it find
    // no stored pointer and fall through to the default handling below.
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        // Set here rather than after CreateWindowExW returns, because messages during creation,
        // such as WM_SIZE, already reach messageHandler.
        self->_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->messageHandler(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::messageHandler(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // The window is already being destroyed; with the handle cleared, destroy() runs the hook
        // but does not call DestroyWindow again.
        _window = nullptr;
        destroy();
        // This also applies when code closes the window, for instance when create() replaces it.
        if (_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // The system suggests a rectangle fitting the new DPI. If the size changes, the resulting
        // WM_SIZE brings the child along.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (_child) {
            const RECT frame = getClientArea();
            MoveWindow(_child, frame.left, frame.top, frame.right - frame.left,
                       frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (_child)
            SetFocus(_child);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applySystemTheme(window);
        return 0;
    case WM_SETTINGCHANGE:
        // A switch of the app mode arrives here, not as a colourisation change.
        if (isImmersiveColorSetChange(lparam))
            applySystemTheme(window);
        // Unlike the cases that return 0, this one still gets the default handling.
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool Win32Window::onCreate()
{
    return true;
}

void Win32Window::onDestroy() {}

} // namespace vantric
