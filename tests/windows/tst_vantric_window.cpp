// The engine window: engine start, plug-ins, the "zoln.window" channel, showing after the first
// frame, the engine's window hook and its release.
#include "check.h"

#include "test_engine.h"
#include "text_utf8.h"
#include "vantric_window.h"

using namespace vantric;

namespace {

// Opens the protected handler for the cases that call it after the window is gone.
class ProbeWindow : public VantricWindow {
public:
    using VantricWindow::messageHandler;
    using VantricWindow::VantricWindow;
};

// A project with recognisable values. The engine start case compares the path and the argument
// with what the test engine recorded.
EngineProject project()
{
    EngineProject p;
    p.applicationCodePath = L"C:\\zoln\\data\\app.so";
    p.entryPointArguments = {"a"};
    return p;
}

// Replaces the theme access shared by the windows: reading gives no value and writing does
// nothing, so the cases do not depend on the theme of the machine. It has to run before a window
// is created.
void quietTheme()
{
    Win32Window::themeAccess() = {[] { return std::optional<DWORD>(); }, [](HWND, BOOL) {}};
}

// The buffer starts zeroed, so a failed call gives an empty text. Titles are cut after 255
// characters.
std::wstring title(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// Keeps every answer instead of the last one, so a call answered twice or not at all can be seen.
struct Answers {
    std::vector<MethodAnswer> received;
    int undecodable = 0;
};

// Sends a method call over the window channel and returns what was answered by the time invoke
// came back. The callback refers to the local object, so the answer has to arrive during that
// call.
Answers call(const MethodCall &methodCall)
{
    Answers answers;
    BinaryMessenger *messenger = TestEngine::messenger();
    CHECK(messenger != nullptr);
    // There is no messenger without a live engine; the font case checks this after closing its
    // window.
    if (!messenger)
        return answers;
    MethodChannel::invoke(*messenger, VantricWindow::kChannel, methodCall,
                          [&answers](std::optional<MethodAnswer> answer) {
                              // An empty optional stands for an answer that could not be decoded.
                              // It is counted apart, so it is not mistaken for a missing answer.
                              if (answer)
                                  answers.received.push_back(*answer);
                              else
                                  ++answers.undecodable;
                          });
    return answers;
}

} // namespace

TEST(windowChannelTable)
{
    // The test engine's state is shared by the cases, so each starts by resetting it, before the
    // window creates its engine.
    TestEngine::reset();
    quietTheme();
    VantricWindow window(project());
    CHECK(window.create(L"ZOLNVelquist", {10, 10}, {1280, 720}));
    using Kind = MethodAnswer::Kind;
    const std::string han = "\xe6\xa0\x87\xe9\xa2\x98 \xc3\xa9"; // "标题 é"
    // The rows share one window and depend on their order: titleAfter is the title left by the
    // last successful row. The refused calls after the first row must all leave its text in place.
    struct Row {
        const char *label;
        MethodCall call;
        Kind kind;
        std::wstring titleAfter;
    } rows[] = {
        {"text", {"setTitle", EncodableValue(han)}, Kind::Success, L"\u6807\u9898 \u00e9"},
        {"number", {"setTitle", EncodableValue(5)}, Kind::Error, L"\u6807\u9898 \u00e9"},
        {"list",
         {"setTitle", EncodableValue(EncodableList{"x"})},
         Kind::Error,
         L"\u6807\u9898 \u00e9"},
        {"null", {"setTitle", EncodableValue()}, Kind::Error, L"\u6807\u9898 \u00e9"},
        {"none", {"setTitle", std::nullopt}, Kind::Error, L"\u6807\u9898 \u00e9"},
        {"other case",
         {"SetTitle", EncodableValue("x")},
         Kind::NotImplemented,
         L"\u6807\u9898 \u00e9"},
        {"other method", {"close", std::nullopt}, Kind::NotImplemented, L"\u6807\u9898 \u00e9"},
        {"empty text", {"setTitle", EncodableValue("")}, Kind::Success, L""},
        {"ill-formed utf-8", {"setTitle", EncodableValue("a\xff")}, Kind::Success, L"a\ufffd"},
    };
    for (const Row &row : rows) {
        const Answers answers = call(row.call);
        CHECK_EQ_ROW(row.label, answers.received.size(), std::size_t(1));
        CHECK_EQ_ROW(row.label, answers.undecodable, 0);
        // Without exactly one answer there may be no front element to read, so the row ends here.
        if (answers.received.size() != 1)
            continue;
        const MethodAnswer &answer = answers.received.front();
        // The kind is an enum class, which has no output operator; as an int a mismatch shows its
        // numbers.
        CHECK_EQ_ROW(row.label, int(answer.kind), int(row.kind));
        if (row.kind == Kind::Success)
            CHECK_EQ_ROW(row.label, answer.value.has_value(), false);
        if (row.kind == Kind::Error) {
            CHECK_EQ_ROW(row.label, answer.error.code, std::string("ARGUMENT_ERROR"));
            CHECK_EQ_ROW(row.label, answer.error.message, std::string("Expected string title"));
            CHECK_EQ_ROW(row.label, answer.error.details.has_value(), false);
        }
        // Checked for refused calls as well, since an error answer alone would not show that the
        // title was left untouched.
        CHECK_EQ_ROW(row.label, title(window.getHandle()), row.titleAfter);
    }
    // A message that is no method call at all is answered once, as not implemented.
    int replies = 0;
    bool empty = false;
    // Sent as raw bytes, past the method encoding, so the window's own decoder has to cope with
    // them. The empty reply is the form in which a call is reported as not implemented.
    TestEngine::messenger()->send(VantricWindow::kChannel, Bytes{0xff, 0x01},
                                  [&](const Bytes &answer) {
                                      ++replies;
                                      empty = answer.empty();
                                  });
    CHECK_EQ(replies, 1);
    CHECK(empty);
}

TEST(hiddenUntilTheFirstFrameEvenWhenTheEngineDrewEarlier)
{
    // The first frame may come while the engine is still being created or only later. Both orders
    // must end with a visible window.
    for (bool drawOnCreation : {true, false}) {
        TestEngine::reset();
        // Set between the reset and the creation of the window, which is when the engine is
        // started.
        TestEngine::settings().drawOnCreation = drawOnCreation;
        quietTheme();
        VantricWindow window(project());
        CHECK(window.create(L"ZOLNVelquist", {10, 10}, {1280, 720}));
        // Still hidden even if a frame was already drawn during creation; it shows only after the
        // pump below.
        CHECK(!IsWindowVisible(window.getHandle()));
        TestEngine::pump();
        CHECK(IsWindowVisible(window.getHandle()));
        CHECK(!IsZoomed(window.getHandle()));
        CHECK(TestEngine::record().framesDrawn >= 1);
    }
}

TEST(engineStartsFromTheProjectWithThePluginsInOrder)
{
    TestEngine::reset();
    quietTheme();
    VantricWindow window(project());
    CHECK(window.create(L"ZOLNVelquist", {10, 10}, {800, 600}));
    CHECK_EQ(TestEngine::record().enginesAlive, 1);
    CHECK_EQ(TestEngine::record().project.applicationCodePath,
             std::wstring(L"C:\\zoln\\data\\app.so"));
    CHECK_EQ(TestEngine::record().project.entryPointArguments, std::vector<std::string>{"a"});
    // The comparison covers the order as well as the names, so registering a plug-in at another
    // place fails here.
    CHECK_EQ(TestEngine::record().plugins,
             (std::vector<std::string>{kFileSelectorPlugin, kScreenInfoPlugin, kSystemTrayPlugin,
                                       kWindowManagerPlugin}));
}

TEST(anEngineWithoutAViewFailsTheWindow)
{
    // The first pass lets only the view fail, the second only the engine itself.
    for (bool failEngine : {false, true}) {
        TestEngine::reset();
        TestEngine::settings().failView = !failEngine;
        TestEngine::settings().failEngine = failEngine;
        quietTheme();
        {
            VantricWindow window(project());
            CHECK(!window.create(L"ZOLNVelquist", {10, 10}, {800, 600}));
            // A failed start must stop before the plug-ins are registered.
            CHECK(TestEngine::record().plugins.empty());
        }
        CHECK_EQ(TestEngine::record().enginesAlive, 0);
        CHECK(!Win32Window::windowClassRegistered());
    }
    // A new window registers the class again.
    TestEngine::reset();
    VantricWindow window(project());
    CHECK(window.create(L"ZOLNVelquist", {10, 10}, {800, 600}));
    CHECK(Win32Window::windowClassRegistered());
}

TEST(aMessageTheEngineHandlesNeverReachesTheBaseHandler)
{
    TestEngine::reset();
    // Makes the engine's window hook claim WM_CLOSE and answer it with 7, a result that can be
    // recognised when SendMessageW returns it.
    TestEngine::settings().hookHandles = WM_CLOSE;
    TestEngine::settings().hookResult = 7;
    quietTheme();
    VantricWindow window(project());
    CHECK(window.create(L"ZOLNVelquist", {10, 10}, {800, 600}));
    CHECK_EQ(SendMessageW(window.getHandle(), WM_CLOSE, 0, 0), LRESULT(7));
    CHECK(IsWindow(window.getHandle())); // the base handler would have destroyed it
    CHECK_EQ(TestEngine::record().enginesAlive, 1);
}

TEST(fontChangesReachTheEngineOnlyWhileItLives)
{
    TestEngine::reset();
    quietTheme();
    // The probe type is needed for the direct call of the handler further down.
    ProbeWindow window(project());
    CHECK(window.create(L"ZOLNVelquist", {10, 10}, {800, 600}));
    // Sent while the engine lives, this sets the count of 1 that must not change later.
    SendMessageW(window.getHandle(), WM_FONTCHANGE, 0, 0);
    CHECK_EQ(TestEngine::record().fontReloads, 1);
    SendMessageW(window.getHandle(), WM_CLOSE, 0, 0); // destroys the window and the engine
    CHECK(window.getHandle() == nullptr);
    CHECK_EQ(TestEngine::record().enginesAlive, 0);
    // No window is left to send to, so the handler is called directly. A late message must find no
    // engine and do nothing, and the count stays at 1.
    window.messageHandler(nullptr, WM_FONTCHANGE, 0, 0);
    CHECK_EQ(TestEngine::record().fontReloads, 1);
    CHECK(TestEngine::messenger() == nullptr);
}

CHECK_MAIN
