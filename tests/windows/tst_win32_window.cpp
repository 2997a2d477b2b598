// The top-level window: DPI scaling, the title bar's theme, the base message handling and the
// window class's lifetime.
#include "check.h"

#include "test_engine.h"
#include "win32_window.h"

using namespace vantric;

namespace {

// Stands in for the registry and the title bar: value is what the next read returns, none meaning
// that no setting exists, while reads and applied record what the window did with it.
struct ThemeProbe {
    std::optional<DWORD> value;
    int reads = 0;
    std::vector<BOOL> applied;
};

// Points the window's theme hooks at one static probe, which the captureless lambdas can reach.
// Each call resets that probe, so counts start at zero, but the returned reference is the same
// object every time and an earlier one sees the new state. Tests that create a window call this
// first, because creation already reads the theme.
ThemeProbe &installThemeProbe(std::optional<DWORD> value)
{
    static ThemeProbe probe;
    probe = ThemeProbe{value, 0, {}};
    Win32Window::themeAccess() = {
        [] {
            ++probe.reads;
            return probe.value;
        },
        [](HWND, BOOL dark) { probe.applied.push_back(dark); },
    };
    return probe;
}

// Outer rectangle in screen coordinates, frame included; it stays all zero if the call fails.
RECT windowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

bool sameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

// Scaling multiplies by dpi / 96 and drops the fraction. At 120 the origin 10 becomes 12.5 and is
// stored as 12, while 1280 becomes exactly 1600.
TEST(scaleTableTruncates)
{
    struct Row {
        UINT dpi;
        Win32Window::Placement expected;
    } rows[] = {
        {96, {{10, 10}, {1280, 720}}},
        {120, {{12, 12}, {1600, 900}}},
        {144, {{15, 15}, {1920, 1080}}},
        {168, {{17, 17}, {2240, 1260}}}, // 17.5 is truncated, not rounded
    };
    for (const Row &row : rows)
        CHECK_EQ_ROW(std::to_string(row.dpi), Win32Window::scaled({10, 10}, {1280, 720}, row.dpi),
                     row.expected);
}

TEST(windowIsCreatedHiddenAtTheMonitorsScale)
{
    installThemeProbe(std::nullopt);
    for (UINT dpi : {96u, 120u}) {
        // Must be set before create, which takes its scale from the monitor's DPI at that moment.
        TestEngine::settings().dpi = dpi;
        Win32Window window;
        CHECK(window.create(L"ZOLN", {10, 10}, {1280, 720}));
        const auto expected = Win32Window::scaled({10, 10}, {1280, 720}, dpi);
        const RECT rect = windowRect(window.getHandle());
        CHECK_EQ_ROW(std::to_string(dpi), rect.left, expected.origin.x);
        CHECK_EQ_ROW(std::to_string(dpi), rect.top, expected.origin.y);
        CHECK_EQ_ROW(std::to_string(dpi), rect.right - rect.left, expected.size.width);
        CHECK_EQ_ROW(std::to_string(dpi), rect.bottom - rect.top, expected.size.height);
        // Creation alone must not show the window.
        CHECK(!IsWindowVisible(window.getHandle()));
        wchar_t className[64] = {};
        GetClassNameW(window.getHandle(), className, 64);
        CHECK_EQ(std::wstring(className), std::wstring(Win32Window::kClassName));
    }
    // The engine settings outlive this test, so the default scale is put back for the tests that
    // follow.
    TestEngine::settings().dpi = 96;
}

// Only 0 means dark; any other number in the table means light. A missing value must cause no call
// at all, which differs from applying FALSE, so the whole list of calls is compared and not just
// the last one.
TEST(themeDecisionTable)
{
    struct Row {
        const char *label;
        std::optional<DWORD> value;
        std::vector<BOOL> applied;
    } rows[] = {
        {"0: dark", 0u, {TRUE}},
        {"1: light", 1u, {FALSE}},
        {"2: light", 2u, {FALSE}},
        {"missing: untouched", std::nullopt, {}},
    };
    for (const Row &row : rows) {
        ThemeProbe &probe = installThemeProbe(row.value);
        Win32Window window;
        CHECK(window.create(L"ZOLN", {10, 10}, {640, 480}));
        CHECK_EQ_ROW(row.label, probe.applied, row.applied);
    }
}

TEST(themeFollowsColourisationAndAppModeChanges)
{
    // Starting light makes creation itself record the first FALSE; each later message then adds
    // one entry to the list.
    ThemeProbe &probe = installThemeProbe(1u);
    Win32Window window;
    CHECK(window.create(L"ZOLN", {10, 10}, {640, 480}));
    // The probe is shared with the hooks, so changing its value here is what the next message
    // handler reads.
    probe.value = 0u;
    SendMessageW(window.getHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    CHECK_EQ(probe.applied, (std::vector<BOOL>{FALSE, TRUE}));
    probe.value = 1u;
    SendMessageW(window.getHandle(), WM_SETTINGCHANGE, 0,
                 reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    CHECK_EQ(probe.applied, (std::vector<BOOL>{FALSE, TRUE, FALSE}));
    // Other setting changes leave the title bar alone.
    const int reads = probe.reads;
    // Counting reads is stricter than comparing applied values: the handler must not even consult
    // the setting. The second message has a null lParam, so the handler must check the pointer
    // before comparing its text.
    SendMessageW(window.getHandle(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"));
    SendMessageW(window.getHandle(), WM_SETTINGCHANGE, 0, 0);
    CHECK_EQ(probe.reads, reads);
}

TEST(systemReaderReadsTheUsersAppMode)
{
    const wchar_t *key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    HKEY handle = nullptr;
    CHECK(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                          nullptr) == ERROR_SUCCESS);
    // Uses the system reader directly, since themeAccess may still hold the probe installed by an
    // earlier test.
    const auto read = Win32Window::systemThemeAccess().readAppsUseLightTheme;
    // Clears any existing value so that the first read meets the missing case; a failure because
    // there was none does not matter.
    RegDeleteValueW(handle, L"AppsUseLightTheme");
    CHECK(!read());
    const DWORD dark = 0;
    RegSetValueExW(handle, L"AppsUseLightTheme", 0, REG_DWORD,
                   reinterpret_cast<const BYTE *>(&dark), sizeof(dark));
    CHECK(read() == std::optional<DWORD>(0u));
    // Another type is no answer.
    RegSetValueExW(handle, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"0"),
                   2 * sizeof(wchar_t));
    // The text "0" with its terminator takes 4 bytes, the same as a DWORD, so size alone cannot
    // tell them apart and the reader has to look at the type.
    CHECK(!read());
    RegDeleteValueW(handle, L"AppsUseLightTheme");
    RegCloseKey(handle);
}

TEST(dpiChangeAppliesExactlyTheSuggestedRectangle)
{
    installThemeProbe(std::nullopt);
    Win32Window window;
    CHECK(window.create(L"ZOLN", {10, 10}, {1280, 720}));
    // The odd size is deliberate: scaling 1280 x 720 to 120 DPI would give 1600 x 900, so a window
    // that computed its own size instead of taking the suggested 1601 x 903 would fail.
    RECT suggested{37, 41, 37 + 1601, 41 + 903};
    CHECK_EQ(SendMessageW(window.getHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120),
                          reinterpret_cast<LPARAM>(&suggested)),
             LRESULT(0));
    CHECK(sameRect(windowRect(window.getHandle()), suggested));
}

// Both messages normally pass work on to the child, so they must also be handled while none has
// been set.
TEST(sizeAndActivateWithoutChildAnswerZero)
{
    installThemeProbe(std::nullopt);
    Win32Window window;
    CHECK(window.create(L"ZOLN", {10, 10}, {640, 480}));
    CHECK_EQ(SendMessageW(window.getHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200)),
             LRESULT(0));
    CHECK_EQ(SendMessageW(window.getHandle(), WM_ACTIVATE, WA_ACTIVE, 0), LRESULT(0));
}

TEST(childCoversTheClientAreaAndFollowsItsSize)
{
    installThemeProbe(std::nullopt);
    Win32Window window;
    CHECK(window.create(L"ZOLN", {10, 10}, {640, 480}));
    // The child starts at 5 x 5 under the desktop, so the checks below pass only if
    // setChildContent both reparents and resizes it.
    const HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5,
                                       GetDesktopWindow(), nullptr, nullptr, nullptr);
    window.setChildContent(child);
    CHECK(GetParent(child) == window.getHandle());
    auto childMatchesClient = [&] {
        RECT client = window.getClientArea();
        RECT rect{};
        GetWindowRect(child, &rect);
        // GetWindowRect answers in screen coordinates and the client area is relative to the
        // window, so the rectangle is mapped first, as two points.
        MapWindowPoints(HWND_DESKTOP, window.getHandle(), reinterpret_cast<POINT *>(&rect), 2);
        return sameRect(rect, client);
    };
    CHECK(childMatchesClient());
    // SetWindowPos delivers WM_SIZE before it returns, so the child can be checked without running
    // a message loop.
    SetWindowPos(window.getHandle(), nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOMOVE);
    CHECK(childMatchesClient());
}

// The window class is tied to the C++ object and not to its HWND: it survives a second create and
// the closing of the window, and goes when the last object is destroyed.
TEST(classLivesAsLongAsAWindowObject)
{
    installThemeProbe(std::nullopt);
    WNDCLASSW found{};
    const HINSTANCE module = GetModuleHandleW(nullptr);
    {
        // The inner scope ends this object's life before the checks that the class is gone.
        Win32Window first;
        CHECK(first.create(L"ZOLN", {10, 10}, {640, 480}));
        CHECK(Win32Window::windowClassRegistered());
        // A second create on the same object reuses the class.
        CHECK(first.create(L"ZOLN", {10, 10}, {640, 480}));
        CHECK(GetClassInfoW(module, Win32Window::kClassName, &found));
        // The window closes, the object lives: the class stays.
        DestroyWindow(first.getHandle());
        CHECK(first.getHandle() == nullptr);
        CHECK(GetClassInfoW(module, Win32Window::kClassName, &found));
    }
    CHECK_EQ(Win32Window::liveWindowCount(), 0);
    CHECK(!Win32Window::windowClassRegistered());
    CHECK(!GetClassInfoW(module, Win32Window::kClassName, &found));
    // A later object must be able to register the class afresh after it was unregistered.
    Win32Window again;
    CHECK(again.create(L"ZOLN", {10, 10}, {640, 480}));
    CHECK(GetClassInfoW(module, Win32Window::kClassName, &found));
}

TEST(destroyingPostsQuitOnlyWhenAsked)
{
    installThemeProbe(std::nullopt);
    MSG message;
    for (bool quit : {false, true}) {
        Win32Window window;
        CHECK(window.create(L"ZOLN", {10, 10}, {640, 480}));
        window.setQuitOnClose(quit);
        SendMessageW(window.getHandle(), WM_CLOSE, 0, 0);
        CHECK(window.getHandle() == nullptr);
        // PM_REMOVE takes the quit message off the thread's queue, so it cannot reach whatever
        // runs next on this thread.
        CHECK_EQ(bool(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)), quit);
    }
}

CHECK_MAIN
