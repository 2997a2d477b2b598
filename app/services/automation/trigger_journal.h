// What the trigger engine has sent to the service and not yet heard back on, kept in a file of
// its own beside the order store. A start after a crash, or an answer that never came, reads it
// to know which outcomes must be looked up before the order may fire, be kept local or be sent
// again; the order records themselves keep their stored form.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TriggerJournal {
public:
    enum class Step {
        create, // the order was handed to the service's engine
        place,  // the terminal sent the order it fired
    };
    struct Mark {
        Step step = Step::place;
        qint64 sentEpoch = 0; // when the request went out, by the engine's clock
        QString account;      // the trading account it was sent for
        qint64 userId = 0;    // the login and account type it went out with
        QString accountType;
        // place: the account's order and position ids listed before it went out, none of them
        // its own; none in a journal written before they were kept
        std::optional<QSet<QString>> known;
    };

    // `storePath` answers the order store's path; the journal lives beside it.
    explicit TriggerJournal(std::function<QString()> storePath);

    QString path() const;
    // Once at start. A file that cannot be read is kept aside and the journal starts empty.
    void load();

    std::optional<Mark> find(const QString &id) const;
    bool has(const QString &id, Step step) const;
    QStringList ids() const { return _marks.keys(); }
    // Each change is on disk when it returns.
    void mark(const QString &id, const Mark &mark);
    void clear(const QString &id);

private:
    void _write() const;

    std::function<QString()> _storePath;
    QHash<QString, Mark> _marks; // order id → what is under way for it
};
