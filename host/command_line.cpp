/*
 * Turns the process's command line and location into the engine project that the host starts. The
 * arguments lose the program path and become UTF-8, and the engine's files are all looked for
 * beneath the folder passed in, which the host takes from programFolder().
 */
#include "command_line.h"

#include "text_utf8.h"

#include <shellapi.h>

namespace vantric {

std::vector<std::string> commandLineArgumentsUtf8(const wchar_t *commandLine)
{
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **split = CommandLineToArgvW(commandLine, &count);
    if (!split)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8FromUtf16(split[i]));
    // The pointer array and its strings form one block, so a single LocalFree releases them after
    // the copies are made.
    LocalFree(split);
    return arguments;
}

std::wstring programFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer size means the path was cut, so the buffer doubles, from
        // 260 to 520 characters and so on.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2); // truncated: a longer path
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

EngineProject engineProject(const std::wstring &folder, std::vector<std::string> arguments)
{
    const std::wstring data = folder + L"\\data";
    EngineProject project;
    project.assetsPath = data + L"\\vantric_assets";
    project.icuDataPath = data + L"\\icudtl.dat";
    project.applicationCodePath = data + L"\\app.so";
    project.entryPointArguments = std::move(arguments);
    return project;
}

} // namespace vantric
