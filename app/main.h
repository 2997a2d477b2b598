// The application entry: prepares the process in a fixed order, then starts the application root.
#pragma once

namespace zoln {

// Runs the application; the arguments go to the UI toolkit only. Answers the process exit code.
int runApplication(int argc, char *argv[]);

} // namespace zoln
