// Starting a system program without a console window: the browser for a web address.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace Win32Shell {

// One argument quoted so that the system's command-line split gives it back unchanged.
std::wstring quotedArgument(const std::wstring &argument);
std::wstring commandLine(const std::wstring &program, const std::vector<std::wstring> &arguments);

struct Run {
    bool started = false;
    DWORD error = 0;               // the system's error code when it did not start
    std::optional<DWORD> exitCode; // when it ended within the wait
};

// `program` is a full path: nothing is looked up in the working directory or along the path.
Run runHidden(const std::wstring &program, const std::vector<std::wstring> &arguments,
              DWORD waitMs);

// A program of the system folder, by its file name.
std::wstring systemProgram(const std::wstring &fileName);

// Hands a web address to the system's protocol handler, which opens the browser.
Run openInBrowser(const std::wstring &url, DWORD waitMs = 30000);

} // namespace Win32Shell
