// What the stores could not do, on its way to the user: a save that failed, a file kept aside,
// records that could not be read. The stores report here; the main window listens, shows a
// notice and writes the journal. Alerts reported while nobody listens wait for the listener.
#pragma once

#include <QString>

#include <functional>

class QObject;

namespace StoreAlerts {

struct Alert {
    enum class Kind {
        SaveFailed,    // the store on disk is as it was before the save
        KeptAside,     // the file could not be read and lies at `keptAt`
        LinkKeptAside, // a link stood in the store's place; it lies at `keptAt`, not followed
        LeftInPlace,   // the file could not be read whole nor moved: it is not saved over
        RecordsUnread, // `count` records did not convert; the file as it was lies at `keptAt`
    };
    Kind kind = Kind::SaveFailed;
    QString path;    // the store
    QString keptAt;  // where the file as it was lies now
    QString error;   // why, in the system's words
    int count = 0;   // RecordsUnread: records that could not be read
    QString textKey; // RecordsUnread: the text that names the records, with {n} and {path}

    bool operator==(const Alert &) const = default;
};

using Listener = std::function<void(const Alert &alert)>;

// Installs `listener` for `owner` (the newest listener hears every alert); the alerts held
// meanwhile reach it at once, oldest first. A listener whose owner is destroyed is forgotten.
void listen(QObject *owner, Listener listener);
void stopListening(const QObject *owner);

void report(const Alert &alert);

// A failed save is told once: the store's next failures stay quiet until a save of it succeeds.
void saveFailed(const QString &path, const QString &error);
void saveSucceeded(const QString &path);

} // namespace StoreAlerts
