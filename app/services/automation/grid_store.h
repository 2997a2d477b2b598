// grid_sessions.json: every grid session of every account, as one compact JSON array. A file
// that cannot be read whole is kept aside as grid_sessions.json.bad, so a later save never
// overwrites sessions that were not read.
#pragma once

#include "services/automation/grid_session.h"

#include <QList>
#include <QString>

#include <optional>

class GridStore {
public:
    // The store under APPDATA/ZOLN, else HOME/ZOLN, else ./ZOLN.
    static QString defaultPath();

    explicit GridStore(QString path = defaultPath()) : _path(std::move(path)) {}
    QString path() const { return _path; }

    struct Loaded {
        // None when the file is missing or could not be decoded as a list: keep what is held.
        std::optional<QList<GridSession>> sessions;
        std::optional<QString> error; // why the file, or one of its records, was not read
    };
    // Takes every session that converts. A failure is written to the debug output and the file
    // as it was is moved aside (the user is told how many sessions were not read); should that
    // move fail, the file is not saved over in this run.
    Loaded load();

    // Replaces the file with `sessions`; false (and a debug line) on failure.
    bool save(const QList<GridSession> &sessions);

private:
    QString _path;
};
