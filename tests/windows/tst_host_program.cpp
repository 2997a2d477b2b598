// The built program pimo_desktop.exe, with the test engine: its exit codes, what it hands to the
// engine, and its resources (icon, manifest, version block).
#include "check.h"

#include <windows.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

// Turns /build/x.exe into Z:\build\x.exe. Each char is widened by itself, so the path has to be
// ASCII.
std::wstring hostProgram()
{
    // The build names it by its Unix path; Wine shows the root as drive Z.
    std::wstring path = L"Z:";
    for (const char c : std::string(ZOLN_HOST_PROGRAM))
        path.push_back(c == '/' ? L'\\' : wchar_t(c));
    return path;
}

// Cuts before the last backslash, so Z:\build\x.exe gives Z:\build without a trailing one. A path
// with no backslash comes back whole.
std::wstring folderOf(const std::wstring &path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}

// GetTempPathW returns the length without the terminator, and the path ends in a backslash, so a
// file name can be appended directly.
std::wstring tempFolder()
{
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp, length);
}

// The default exit code stays in place when the program did not start or ran out of time, so it
// matches neither the 0 nor the 1 that the cases expect.
struct Outcome {
    bool started = false;
    DWORD exitCode = 0xffffffff;
    std::vector<std::string> report;
};

// Runs the program once with one test engine switch set and collects its exit code and the lines
// of the engine's report. The child gets its settings through the environment, which it inherits
// from this process.
Outcome runHost(const std::wstring &arguments, const std::wstring &knob)
{
    const std::wstring reportPath = tempFolder() + L"zoln_host_report.txt";
    // A report left by an earlier run would otherwise be read as the result of this one.
    DeleteFileW(reportPath.c_str());
    // The variables stay set in this process from case to case, so both switches are cleared
    // before the wanted one is set.
    SetEnvironmentVariableW(L"ZOLN_TEST_ENGINE_CLOSE", nullptr);
    SetEnvironmentVariableW(L"ZOLN_TEST_ENGINE_FAIL_VIEW", nullptr);
    SetEnvironmentVariableW(knob.c_str(), L"1");
    std::string reportUtf8(reportPath.begin(), reportPath.end()); // the temp path is ASCII here
    SetEnvironmentVariableA("ZOLN_TEST_ENGINE_REPORT", reportUtf8.c_str());

    // The program path comes first and in quotes, because the child splits this line itself and
    // takes the first item as its own name. CreateProcessW may write into the line, so it needs a
    // modifiable buffer.
    std::wstring line = L"\"" + hostProgram() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    Outcome outcome;
    // Started from another folder: the program must find its data beside itself.
    outcome.started = CreateProcessW(hostProgram().c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                                     nullptr, tempFolder().c_str(), &startup, &process);
    if (!outcome.started)
        return outcome;
    // After a minute the program is ended with 99, but that code is not copied to the outcome,
    // whose exit code keeps its default.
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    else
        TerminateProcess(process.hProcess, 99);
    // CreateProcessW hands over two handles, and both belong to the caller.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Read after the wait, when a program that ended by itself has written all its lines. A
    // missing file gives an empty report.
    std::ifstream report(reportUtf8);
    for (std::string text; std::getline(report, text);)
        outcome.report.push_back(text);
    return outcome;
}

// The first call only measures and the second fills the buffer. The length is passed explicitly,
// so no terminator is counted: U+4E2D alone gives three bytes.
std::string narrow(const std::wstring &text)
{
    std::string out(std::size_t(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()),
                                                    nullptr, 0, nullptr, nullptr)),
                    '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), int(out.size()),
                        nullptr, nullptr);
    return out;
}

#pragma pack(push, 2)
// With two-byte packing an entry takes 14 bytes, as in the resource. Default alignment would round
// it up to 16 and each entry after the first would be read from the wrong place.
struct IconGroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
// The header takes 6 bytes and the entries follow at once; without the packing they would be
// expected at offset 8. The array of one only marks their start, and count tells how many there
// are.
struct IconGroup {
    WORD reserved, type, count;
    IconGroupEntry entries[1];
};
#pragma pack(pop)

// Copies the raw bytes by their resource size, so embedded zeros survive and the result can
// outlive the module. A resource that is not found gives an empty string.
std::string resourceText(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return {};
    const void *data = LockResource(LoadResource(module, found));
    return std::string(static_cast<const char *>(data), SizeofResource(module, found));
}

// Looks only in the string table named in the query; a string stored under another language and
// code page counts as missing. The value found points into the block and is copied out.
std::wstring versionString(const std::vector<BYTE> &block, const wchar_t *name)
{
    void *value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || !value)
        return L"(missing)";
    return std::wstring(static_cast<const wchar_t *>(value));
}

} // namespace

TEST(closingTheWindowEndsWithZeroAndTheApplicationGetsTheArguments)
{
    // The three arguments test a plain word, quotes that must be removed and text outside ASCII.
    // U+4E2D has to arrive as the UTF-8 bytes e4 b8 ad.
    const Outcome outcome = runHost(L"--first \"two words\" \u4e2d", L"ZOLN_TEST_ENGINE_CLOSE");
    CHECK(outcome.started);
    CHECK_EQ(outcome.exitCode, DWORD(0));
    // Built from the program's own folder, while runHost started it with the temp folder as its
    // working directory. The two differ if the program looks in the wrong place.
    const std::string data = narrow(folderOf(hostProgram())) + "\\data";
    const std::vector<std::string> expected{data + "\\vantric_assets", data + "\\icudtl.dat",
                                            data + "\\app.so",         "arg:--first",
                                            "arg:two words",           "arg:\xe4\xb8\xad"};
    CHECK_EQ(outcome.report, expected);
}

TEST(withoutArgumentsTheApplicationGetsNone)
{
    // With no arguments the command line is the quoted program path and one trailing blank, which
    // must not turn into an empty argument.
    const Outcome outcome = runHost(L"", L"ZOLN_TEST_ENGINE_CLOSE");
    CHECK_EQ(outcome.exitCode, DWORD(0));
    CHECK_EQ(outcome.report.size(), std::size_t(3)); // the three paths, no program path
}

TEST(anEngineWithoutAViewEndsWithOne)
{
    const Outcome outcome = runHost(L"", L"ZOLN_TEST_ENGINE_FAIL_VIEW");
    CHECK(outcome.started);
    CHECK_EQ(outcome.exitCode, DWORD(1));
}

TEST(iconGroupHasSevenSizes)
{
    // Loaded as data, so the resources can be read without running any of the program's code.
    HMODULE module = LoadLibraryExW(hostProgram().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    CHECK(module != nullptr);
    // Resource type 14 is the icon directory, RT_GROUP_ICON; the images it lists are separate
    // resources of type 3, RT_ICON.
    const std::string group = resourceText(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14));
    CHECK(group.size() >= 6);
    // CHECK does not leave the case, so this guard keeps the six-byte header from being read out
    // of a shorter string.
    if (group.size() >= 6) {
        const auto *icons = reinterpret_cast<const IconGroup *>(group.data());
        CHECK_EQ(icons->count, WORD(7));
        std::set<int> sizes;
        for (int i = 0; i < icons->count; ++i) {
            const IconGroupEntry &entry = icons->entries[i];
            // The width is one byte and cannot hold 256, so the icon format writes that size as 0.
            sizes.insert(entry.width == 0 ? 256 : entry.width);
            CHECK_EQ(entry.bitCount, WORD(32));
            CHECK(FindResourceW(module, MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3)) !=
                  nullptr);
        }
        // The set drops duplicates. Together with the count of 7 it shows that each size occurs
        // exactly once. The outer parentheses keep the commas from splitting the macro argument.
        CHECK_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));
    }
    FreeLibrary(module);
}

TEST(manifestAsksForPerMonitorDpiAndTheInvokersRights)
{
    HMODULE module = LoadLibraryExW(hostProgram().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // Type 24 is RT_MANIFEST. A missing manifest gives an empty string, and then each of the
    // searches below fails. They compare raw text, so a change of quotes or spacing in the
    // manifest matters here.
    const std::string manifest = resourceText(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    CHECK(manifest.find("<dpiAwareness") != std::string::npos);
    CHECK(manifest.find(">PerMonitorV2<") != std::string::npos);
    CHECK(manifest.find("level=\"asInvoker\"") != std::string::npos);
    CHECK(manifest.find("uiAccess=\"false\"") != std::string::npos);
    // The identifier by which a manifest declares support for Windows 10 and later.
    CHECK(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
    FreeLibrary(module);
}

TEST(versionBlock)
{
    const std::wstring program = hostProgram();
    DWORD ignored = 0;
    // A size of 0 means that the file has no version resource. The case returns then, as the
    // queries need a filled block.
    std::vector<BYTE> block(GetFileVersionInfoSizeW(program.c_str(), &ignored));
    CHECK(!block.empty());
    if (block.empty())
        return;
    CHECK(GetFileVersionInfoW(program.c_str(), 0, DWORD(block.size()), block.data()));
    // VerQueryValueW sets this to a place inside the block, so it is not freed and is valid only
    // as long as the block.
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    if (fixed) {
        // Each DWORD packs two parts, the higher one in the upper 16 bits: 0 and 19 here, 76 and 0
        // in the next, which together read 0.19.76.0. These numbers are written out, so a new
        // version has to be entered here by hand.
        CHECK_EQ(fixed->dwFileVersionMS, DWORD((0 << 16) | 19));
        CHECK_EQ(fixed->dwFileVersionLS, DWORD(76 << 16));
        CHECK_EQ(fixed->dwProductVersionMS, DWORD((0 << 16) | 19));
        CHECK_EQ(fixed->dwProductVersionLS, DWORD(76 << 16));
        CHECK_EQ(fixed->dwFileType, DWORD(VFT_APP));
        CHECK_EQ(fixed->dwFileOS, DWORD(VOS__WINDOWS32));
    }
    // The -1 leaves out the terminator that sizeof counts. This works only while ZOLN_VERSION is a
    // literal or an array, not a pointer.
    const std::wstring version(ZOLN_VERSION, ZOLN_VERSION + sizeof(ZOLN_VERSION) - 1);
    CHECK_EQ(versionString(block, L"FileVersion"), version);
    CHECK_EQ(versionString(block, L"ProductVersion"), version);
    CHECK_EQ(versionString(block, L"FileDescription"), std::wstring(L"pimo_desktop"));
    CHECK_EQ(versionString(block, L"InternalName"), std::wstring(L"pimo_desktop"));
    CHECK_EQ(versionString(block, L"ProductName"), std::wstring(L"pimo_desktop"));
    CHECK_EQ(versionString(block, L"OriginalFilename"), std::wstring(L"pimo_desktop.exe"));
}

CHECK_MAIN
