// Whole-file JSON stores: read, write atomically, and keep a damaged file aside. A link planted
// in a store's place is never followed: it is kept aside and the store goes on as a plain file.
// What could not be read or saved is told to the user through StoreAlerts.
#pragma once

#include "base/json.h"

#include <QString>

namespace JsonFile {

// No store of the terminal comes near this size: a larger file is damaged, and reading and
// decoding it would stall the start for nothing.
inline constexpr qint64 maxStoreBytes = 32 * 1024 * 1024;

struct ReadResult {
    enum class Status { Missing, Ok, Unreadable, Damaged };
    Status status = Status::Missing;
    Json value;    // the decoded value when Ok
    QString error; // why it is Unreadable or Damaged
    bool ok() const { return status == Status::Ok; }
};

// Reads and decodes the file. A file that exists but cannot be decoded, or is larger than
// `maxStoreBytes` (then it is not read at all), is Damaged; the caller decides whether to keep it
// aside (a store that then falls back to defaults must). A link in the file's place is kept aside
// and the store reads as Missing.
ReadResult read(const QString &path);

// Writes the whole value through a temporary file and a rename, so that neither a crash nor a
// full disk ever leaves a torn file: a write the disk does not take whole cancels the save and
// the file stays as it was. `indent` < 0 writes compact JSON. Creates missing folders. A failure
// is told to the user once, until the store is saved again.
bool write(const QString &path, const Json &value, int indent = -1, QString *error = nullptr);

enum class Tell {
    User,   // the user learns that the file was kept aside
    Caller, // the caller tells the user itself, with what it knows of the file
};

// Moves a file that could not be used to "<path>.bad" (replacing an older one), so that the next
// save does not silently destroy what the user had. Answers the new path, empty on failure: the
// file then stays where it is, write() refuses to replace it for the rest of the run, and the
// user is told so whatever `tell` says.
QString setAside(const QString &path, Tell tell = Tell::User);

} // namespace JsonFile
