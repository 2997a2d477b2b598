// The host's command line, handed on to the application.
#pragma once

#include "engine_embedding.h"

#include <string>
#include <vector>

namespace vantric {

// Every argument after the program path, as UTF-8; an empty list when the line cannot be split.
std::vector<std::string> commandLineArgumentsUtf8(const wchar_t *commandLine = GetCommandLineW());

// The folder of the running program, without a trailing separator.
std::wstring programFolder();

// The engine project under the "data" folder beside the program. The working directory plays no
// part: whoever picks the start folder must not pick the code that is loaded.
EngineProject engineProject(const std::wstring &folder, std::vector<std::string> arguments);

} // namespace vantric
