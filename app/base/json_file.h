// Whole-file JSON stores: read, write atomically, and keep a damaged file aside.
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
// aside (a store that then falls back to defaults must).
ReadResult read(const QString &path);

// Writes the whole value through a temporary file and a rename, so a crash never leaves a torn
// file. `indent` < 0 writes compact JSON. Creates missing folders.
bool write(const QString &path, const Json &value, int indent = -1, QString *error = nullptr);

// Moves a file that could not be used to "<path>.bad" (replacing an older one), so that the next
// save does not silently destroy what the user had. Answers the new path, empty on failure.
QString setAside(const QString &path);

} // namespace JsonFile
