// The chart profiles folder: one pretty-printed JSON file per named workspace.
#pragma once

#include "base/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace ChartProfiles {

// APPDATA/ZOLN/chart_profiles, else under HOME, else under the working directory.
QString profilesDir();

// The profile file of a name (SafeFileName::of), directly in `dir`; empty for an empty name.
QString fileOf(const QString &dir, const QString &name);

// The names of the ".json" files of `dir` (not of its subfolders, and not ".JSON"), sorted by
// character code; empty when the folder is missing or cannot be listed. A link in the folder's
// place is kept aside, never listed.
QStringList listNames(const QString &dir);

// Why a profile could not be saved or loaded; each kind has its own text key, so that the notice
// reads in the user's language. `detail` is the English reason for the debug log.
struct Failure {
    enum class Kind {
        None,
        NoName,
        NoChart,
        Write,
        Missing,
        Unreadable,
        Damaged,
        NotProfile,
        WrongValue
    };
    Kind kind = Kind::None;
    QString detail;
    bool failed() const { return kind != Kind::None; }
    QString textKey() const; // empty for None
};

// The workspace with "profileName" and "savedAt" added, written whole (indent 2) in the folder
// of `path`, made as StoragePaths::ensureProfileFolder makes it.
Failure write(const QString &path, Json workspace, const QString &name, const QDateTime &now);

// The profile's object, or why there is none (missing, unreadable, not JSON, not an object).
struct ReadResult {
    std::optional<Json> workspace;
    Failure failure;
};
ReadResult read(const QString &path);

} // namespace ChartProfiles
