// The engine the Windows tests run the host against: a plain child window as its view, frames
// drawn from the message queue, and knobs and records for the tests. The test build of
// pimo_desktop links it too; there the knobs come from environment variables (ZOLN_TEST_ENGINE_*).
#pragma once

#include "engine_embedding.h"

#include <optional>
#include <string>
#include <vector>

namespace vantric::TestEngine {

struct Settings {
    bool failEngine = false; // createEngine answers null
    bool failView = false;   // the controller comes without a view
    UINT dpi = 96;
    // The message the engine's window hook answers itself, with `hookResult`.
    std::optional<UINT> hookHandles;
    LRESULT hookResult = 0;
    bool drawOnCreation = true; // a frame is drawn before the host can set its callback
    bool closeAfterFirstFrame = false;
    std::string reportPath; // UTF-8; the project and the arguments are written there
};

struct Record {
    std::vector<std::string> plugins; // registration order
    EngineProject project;
    int enginesAlive = 0;
    int framesDrawn = 0;
    int fontReloads = 0;
    int resyncs = 0;
};

Settings &settings();
Record &record();
// Settings and record as at start; the environment's knobs applied.
void reset();

// The live engine's messenger, for a test that plays the application; null without an engine.
BinaryMessenger *messenger();

// Handles the queued messages of this thread (frames among them), for at most `ms`.
void pump(DWORD ms = 50);

} // namespace vantric::TestEngine
