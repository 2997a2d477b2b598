#include "services/automation/grid_store.h"

#include "base/json_file.h"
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
    const JsonFile::ReadResult read = JsonFile::read(_path);
    if (read.status == JsonFile::ReadResult::Status::Missing)
        return loaded;
    if (!read.ok()) {
        loaded.error = read.error;
    } else if (!read.value.is_array()) {
        loaded.error = QStringLiteral("the top level is not a list");
    } else {
        QList<GridSession> sessions;
        for (const Json &element : read.value) {
            if (!element.is_object())
                continue;
            try {
                sessions.append(GridSession::fromJson(element));
            } catch (const std::exception &error) {
                // The sessions read before the bad record stay; the file keeps the rest.
                loaded.error = QString::fromUtf8(error.what());
                break;
            }
        }
        loaded.sessions = sessions;
    }
    if (loaded.error)
        _keepAside(*loaded.error);
    return loaded;
}

void GridStore::_keepAside(const QString &error)
{
    qDebug().noquote() << "[GridEngine] load failed: " + error;
    const QString aside = JsonFile::setAside(_path);
    if (aside.isEmpty()) {
        _saveBlocked = true;
        qDebug().noquote() << "[GridEngine] " + _path + " could not be kept aside; not saving";
    } else {
        qDebug().noquote() << "[GridEngine] unread sessions kept in " + aside;
    }
}

bool GridStore::save(const QList<GridSession> &sessions)
{
    if (_saveBlocked)
        return false;
    Json list = Json::array();
    for (const GridSession &session : sessions)
        list.push_back(session.toJson());
    QString error;
    if (JsonFile::write(_path, list, -1, &error))
        return true;
    qDebug().noquote() << "[GridEngine] save failed: " + error;
    return false;
}
