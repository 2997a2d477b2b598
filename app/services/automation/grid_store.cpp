/*
 * Moves the whole session list between the engine and its file: a load passes records through
 * RecordList, a save replaces the file through JsonFile, and both report a failure in the result
 * and the debug output.
 */
#include "services/automation/grid_store.h"

#include "base/json_file.h"
#include "base/record_list.h"
#include "base/storage_paths.h"

#include <QDebug>

QString GridStore::defaultPath()
{
    return StoragePaths::file(StoragePaths::Fallback::HomeZoln,
                              QStringLiteral("grid_sessions.json"));
}

GridStore::Loaded GridStore::load()
{
    Loaded loaded;
    QList<GridSession> sessions;
    const RecordList::Read read =
        RecordList::read(_path, QStringLiteral("grid_sessions_unread"), sessions,
                         [](const Json &record) { return GridSession::fromJson(record); });
    // The list can be read although single records failed; the sessions that converted are then
    // returned together with an error.
    if (read.status == RecordList::Read::Status::Listed)
        loaded.sessions = sessions;
    if (read.whole())
        return loaded;
    loaded.error = read.error;
    qDebug().noquote() << "[GridEngine] load failed: " + read.error;
    if (read.keptAt.isEmpty())
        qDebug().noquote() << "[GridEngine] " + _path + " could not be kept aside; not saving";
    else
        qDebug().noquote() << "[GridEngine] unread sessions kept in " + read.keptAt;
    return loaded;
}

bool GridStore::save(const QList<GridSession> &sessions)
{
    // Made an array explicitly, so that no sessions are written as [] and not as null.
    Json list = Json::array();
    for (const GridSession &session : sessions)
        list.push_back(session.toJson());
    QString error;
    if (JsonFile::write(_path, list, -1, &error))
        return true;
    qDebug().noquote() << "[GridEngine] save failed: " + error;
    return false;
}
