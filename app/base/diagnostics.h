// The two ways of diagnostics: one-line debug output "[Writer] text", and the appending plain-text
// log files of the ZOLN folder. Neither ever carries a password or a token.
#pragma once

#include <QString>

namespace Diagnostics {

// "[writer] text" on the debug output.
void debugLine(const QString &writer, const QString &text);

enum class Stamp {
    None,         // the text alone (lang_debug.log)
    Seconds,      // "[HH:MM:SS] text" (heartbeat_debug.log)
    Milliseconds, // "[HH:MM:SS.mmm] text" (trade_debug.log, auth_debug.log)
};

// The line as it is appended, without the line feed; the time is local.
QString formatLogLine(Stamp stamp, const QString &text);

// Appends the line and a line feed to the file synchronously; every failure is ignored. A link in
// the log's place is kept aside and the log goes on as a plain file.
void appendLog(const QString &path, Stamp stamp, const QString &text);

} // namespace Diagnostics
