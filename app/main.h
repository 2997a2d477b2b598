// The application entry: prepares the process in a fixed order, then starts the application root.
#pragma once

class QString;

namespace zoln {

// Runs the application; the arguments go to the UI toolkit only. Answers the process exit code.
int runApplication(int argc, char *argv[]);

// The trade client's expired-login hook: signs out, closes the stream and shows one login dialog
// at a time; before the main window exists it only writes a debug line. It acts only when the
// rejected token is the current login's and that login is signed in (a restored token counts once
// the service has confirmed it).
void handleAuthExpired(const QString &rejectedToken);

} // namespace zoln
