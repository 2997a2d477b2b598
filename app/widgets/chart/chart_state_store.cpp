/*
 * Keeps the chart state in a JSON file behind the load, save and flush hooks of ChartAutoStore. A
 * save only replaces the pending state and starts a timer; the write follows when the event loop
 * runs, or at once on flush() or destruction. Loading accepts a file only if it parses and also
 * reads as a workspace, and otherwise answers none.
 */
#include "widgets/chart/chart_state_store.h"

#include "base/diagnostics.h"
#include "base/json_file.h"
#include "base/storage_paths.h"
#include "widgets/chart/chart_feed.h"
#include "widgets/chart/chart_workspace.h"

#include <memory>

namespace {

const QString chartStateWriter = QStringLiteral("ChartState");

// Taking the pointer by value keeps the store alive in the coroutine for as long as the task needs
// it.
QCoro::Task<std::optional<Json>> loadFrom(std::shared_ptr<ChartStateStore> store)
{
    co_return store->load();
}

} // namespace

ChartAutoStore ChartAutoStore::stateFile(const QString &path)
{
    // The three hooks share this one store, which lives until the last of them is gone and then
    // flushes itself.
    auto store =
        std::make_shared<ChartStateStore>(path.isEmpty() ? ChartStateStore::defaultPath() : path);
    ChartAutoStore hooks;
    hooks.load = [store] { return loadFrom(store); };
    hooks.save = [store](Json state) { store->save(std::move(state)); };
    hooks.flush = [store] { store->flush(); };
    return hooks;
}

ChartStateStore::ChartStateStore(QString path, QObject *parent)
    : QObject(parent), _path(std::move(path))
{
    _writeSoon.setSingleShot(true);
    // An interval of 0 fires on the next pass of the event loop, so several saves in a row end in
    // one write of the last state.
    _writeSoon.setInterval(0);
    connect(&_writeSoon, &QTimer::timeout, this, &ChartStateStore::_write);
}

ChartStateStore::~ChartStateStore()
{
    // Writes a state whose timer has not fired yet; otherwise it would be lost on closing.
    flush();
}

QString ChartStateStore::defaultPath()
{
    return StoragePaths::file(StoragePaths::Fallback::HomeZoln, QStringLiteral("chart_state.json"));
}

std::optional<Json> ChartStateStore::load()
{
    const JsonFile::ReadResult read = JsonFile::read(_path);
    // No file is an ordinary first start, so nothing is logged or set aside.
    if (read.status == JsonFile::ReadResult::Status::Missing)
        return std::nullopt;
    // Holds the reason for the log: the read error, or the workspace's own if the JSON was
    // readable but not accepted.
    QString error = read.error;
    if (read.ok()) {
        const ChartWorkspace::Read state = ChartWorkspace::readWorkspace(read.value);
        if (state.ok())
            return read.value;
        error = state.error;
    }
    Diagnostics::debugLine(chartStateWriter,
                           QStringLiteral("the stored chart state was not used: ") + error);
    // Kept aside, so that the first save of the defaults does not destroy what the user had.
    if (read.status != JsonFile::ReadResult::Status::Unreadable)
        JsonFile::setAside(_path);
    return std::nullopt;
}

void ChartStateStore::save(Json state)
{
    // A newer state replaces one still waiting; a running timer is not restarted, so steady saving
    // cannot postpone the write.
    _pending = std::move(state);
    if (!_writeSoon.isActive())
        _writeSoon.start();
}

void ChartStateStore::flush()
{
    // Stopped first, so that the timer does not fire again for a state written here.
    _writeSoon.stop();
    _write();
}

void ChartStateStore::_write()
{
    if (!_pending)
        return;
    // Taken out before writing, so the same state is not written twice. A failed write is logged
    // and not counted in `_writes`.
    const Json state = std::move(*_pending);
    _pending.reset();
    QString error;
    if (JsonFile::write(_path, state, -1, &error))
        ++_writes;
    else
        Diagnostics::debugLine(chartStateWriter, QStringLiteral("save failed: ") + error);
}
