// The Windows program's start: console, COM, the engine project, the top-level window and the
// message loop.
#pragma once

namespace vantric {

// Answers the exit code: 0 after the message loop, 1 when the window cannot be created.
int runHost();

// A new console with the standard streams on it (only under a debugger without a parent console).
void attachConsole();

} // namespace vantric
