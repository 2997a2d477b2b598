/*
 * Decides whether a process id belongs to a live copy of this program by comparing the full image
 * paths of both processes. A path test is needed because Windows reuses process ids.
 */
#include "services/desktop/win32/process_probe.h"

#include <windows.h>

namespace Win32Process {

std::wstring imagePath(void *process)
{
    std::wstring buffer(MAX_PATH * 4, L'\0');
    DWORD size = DWORD(buffer.size());
    if (!QueryFullProcessImageNameW(static_cast<HANDLE>(process), 0, buffer.data(), &size))
        return {};
    // On success, size holds the length without the terminating zero.
    buffer.resize(size);
    return buffer;
}

bool isRunningInstanceOfThisProgram(std::uint32_t pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return false;
    DWORD exitCode = 0;
    // A process that has ended can still be opened while someone holds a handle to it, so its exit
    // code is asked as well.
    const bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    const std::wstring other = imagePath(process);
    CloseHandle(process);
    const std::wstring self = imagePath(GetCurrentProcess());
    return running && !other.empty() &&
           CompareStringOrdinal(other.c_str(), int(other.size()), self.c_str(), int(self.size()),
                                TRUE) == CSTR_EQUAL;
}

} // namespace Win32Process
