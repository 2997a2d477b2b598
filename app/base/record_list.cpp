/*
 * Holds the parts of a record store's load that do not depend on the record type. The template
 * read() calls openList() first, converts the elements, then passes the result to
 * keepAsideIfTorn(), which tries to move a torn file away before a later save can replace it.
 */
#include "base/record_list.h"

#include "base/json_file.h"
#include "base/store_alerts.h"

namespace RecordList {

Read openList(const QString &path, Json *list)
{
    Read result;
    JsonFile::ReadResult file = JsonFile::read(path);
    if (file.status == JsonFile::ReadResult::Status::Missing)
        return result;
    if (!file.ok()) {
        result.status = Read::Status::Unusable;
        result.error = file.error;
    } else if (!file.value.is_array()) {
        result.status = Read::Status::Unusable;
        result.error = QStringLiteral("the top level is not a list");
    } else {
        result.status = Read::Status::Listed;
        *list = std::move(file.value);
    }
    return result;
}

void keepAsideIfTorn(const QString &path, const QString &unreadTextKey, Read &read)
{
    if (read.whole())
        return;
    if (read.status == Read::Status::Unusable) {
        read.keptAt = JsonFile::setAside(path);
        return;
    }
    // Tell::Caller, because the alert below names the count and the new path; telling here as well
    // would report the file twice.
    read.keptAt = JsonFile::setAside(path, JsonFile::Tell::Caller);
    if (read.keptAt.isEmpty())
        return; // the user has been told that the file stays where it is
    StoreAlerts::Alert alert;
    alert.kind = StoreAlerts::Alert::Kind::RecordsUnread;
    alert.path = path;
    alert.keptAt = read.keptAt;
    alert.error = read.error;
    alert.count = read.unread;
    alert.textKey = unreadTextKey;
    StoreAlerts::report(alert);
}

} // namespace RecordList
