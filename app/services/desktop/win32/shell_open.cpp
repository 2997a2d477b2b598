/*
 * Starts a program without a console window and reports how that went. openInBrowser finds
 * rundll32 in the system folder and passes it to runHidden, which joins program and arguments into
 * one command line, starts it and waits for a limited time.
 */
#include "services/desktop/win32/shell_open.h"

namespace Win32Shell {

std::wstring quotedArgument(const std::wstring &argument)
{
    // An empty argument needs quotes as well, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    // Backslashes double only before a quote, the argument's own or the closing one.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three: two stand for the backslash itself and the
        // third escapes the quote.
        if (c == L'"')
            quoted.append(backslashes * 2 + 1, L'\\');
        else
            quoted.append(backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::wstring commandLine(const std::wstring &program, const std::vector<std::wstring> &arguments)
{
    std::wstring line = quotedArgument(program);
    for (const std::wstring &argument : arguments)
        line += L' ' + quotedArgument(argument);
    return line;
}

Run runHidden(const std::wstring &program, const std::vector<std::wstring> &arguments, DWORD waitMs)
{
    std::wstring line = commandLine(program, arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    Run run;
    // CreateProcessW may write into the command line, so it gets the modifiable buffer of a local
    // string.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
        run.error = GetLastError();
        return run;
    }
    run.started = true;
    DWORD exitCode = 0;
    // After a timeout exitCode stays empty and the program runs on; closing the handles below does
    // not end it.
    if (WaitForSingleObject(process.hProcess, waitMs) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process.hProcess, &exitCode))
        run.exitCode = exitCode;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

std::wstring systemProgram(const std::wstring &fileName)
{
    std::wstring folder(MAX_PATH, L'\0');
    const UINT length = GetSystemDirectoryW(folder.data(), UINT(folder.size()));
    // When the buffer is too small, the call returns the size it needs instead of a length.
    if (length == 0 || length >= folder.size())
        return {};
    folder.resize(length);
    return folder + L'\\' + fileName;
}

Run openInBrowser(const std::wstring &url, DWORD waitMs)
{
    return runHidden(systemProgram(L"rundll32.exe"), {L"url.dll,FileProtocolHandler", url}, waitMs);
}

} // namespace Win32Shell
