// Stores that hold one JSON list of records: every record that converts is taken, and a file of
// which any part could not be taken is kept aside whole, so that the next save loses nothing. The
// user learns how many records were not read and where the file as it was lies.
#pragma once

#include "base/json.h"

#include <QList>
#include <QString>

#include <exception>

namespace RecordList {

struct Read {
    enum class Status {
        Missing,  // no file: nothing to take
        Listed,   // the file held a list; the records that converted were taken
        Unusable, // not read as a list at all (unreadable, not JSON, no list): nothing was taken
    };
    Status status = Status::Missing;
    int unread = 0; // records of the list that did not convert
    QString error;  // why the file, or the first record that did not convert, was not read
    QString keptAt; // where the file as it was lies, empty when it was not moved

    bool whole() const { return status != Status::Unusable && unread == 0; }
};

// Reads the file's list and appends to `records` what `convert` (a record's JSON object to T,
// throwing when it cannot) makes of each element, in file order. `unreadTextKey` is the text that
// names the records for the user ({n} records could not be read, the file lies at {path}).
template <typename T, typename Convert>
Read read(const QString &path, const QString &unreadTextKey, QList<T> &records, Convert convert);

// ---- Implementation ----

Read openList(const QString &path, Json *list);
void keepAsideIfTorn(const QString &path, const QString &unreadTextKey, Read &read);

template <typename T, typename Convert>
Read read(const QString &path, const QString &unreadTextKey, QList<T> &records, Convert convert)
{
    Json list;
    Read result = openList(path, &list);
    if (result.status == Read::Status::Listed) {
        for (const Json &element : list) {
            QString failure;
            if (!element.is_object()) {
                failure = QStringLiteral("a record is not an object");
            } else {
                try {
                    records.append(convert(element));
                    continue;
                } catch (const std::exception &error) {
                    failure = QString::fromUtf8(error.what());
                }
            }
            if (result.unread++ == 0)
                result.error = failure;
        }
    }
    keepAsideIfTorn(path, unreadTextKey, result);
    return result;
}

} // namespace RecordList
