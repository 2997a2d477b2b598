// One DPI-aware top-level Win32 window that hosts one child window and follows the system's light
// or dark app setting in its title bar.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace vantric {

class Win32Window {
public:
    struct Point {
        int x = 0;
        int y = 0;
    };
    struct Size {
        int width = 0;
        int height = 0;
    };
    struct Placement {
        Point origin;
        Size size;
        bool operator==(const Placement &o) const
        {
            return origin.x == o.origin.x && origin.y == o.origin.y && size.width == o.size.width &&
                   size.height == o.size.height;
        }
    };

    static constexpr const wchar_t *kClassName = L"VANTRIC_RUNNER_WIN32_WINDOW";
    static constexpr int kIconResource = 101;

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window hidden, scaled to the DPI of the monitor under `origin`, then onCreate.
    bool create(const std::wstring &title, const Point &origin, const Size &size);
    bool show();
    void destroy();
    void setChildContent(HWND child);
    HWND getHandle() const { return _window; }
    RECT getClientArea() const;
    // Destroying the window then posts the quit message.
    void setQuitOnClose(bool quit) { _quitOnClose = quit; }

    static void applySystemTheme(HWND window);

    // Origin and size in units of 96 DPI, scaled to `dpi` and truncated toward zero.
    static Placement scaled(const Point &origin, const Size &size, UINT dpi);
    // Dark exactly when "AppsUseLightTheme" is 0; nothing when the value cannot be read.
    static std::optional<BOOL> darkTitleBarFor(std::optional<DWORD> appsUseLightTheme);

    // Where the theme comes from and where it goes, replaceable for tests.
    struct ThemeAccess {
        std::function<std::optional<DWORD>()> readAppsUseLightTheme;
        std::function<void(HWND window, BOOL dark)> setDarkTitleBar;
    };
    static ThemeAccess &themeAccess();
    static ThemeAccess systemThemeAccess();

    static int liveWindowCount();
    static bool windowClassRegistered();

protected:
    virtual LRESULT messageHandler(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept;
    virtual bool onCreate();
    virtual void onDestroy();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static void enableNonClientDpiScaling(HWND window);

    bool _quitOnClose = false;
    HWND _window = nullptr;
    HWND _child = nullptr;
};

} // namespace vantric
