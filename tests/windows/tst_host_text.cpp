// The host's texts: UTF-16 to UTF-8, the command line handed to the application, the engine
// project's paths and the method encoding of the window channel.
#include "check.h"

#include "command_line.h"
#include "method_codec.h"
#include "text_utf8.h"

using namespace vantric;

// One lone surrogate empties the whole result: the letter a beside it is lost too. Null and empty
// input give the same empty text.
TEST(utf8FromUtf16Table)
{
    // The function receives only a pointer, so each array carries its own closing 0.
    const wchar_t loneHigh[] = {0xD83D, L'a', 0};
    const wchar_t loneLow[] = {L'a', 0xDE00, 0};
    // The pair combines as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes in
    // UTF-8.
    const wchar_t pair[] = {0xD83D, 0xDE00, 0}; // U+1F600
    struct Row {
        const char *label;
        const wchar_t *input;
        std::string expected;
    } rows[] = {
        {"null", nullptr, ""},
        {"empty", L"", ""},
        {"ascii", L"ZOLN 1.0", "ZOLN 1.0"},
        {"e-acute and han", L"\u00e9\u4e2d", "\xc3\xa9\xe4\xb8\xad"},
        {"surrogate pair", pair, "\xf0\x9f\x98\x80"},
        {"lone high surrogate", loneHigh, ""},
        {"lone low surrogate", loneLow, ""},
    };
    for (const Row &row : rows)
        CHECK_EQ_ROW(row.label, utf8FromUtf16(row.input), row.expected);
}

// In this direction a bad byte costs only itself, unlike the other one, where the whole text is
// dropped. The literals below are split because b is a hex digit and would be read as part of the
// escape before it.
TEST(utf16FromUtf8IsLenient)
{
    CHECK_EQ(utf16FromUtf8(""), std::wstring());
    CHECK_EQ(utf16FromUtf8("\xc3\xa9\xe4\xb8\xad"), std::wstring(L"\u00e9\u4e2d"));
    // An invalid byte becomes the replacement character; the rest stays.
    CHECK_EQ(utf16FromUtf8("a\xff"
                           "b"),
             std::wstring(L"a\ufffd"
                          L"b"));
}

// The first item of the line is the program and never appears in the result, quoted or not. In the
// escaped quote row the line holds a\"b, and the backslash goes while the quote stays.
TEST(commandLineArgumentsTable)
{
    struct Row {
        const char *label;
        const wchar_t *line;
        std::vector<std::string> expected;
    } rows[] = {
        {"program only", L"C:\\zoln\\pimo_desktop.exe", {}},
        {"quoted program path", L"\"C:\\Program Files\\zoln\\pimo_desktop.exe\"", {}},
        {"plain arguments", L"pimo_desktop.exe --a b", {"--a", "b"}},
        {"quoted argument with blank", L"pimo_desktop.exe \"two words\" x", {"two words", "x"}},
        {"escaped quote", L"pimo_desktop.exe a\\\"b", {"a\"b"}},
        {"non-ascii", L"pimo_desktop.exe \u4e2d\u6587", {"\xe4\xb8\xad\xe6\x96\x87"}},
        {"lone surrogate becomes empty, order kept", L"p.exe a \xD800 c", {"a", "", "c"}},
    };
    // A vector prints as (value) when a row fails, so the label is what identifies it.
    for (const Row &row : rows)
        CHECK_EQ_ROW(row.label, commandLineArgumentsUtf8(row.line), row.expected);
}

TEST(engineProjectLivesBesideTheProgram)
{
    // The working directory is elsewhere: the project must not follow it.
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Moved away before programFolder is called, so a folder taken from the working directory
    // would show up in the checks below.
    SetCurrentDirectoryW(temp);
    const std::wstring folder = programFolder();
    CHECK(!folder.empty());
    CHECK(folder.find(L':') == 1); // an absolute path with a drive
    // The folder and the arguments are passed in, so the expected paths can be built from the same
    // folder.
    const EngineProject project = engineProject(folder, {"x"});
    CHECK_EQ(project.assetsPath, folder + L"\\data\\vantric_assets");
    CHECK_EQ(project.icuDataPath, folder + L"\\data\\icudtl.dat");
    CHECK_EQ(project.applicationCodePath, folder + L"\\data\\app.so");
    CHECK_EQ(project.entryPoint, std::string());
    CHECK_EQ(project.entryPointArguments, std::vector<std::string>{"x"});
    // Finding this test's own file there proves that the folder is the real one. The program must
    // therefore be built under exactly this name.
    const DWORD attributes = GetFileAttributesW((folder + L"\\tst_host_text.exe").c_str());
    CHECK(attributes != INVALID_FILE_ATTRIBUTES);
}

TEST(methodCallsRoundTrip)
{
    const EncodableList list{EncodableValue(1), EncodableValue("a"),
                             EncodableValue(EncodableList{})};
    // Missing arguments and a null argument are two different calls, and the difference has to
    // survive the trip. An empty method name is allowed as well.
    const MethodCall calls[] = {
        {"setTitle", EncodableValue("\xe6\xa0\x87\xe9\xa2\x98")},
        {"setTitle", std::nullopt},
        {"setTitle", EncodableValue()},
        {"x", EncodableValue(2.5)},
        {"", EncodableValue(list)},
        {"flag", EncodableValue(true)},
    };
    for (const MethodCall &call : calls) {
        const std::optional<MethodCall> back =
            MethodCodec::decodeCall(MethodCodec::encodeCall(call));
        CHECK(back.has_value());
        if (!back)
            continue;
        CHECK_EQ(back->method, call.method);
        // Presence is compared first, because the values may only be read when both sides have
        // one.
        CHECK(back->arguments.has_value() == call.arguments.has_value());
        if (call.arguments && back->arguments)
            CHECK(*back->arguments == *call.arguments);
    }
}

TEST(malformedMessagesDoNotDecode)
{
    Bytes good = MethodCodec::encodeCall({"setTitle", EncodableValue(EncodableList{1, 2})});
    // Every strict prefix must be refused, from the empty message at cut 0 up to the one that
    // lacks only the last byte.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        const Bytes shorter(good.begin(), good.begin() + long(cut));
        CHECK(!MethodCodec::decodeCall(shorter));
    }
    // Bytes left over after a complete call make it invalid too, so the decoder has to end exactly
    // at the end of the message.
    Bytes longer = good;
    longer.push_back(0);
    CHECK(!MethodCodec::decodeCall(longer));
    // A list that claims more items than there are bytes.
    const Bytes hostile{1, 'x', 6, 0xff, 0xff, 0xff, 0xff, 0x0f};
    CHECK(!MethodCodec::decodeCall(hostile));
}

TEST(answersRoundTrip)
{
    // Success without a value must come back without one. The pointer-like test of success comes
    // first, as a failed decode has no kind to read.
    const auto success = MethodCodec::decodeAnswer(MethodCodec::encodeSuccess(std::nullopt));
    CHECK(success && success->kind == MethodAnswer::Kind::Success && !success->value);
    // The empty braces stand for absent details, which must still be absent after decoding.
    const auto error = MethodCodec::decodeAnswer(
        MethodCodec::encodeError({"ARGUMENT_ERROR", "Expected string title", {}}));
    CHECK(error && error->kind == MethodAnswer::Kind::Error);
    if (error) {
        CHECK_EQ(error->error.code, std::string("ARGUMENT_ERROR"));
        CHECK_EQ(error->error.message, std::string("Expected string title"));
        CHECK(!error->error.details);
    }
    // An empty answer is a valid one: it means that the method is not implemented, and it is not a
    // decoding failure.
    const auto none = MethodCodec::decodeAnswer({});
    CHECK(none && none->kind == MethodAnswer::Kind::NotImplemented);
}

CHECK_MAIN
