/*
 * Takes the program from console set-up to its exit code on one thread. COM is initialised before
 * the window is created, and the message loop then runs until a quit message ends it.
 */
#include "host_main.h"

#include "command_line.h"
#include "vantric_window.h"

#include <objbase.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace vantric {

namespace {

void reopenOnConsole(FILE *stream, int descriptor)
{
    FILE *reopened = nullptr;
    // A stream that cannot be opened on the console shares stdout's descriptor instead, which is
    // why stdout is reopened before stderr.
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0)
        _dup2(_fileno(stdout), descriptor);
}

} // namespace

void attachConsole()
{
    if (!AllocConsole())
        return;
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    std::ios::sync_with_stdio();
    embedding().resyncOutputStreams();
}

int runHost()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        attachConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const EngineProject project = engineProject(programFolder(), commandLineArgumentsUtf8());
    auto window = std::make_unique<VantricWindow>(project);
    if (!window->create(L"ZOLNVelquist", {10, 10}, {1280, 720}))
        return 1;
    window->setQuitOnClose(true);

    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error, so both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoUninitialize();
    window.reset();
    return 0;
}

} // namespace vantric
