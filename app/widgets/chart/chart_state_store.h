// The chart state file, chart_state.json: read once at start and rewritten whole after changes.
// Saves asked for in one burst become one write of the latest state, one write at a time, so the
// file always ends holding the newest state and never a mixture.
#pragma once

#include "base/json.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class ChartStateStore : public QObject {
    Q_OBJECT
public:
    explicit ChartStateStore(QString path, QObject *parent = nullptr);
    ~ChartStateStore() override; // writes a save still waiting

    // APPDATA/ZOLN/chart_state.json, else under HOME, else under the working directory.
    static QString defaultPath();
    const QString &path() const { return _path; }

    // The stored state when the whole of it can be read. A file that cannot (not JSON, not an
    // object, a value of the wrong kind) is kept aside as chart_state.json.bad with a debug line,
    // and none is answered.
    std::optional<Json> load();

    // Keeps `state` as the one to write and writes it on the next turn of the event loop.
    void save(Json state);
    // Writes a waiting save now.
    void flush();

    int writeCount() const { return _writes; } // files written so far, for tests and benchmarks

private:
    void _write();

    QString _path;
    std::optional<Json> _pending;
    QTimer _writeSoon; // single-shot, 0 ms: folds the saves of one burst
    int _writes = 0;
};
