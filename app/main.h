// The application entry: prepares the process in a fixed order, then starts the application root.
#pragma once

namespace zoln {

// Runs the application; the arguments go to the UI toolkit only. Answers the process exit code.
int runApplication(int argc, char *argv[]);

// The trade client's expired-login hook: signs out, closes the stream and shows one login dialog
// at a time; before the main window exists it only writes a debug line.
void handleAuthExpired();

} // namespace zoln
