// Whether a process id names a running process of this same program (the single-instance lock).
#pragma once

#include <cstdint>
#include <string>

namespace Win32Process {

bool isRunningInstanceOfThisProgram(std::uint32_t pid);

// The full path of the process's program; empty when it cannot be asked.
std::wstring imagePath(void *process);

} // namespace Win32Process
