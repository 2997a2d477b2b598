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
    // A failure is written to the debug output and the file is moved aside; should that move
    // fail, saving stays off for this run.
    Loaded load();

    // Replaces the file with `sessions`; false (and a debug line) on failure.
    bool save(const QList<GridSession> &sessions);

private:
    void _keepAside(const QString &error);

    QString _path;
    bool _saveBlocked = false;
};
